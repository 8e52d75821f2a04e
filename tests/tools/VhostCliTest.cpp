// The vhost program end to end: render a note of the test plug-in into a WAV file and
// measure the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

#include "TestPluginLocation.h"
#include "TestPluginProtocol.h"
#include "tools/testhost/AudioAnalysis.h"
#include "tools/testhost/WavWriter.h"

namespace vhost_cli_test {

namespace {

#if !defined(_WIN32)
std::string quoted(const std::string& s) { return "'" + s + "'"; }

TEST(VhostCli, RendersANoteToAFloatWav) {
  const std::string out = ::testing::TempDir() + "vhost_cli_test.wav";
  const std::string cmd = quoted(VELTRANE_VHOST_PATH) + " render " + quoted(testPluginPath()) + " " + quoted(out) +
                          " --note 69 --velocity 127 --seconds 0.5 --hold 0.25 --rate 48000 --block 100 >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(out.c_str());
  const size_t header = 58, frames = 24000;
  ASSERT_EQ(file.size(), header + frames * 2 * 4);
  EXPECT_EQ(std::memcmp(file.data() + 8, "WAVE", 4), 0);
  EXPECT_EQ(file[20], 3);                                  // float samples
  EXPECT_EQ(file[24] | (file[25] << 8), 48000);            // rate
  std::vector<float> left(frames);
  for (size_t i = 0; i < frames; ++i) std::memcpy(&left[i], file.data() + header + 8 * i, 4);
  EXPECT_NEAR(vhost::zeroCrossingFrequency(left, 0, 12000, 48000.0), 440.0, 0.05);
  EXPECT_NEAR(vhost::peak(left, 0, 12000), 0.25, 1e-3);
  EXPECT_EQ(vhost::peak(left, 12000 + 4801, frames), 0.0);  // released over 100 ms
}

std::vector<float> readLeft(const std::string& path, size_t header) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> left(file.size() > header ? (file.size() - header) / 8 : 0);
  for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], file.data() + header + 8 * i, 4);
  return left;
}

