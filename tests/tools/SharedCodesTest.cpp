// The shared codes have one definition each: the command codes (framework/CommandCodes.h), the
// editor tags that code names (instrument/GuiTags.h), the editor pages (VeltraneTmp_c's Page)
// and the system settings (SysGlo_c's Param). The check reads the source tree and fails on a
// file that defines its own copy: a constant named like a shared one, a command-named constant
// with a command's value, a constant with a named tag's value, or a setting index of its own.
// It is shown to fail on planted copies of each kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace shared_codes_test {

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The constants the text defines: `name = value` of constexpr/const integers (arrays give each
// value of their initializer under the array's name) and of enumerators.
struct Definition {
  std::string name;
  long value;
  int line;
};

std::vector<Definition> definitions(const std::string& text) {
  std::vector<Definition> out;
  static const std::regex constant(R"(\b(?:constexpr|const)\s+(?:static\s+)?(?:unsigned\s+)?[\w:]+\s+(k\w*)\s*(\[[^\]]*\])?\s*=\s*([^;]*);)");
  static const std::regex enumerator(R"((?:^|[{,])\s*(k\w*)\s*=\s*(-?\d+)\b)");
  static const std::regex number(R"((?:^|[^\w.])(-?\d+)(?![\w.]))");
  std::istringstream lines(text);
  std::string line;
  int n = 0;
  bool inEnum = false;
  while (std::getline(lines, line)) {
    ++n;
    // What the line says outside its comment and string literals.
    static const std::regex literal(R"("(?:[^"\\]|\\.)*")");
    std::string code = std::regex_replace(line, literal, "\"\"");
    code = code.substr(0, code.find("//"));
    if (std::regex_search(code, std::regex(R"(\benum\b)"))) inEnum = true;
    std::smatch m;
    if (std::regex_search(code, m, constant)) {
      const std::string values = m[3];
      if (m[2].matched) {
        for (std::sregex_iterator i(values.begin(), values.end(), number), end; i != end; ++i)
          out.push_back({m[1], std::stol((*i)[1]), n});
      } else if (std::regex_match(values, std::regex(R"(\s*\{?\s*-?\d+\s*\}?\s*)"))) {
        std::smatch v;
        std::regex_search(values, v, number);
        out.push_back({m[1], std::stol(v[1]), n});
      }
    } else if (inEnum) {
      for (std::sregex_iterator i(code.begin(), code.end(), enumerator), end; i != end; ++i)
        out.push_back({(*i)[1], std::stol((*i)[2]), n});
    }
    if (code.find('}') != std::string::npos) inEnum = false;
  }
  return out;
}

// Where a shared code is defined: a file, or one enum of it.
struct SharedSource {
  const char* file;
  const char* enumName;  // null: the whole file
};

const SharedSource kCommandSource{"framework/CommandCodes.h", nullptr};
const SharedSource kTagSource{"instrument/GuiTags.h", nullptr};
const SharedSource kPageSource{"instrument/VeltraneTmp_c.h", "Page"};
const SharedSource kSettingSource{"shell/SysGlo_c.h", "Param"};

std::string enumBody(const std::string& text, const char* name) {
  const std::regex head(std::string(R"(\benum\s+)") + name + R"(\b[^{]*\{)");
  std::smatch m;
  if (!std::regex_search(text, m, head)) return {};
  const size_t start = m.position(0) + m.length(0);
  return "enum {\n" + text.substr(start, text.find("};", start) - start) + "\n}";
}

// The names a shared source defines, with their values (-1 where the value is not a number).
std::map<std::string, long> sharedCodes(const fs::path& root, const SharedSource& s) {
  std::string text = readText(root / s.file);
  if (s.enumName != nullptr) text = enumBody(text, s.enumName);
  text = std::regex_replace(text, std::regex("//[^\n]*"), "");
  static const std::regex named(R"(\b(\w+)\s*=\s*([^,;\n}]+))");
  std::map<std::string, long> codes;
  for (std::sregex_iterator i(text.begin(), text.end(), named), end; i != end; ++i) {
    const std::string value = (*i)[2];
    codes[(*i)[1]] = std::regex_match(value, std::regex(R"(\s*-?\d+\s*)")) ? std::stol(value) : -1;
  }
  return codes;
}

bool isSharedSource(const fs::path& relative) {
  const std::string r = relative.generic_string();
  return r == kCommandSource.file || r == kTagSource.file;
}

bool namesACommand(const std::string& name) { return std::regex_search(name, std::regex("Command|Cmd")); }

// One line a copy: "file:line: what".
std::vector<std::string> findCopies(const fs::path& root) {
  const auto commands = sharedCodes(root, kCommandSource);
  const auto tags = sharedCodes(root, kTagSource);
  const auto pages = sharedCodes(root, kPageSource);
  std::vector<std::string> copies;
  const size_t settings = sharedCodes(root, kSettingSource).size();
  if (commands.size() < 40 || tags.size() < 30 || pages.size() < 10 || settings < 20) {
    copies.push_back("the shared headers were not read (" + std::to_string(commands.size()) + " commands, " +
                     std::to_string(tags.size()) + " tags, " + std::to_string(pages.size()) + " pages, " +
                     std::to_string(settings) + " settings)");
    return copies;
  }
  std::map<std::string, const char*> sharedNames;
  std::map<long, std::string> commandByValue, tagByValue;
  for (const auto& [name, value] : commands) {
    sharedNames[name] = kCommandSource.file;
    commandByValue[value] = name;
  }
  for (const auto& [name, value] : tags) {
    if (sharedNames.count(name)) copies.push_back(std::string(kTagSource.file) + ": " + name + " names a command too");
    sharedNames[name] = kTagSource.file;
    // The strides are counts, not tags.
    if (name.find("Stride") == std::string::npos) tagByValue[value] = name;
  }
  for (const auto& [name, value] : pages) {
    if (sharedNames.count(name)) copies.push_back(std::string(kPageSource.file) + ": " + name + " is a shared name already");
    sharedNames[name] = kPageSource.file;
  }
  const char* folders[] = {"framework", "oscillator", "voice", "shell", "effects", "instrument", "editor",
                           "import", "platform", "tools", "tests", "bench", "fuzz"};
  for (const char* folder : folders) {
    if (!fs::is_directory(root / folder)) continue;
    for (const auto& item : fs::recursive_directory_iterator(root / folder)) {
      const fs::path ext = item.path().extension();
      if (!item.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const fs::path relative = item.path().lexically_relative(root);
      if (isSharedSource(relative)) continue;
      const bool pageSource = relative.generic_string() == kPageSource.file;
      for (const Definition& d : definitions(readText(item.path()))) {
        const std::string where = relative.generic_string() + ":" + std::to_string(d.line) + ": " + d.name;
        const auto named = sharedNames.find(d.name);
        if (named != sharedNames.end() && !(pageSource && pages.count(d.name)))
          copies.push_back(where + " is defined in " + named->second);
        else if (namesACommand(d.name) && commandByValue.count(d.value))
          copies.push_back(where + " copies command " + std::to_string(d.value) + " (cmd::" + commandByValue[d.value] + ")");
        else if (tagByValue.count(d.value))
          copies.push_back(where + " copies tag " + std::to_string(d.value) + " (tags::" + tagByValue[d.value] + ")");
        else if (d.name.rfind("kSetting", 0) == 0)
          copies.push_back(where + " copies a setting index (SysGlo_c::Param)");
      }
    }
  }
  return copies;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

const fs::path kSourceRoot = VELTRANE_SOURCE_DIR;

TEST(SharedCodes, NoFileDefinesItsOwnCopy) {
  const std::vector<std::string> copies = findCopies(kSourceRoot);
  EXPECT_TRUE(copies.empty()) << joined(copies);
}

// A tree of the shared headers and one file, with a copy planted in that file.
TEST(SharedCodes, APlantedCopyFails) {
  struct Planted {
    const char* line;
    const char* said;  // what the finding says
  };
  const Planted cases[] = {
      {"constexpr int kUndo = 26;", "is defined in framework/CommandCodes.h"},
      {"enum Code : int { kGuiNoteOn = 81, kSomethingElse = 3 };", "is defined in framework/CommandCodes.h"},
      {"constexpr int kLoadCommand = 55;", "copies command 55 (cmd::kClosePage)"},
      {"  static constexpr uint8_t kNoteOnCmd = 81;", "copies command 81 (cmd::kGuiNoteOn)"},
      {"constexpr int kWaveSliderEntry = 1315;", "copies tag 1315 (tags::kWaveSlider)"},
      {"constexpr int kPageFlagEntries[3] = {1248, 1255, 1257};", "copies tag 1255 (tags::kBankPageFlag)"},
      {"constexpr int kSoundIdPage = 9;", "is defined in framework/CommandCodes.h"},
      {"constexpr int kPageSoundId = 9;", "is defined in instrument/VeltraneTmp_c.h"},
      {"constexpr int kSettingGuiResolution = 19;", "copies a setting index"},
  };
  const fs::path tree = fs::temp_directory_path() / ("shared-codes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(tree);
  for (const SharedSource& s : {kCommandSource, kTagSource, kPageSource, kSettingSource}) {
    fs::create_directories((tree / s.file).parent_path());
    fs::copy_file(kSourceRoot / s.file, tree / s.file, fs::copy_options::overwrite_existing);
  }
  const fs::path planted = tree / "shell" / "Planted.cpp";
  std::ofstream(planted) << "// nothing shared here\nconstexpr int kOwnCount = 26;\n";
  EXPECT_TRUE(findCopies(tree).empty()) << joined(findCopies(tree));
  for (const Planted& c : cases) {
    std::ofstream(planted) << "namespace {\n" << c.line << "\n}\n";
    const std::string found = joined(findCopies(tree));
    EXPECT_NE(found.find("shell/Planted.cpp:2: "), std::string::npos) << c.line << "\n" << found;
    EXPECT_NE(found.find(c.said), std::string::npos) << c.line << "\n" << found;
  }
  fs::remove_all(tree);
}

}  // namespace

}  // namespace shared_codes_test