// Exit status of the command, -1 when it did not exit normally.
int run(const std::string& cmd) {
  const int r = std::system(cmd.c_str());
  return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// A phrase of timed notes (a repeated key right after its own end, another note overlapping):
// each starts at its sample, at its pitch, with its velocity, and ends where it should.
TEST(VhostCli, RendersAPhraseOfTimedNotes) {
  const std::string out = ::testing::TempDir() + "vhost_cli_phrase.wav";
  const std::string cmd = quoted(VELTRANE_VHOST_PATH) + " render " + quoted(testPluginPath()) + " " + quoted(out) +
                          " --timed 60:0.3:0.2 --timed 60:0.1:0.2:127 --timed 67:0.4:0.4:64 --velocity 127"
                          " --seconds 1 --rate 48000 --block 64 >/dev/null";
  ASSERT_EQ(run(cmd), 0);
  const std::vector<float> x = readLeft(out, 58);
  std::remove(out.c_str());
  ASSERT_EQ(x.size(), 48000u);
  // Test plug-in: amplitude 0.25 x velocity / 127, released over 100 ms (4800 samples).
  EXPECT_EQ(vhost::peak(x, 0, 4800), 0.0);
  EXPECT_GT(std::fabs(x[4801]), 0.0);
  EXPECT_NEAR(vhost::zeroCrossingFrequency(x, 5000, 14000, 48000.0), 261.63, 0.05);
  EXPECT_NEAR(vhost::peak(x, 5000, 14000), 0.25, 1e-3);
  // Note 60 again at 0.3 s, where the first one ends: the first fades out over 100 ms, the
  // second holds its level until 0.5 s (a note-off after it in the block would end it too).
  EXPECT_NEAR(vhost::toneAmplitude(x, 19200, 24000, 261.63, 48000.0), 0.25, 0.01);
  EXPECT_NEAR(vhost::toneAmplitude(x, 21600, 24000, 392.0, 48000.0), 0.25 * 64 / 127, 0.01);
  // Everything released by 0.8 s plus 100 ms.
  EXPECT_GT(vhost::peak(x, 38000, 38400), 0.0);
  EXPECT_EQ(vhost::peak(x, 38400 + 4801, x.size()), 0.0);
}

// analyse passes a right file and fails a wrong pitch, silence, a sample that is not a
// number and a window past the end; bad windows are usage errors.
TEST(VhostCli, AnalyseChecksPitchLevelAndNumbers) {
  const std::string base = quoted(VELTRANE_VHOST_PATH);
  const std::string phrase = ::testing::TempDir() + "vhost_cli_analyse.wav";
  ASSERT_EQ(run(base + " render " + quoted(testPluginPath()) + " " + quoted(phrase) +
                " --timed 57:0:0.5 --timed 72:0.6:0.5 --seconds 1.2 --rate 44100 >/dev/null"),
            0);
  std::string error;
  const std::string silent = ::testing::TempDir() + "vhost_cli_silent.wav";
  ASSERT_TRUE(vhost::writeWavFloat32(silent, {std::vector<float>(44100, 0.0f)}, 44100, error)) << error;
  std::vector<float> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265358979 * 440.0 * i / 44100));
  tone[30000] = std::numeric_limits<float>::quiet_NaN();
  const std::string notNumber = ::testing::TempDir() + "vhost_cli_nan.wav";
  ASSERT_TRUE(vhost::writeWavFloat32(notNumber, {tone, tone}, 44100, error)) << error;

  struct Case {
    std::string file, args;
    int status;
  };
  const Case cases[] = {
      {phrase, "--window 0.1:0.4:220 --window 0.7:1.0:523.25", 0},
      {phrase, "--window 0.1:0.4", 0},
      {phrase, "--window 0.1:0.4:220 --window 0.7:1.0:554.37", 1},  // a semitone off
      {phrase, "--window 0.1:0.4:220.5 --cents 2", 1},               // 3.9 cents off
      {phrase, "--window 0.1:0.4:220.5 --cents 5", 0},
      {phrase, "--window 1.0:1.3:523.25", 1},                        // past the end
      {silent, "", 1},
      {silent, "--silence 0", 1},
      {notNumber, "--window 0.1:0.4:440", 1},
      {notNumber, "--window 0.1:0.4", 1},
      {phrase, "--window 0.4:0.1", 2},
      {phrase, "--window 0.1:0.4:-3", 2},
      {phrase, "--window x", 2},
      {::testing::TempDir() + "no_such_file.wav", "", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(base + " analyse " + quoted(c.file) + " " + c.args + " >/dev/null 2>&1"), c.status)
        << c.file << " " << c.args;
  std::remove(phrase.c_str());
  std::remove(silent.c_str());
  std::remove(notNumber.c_str());
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool hasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// A chunk file must be given with the option of its kind: a program chunk with --chunk (or a
// bank with --preset-chunk) is refused by the product, and vhost says so, names the option
// the file belongs to, writes no sound and exits 1; given rightly, the file's sound plays
// (its program: oscillator 1 an octave up, note 57 at 440 Hz instead of 220 Hz). A file of
// neither kind is refused without a suggestion.
TEST(VhostCli, ChunkFilesGivenWithTheWrongOptionFail) {
  const std::string base = quoted(VELTRANE_VHOST_PATH), plugin = quoted(VELTRANE_PLUGIN_PATH);
  const std::string dir = ::testing::TempDir();
  const std::string program = dir + "vhost_cli_octave_program.bin", bank = dir + "vhost_cli_octave_bank.bin";
  const std::string junk = dir + "vhost_cli_junk_chunk.bin";
  // "Osc 1 Semi" (host parameter 1) at +12 semitones.
  ASSERT_EQ(run(base + " chunk " + plugin + " " + quoted(program) + " --preset --param 1=0.584 >/dev/null"), 0);
  ASSERT_EQ(run(base + " chunk " + plugin + " " + quoted(bank) + " --param 1=0.584 >/dev/null"), 0);
  {
    std::ofstream out(junk, std::ios::binary);
    out << std::string(100, '\x5a');
  }
  struct Case {
    std::string option, file;
    int status;
    const char* kind;        // the kind the option asks for
    const char* suggestion;  // the option vhost names instead, none: nullptr
  };
  const Case cases[] = {
      {"--chunk", program, 1, "bank", "--preset-chunk"},
      {"--preset-chunk", bank, 1, "program", "--chunk"},
      {"--preset-chunk", junk, 1, "program", nullptr},
      {"--chunk", junk, 1, "bank", nullptr},
      {"--preset-chunk", program, 0, nullptr, nullptr},
      {"--chunk", bank, 0, nullptr, nullptr},
  };
  const std::string wav = dir + "vhost_cli_chunk.wav", errors = dir + "vhost_cli_chunk.err";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option + " " + c.file);
    std::remove(wav.c_str());
    EXPECT_EQ(run(base + " render " + plugin + " " + quoted(wav) + " --note 57 --seconds 0.6 --hold 0.6 " + c.option +
                  " " + quoted(c.file) + " >/dev/null 2>" + quoted(errors)),
              c.status);
    const std::string said = readText(errors);
    const std::vector<float> x = readLeft(wav, 58);
    if (c.status != 0) {
      EXPECT_TRUE(hasLine(said, "vhost: the plug-in refused " + c.file + " given with " + c.option + " as a " +
                                    c.kind + " chunk"))
          << said;
      const bool suggested = said.find("give it with") != std::string::npos;
      EXPECT_EQ(suggested, c.suggestion != nullptr) << said;
      if (c.suggestion != nullptr) {
        const std::string other = std::string(c.suggestion) == "--chunk" ? "bank" : "program";
        EXPECT_TRUE(hasLine(said, "vhost: " + c.file + " is a " + other + " chunk: give it with " + c.suggestion))
            << said;
      }
      EXPECT_TRUE(x.empty()) << "a sound was written";
      continue;
    }
    EXPECT_EQ(said.find("vhost:"), std::string::npos) << said;
    ASSERT_EQ(x.size(), 26460u);
    EXPECT_NEAR(vhost::zeroCrossingFrequency(x, 8820, 22050, 44100.0), 440.0, 0.5);
  }
  for (const std::string& f : {program, bank, junk, wav, errors}) std::remove(f.c_str());
}

// --program P plays and saves the program chosen. Veltrane takes a host's program change at
// its next idle, and vhost gave none: it rendered and saved the program before, program 0.
TEST(VhostCli, ProgramOptionPlaysAndSavesTheChosenProgram) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "vhost_cli_program";
  fs::remove_all(dir);
  fs::create_directories(dir / "plug" / "Veltrane" / "Bank");
  // Settings of the test's own, one set for making the presets and one for a fresh install
  // of the copy, which then lists the library beside it.
  const auto settings = [&dir](const char* name) {
    return "XDG_CONFIG_HOME=" + quoted((dir / name / "config").string()) +
           " XDG_DATA_HOME=" + quoted((dir / name / "data").string()) + " " + quoted(VELTRANE_VHOST_PATH);
  };
  const std::string maker = settings("maker"), base = settings("user");
  const fs::path plugin = dir / "plug" / "Veltrane.so";
  fs::copy_file(VELTRANE_PLUGIN_PATH, plugin);
  // Two presets: the default program, and the same with "Osc 1 Semi" (host parameter 1) at +12.
  const std::string low = (dir / "low.bin").string(), high = (dir / "high.bin").string();
  ASSERT_EQ(run(maker + " chunk " + quoted(VELTRANE_PLUGIN_PATH) + " " + quoted(low) + " --preset >/dev/null"), 0);
  ASSERT_EQ(run(maker + " chunk " + quoted(VELTRANE_PLUGIN_PATH) + " " + quoted(high) +
                " --preset --param 1=0.584 >/dev/null"),
            0);
  const auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::vector<uint8_t> highChunk = bytesOf(high);
  for (const auto& [name, chunk] : {std::pair<std::string, std::string>{"a low", low}, {"b high", high}}) {
    const std::vector<uint8_t> c = bytesOf(chunk);
    ASSERT_GT(c.size(), 100u);
    std::vector<uint8_t> fxp(60, 0);
    const auto word = [&fxp](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) fxp[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    std::memcpy(fxp.data(), "CcnK", 4);
    std::memcpy(fxp.data() + 8, "FPChxxxxTWV1", 12);
    word(12, 1);
    word(20, 1);
    word(24, 1);  // unrated
    std::memcpy(fxp.data() + 28, name.data(), name.size());
    word(56, uint32_t(c.size()));
    fxp.insert(fxp.end(), c.begin(), c.end());
    std::ofstream(dir / "plug" / "Veltrane" / "Bank" / (name + ".fxp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(fxp.data()), std::streamsize(fxp.size()));
  }

  const std::string wav = (dir / "program.wav").string();
  for (const auto& [program, hz] : {std::pair<int, double>{1, 440.0}, {0, 220.0}}) {
    SCOPED_TRACE(program);
    std::remove(wav.c_str());
    ASSERT_EQ(run(base + " render " + quoted(plugin.string()) + " " + quoted(wav) +
                  " --note 57 --seconds 0.6 --hold 0.6 --program " + std::to_string(program) + " >/dev/null"),
              0);
    const std::vector<float> x = readLeft(wav, 58);
    ASSERT_EQ(x.size(), 26460u);
    EXPECT_NEAR(vhost::zeroCrossingFrequency(x, 8820, 22050, 44100.0), hz, 0.5);
  }
  const std::string saved = (dir / "saved.bin").string();
  ASSERT_EQ(run(base + " chunk " + quoted(plugin.string()) + " " + quoted(saved) + " --preset --program 1 >/dev/null"),
            0);
  EXPECT_EQ(bytesOf(saved), highChunk);
  // After a bank given with --chunk (the state of a project on program 0) as well, and a
  // program the plug-in cannot take is an error.
  const std::string bank = (dir / "bank.bin").string();
  ASSERT_EQ(run(base + " chunk " + quoted(plugin.string()) + " " + quoted(bank) + " >/dev/null"), 0);
  std::remove(saved.c_str());
  ASSERT_EQ(run(base + " chunk " + quoted(plugin.string()) + " " + quoted(saved) + " --preset --chunk " + quoted(bank) +
                " --program 1 >/dev/null"),
            0);
  EXPECT_TRUE(bytesOf(saved) == highChunk) << "--program after --chunk saved the bank's program";
  EXPECT_EQ(run(base + " chunk " + quoted(plugin.string()) + " " + quoted(saved) + " --preset --program 7 >/dev/null 2>&1"), 1);
  fs::remove_all(dir);
}

TEST(VhostCli, RejectsBadArguments) {
  const std::string base = quoted(VELTRANE_VHOST_PATH);
  EXPECT_NE(std::system((base + " 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((base + " render " + quoted(testPluginPath()) + " 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((base + " info /no/such/plugin.so 2>/dev/null").c_str()), 0);
  EXPECT_EQ(std::system((base + " info " + quoted(testPluginPath()) + " >/dev/null").c_str()), 0);
  for (const char* timed : {"60", "60:0", "128:0:1", "60:-1:1", "60:0:0", "60:0:1:0", "60:0:1:128", "a:b:c"})
    EXPECT_EQ(run(base + " render " + quoted(testPluginPath()) + " /dev/null --timed " + timed + " 2>/dev/null"), 2)
        << timed;
}
#endif

namespace fs = std::filesystem;

std::string utf8(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// Runs vhost with the arguments as they are (UTF-8; no shell between), its output dropped;
// its exit status, -1 when it did not end normally.
int runVhost(const std::vector<std::string>& args) {
#if defined(_WIN32)
  std::wstring line = L"\"" + fs::path(VELTRANE_VHOST_PATH).wstring() + L"\"";
  for (const std::string& a : args) line += L" \"" + fs::path(std::u8string(a.begin(), a.end())).wstring() + L"\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                 nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = nul;
  si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(nul);
  if (!started) return -1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  const bool ended = GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ended ? static_cast<int>(code) : -1;
#else
  std::vector<std::string> all{VELTRANE_VHOST_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// A plug-in and files in folders whose names go beyond ASCII, given on the command line as
// typed: the plug-in loads, its program chunk is written under that name and read back from
// it, and the sound goes to the file named. Windows handed vhost its arguments in the ANSI
// code page, where no plug-in in such a folder was found.
TEST(VhostCli, NamesBeyondAsciiAreKeptAsTyped) {
  const fs::path dir = fs::path(::testing::TempDir()) / fs::path(u8"vhost_cli_Str\u00F6m \u03A9mega");
  fs::remove_all(dir);
  const fs::path folder = dir / fs::path(u8"Plugins \u00C4 \u65E5\u672C");
  fs::create_directories(folder);
  const fs::path plugin = folder / fs::path(testPluginPath()).filename();
  fs::copy_file(fs::path(testPluginPath()), plugin);
  const fs::path chunk = folder / fs::path(u8"\u03A9mega Oktave.bin"), wav = folder / fs::path(u8"Str\u00F6m Pad.wav");
  // "Tune" (parameter 1) at +12 semitones: note 57 sounds at 440 Hz instead of 220 Hz.
  ASSERT_EQ(runVhost({"chunk", utf8(plugin), utf8(chunk), "--preset", "--param", "1=1"}), 0);
  EXPECT_EQ(fs::file_size(chunk), static_cast<uintmax_t>(4 + testplugin::kProgramBytes));
  ASSERT_EQ(runVhost({"render", utf8(plugin), utf8(wav), "--preset-chunk", utf8(chunk), "--note", "57", "--seconds",
                      "0.6", "--hold", "0.6"}),
            0);
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(utf8(e.path().filename()));
  std::vector<std::string> typed{utf8(plugin.filename()), "Str\u00F6m Pad.wav", "\u03A9mega Oktave.bin"};
  std::sort(names.begin(), names.end());
  std::sort(typed.begin(), typed.end());
  EXPECT_EQ(names, typed);
  std::ifstream in(wav, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const size_t header = 58, frames = 26460;
  ASSERT_EQ(file.size(), header + frames * 2 * 4);
  std::vector<float> left(frames);
  for (size_t i = 0; i < frames; ++i) std::memcpy(&left[i], file.data() + header + 8 * i, 4);
  EXPECT_NEAR(vhost::zeroCrossingFrequency(left, 8820, 22050, 44100.0), 440.0, 0.5);
  fs::remove_all(dir);
}

}  // namespace

}  // namespace vhost_cli_test
