/*
 * Runs one file or folder dialog, either waiting for the user (run) or in steps from an idle loop
 * (start, then poll). Both ways build the request in makeRequest, which also picks the start
 * folder, and both pass the answer through the name check, the overwrite question and remember. In
 * the stepwise form finish parks the outcome in finished_ and finishedPath_ until poll hands it
 * over. rememberedFolder_ serves as start folder and as the value stored for the next dialog.
 */
#include "framework/FileDialog_c.h"

#include "framework/RegistryStore.h"
#include "framework/TextUtil.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Files.h"

namespace {

bool beginsWith(const std::string& text, const char* prefix) {
  const std::string p(prefix);
  return text.size() >= p.size() && compareNoCase(text.substr(0, p.size()), p) == 0;
}

// The folder a chosen file lies in, as the system would report it as its current folder:
// a drive or the root keeps its separator ("C:\", "\", POSIX "/").
PathName_c folderOfChoice(const PathName_c& chosen) {
  const std::string& t = chosen.text();
  // The only separator is the first character, so the file lies in the root: "/a.wav" gives "/".
  if (t.rfind(plat::files::kSeparator) == 0) return PathName_c(t.substr(0, 1));
  PathName_c f = chosen.folder();
  if (f.length() == 2 && f.text()[1] == ':') return appendBackslash(f);
  return f;
}

}  // namespace

FileDialog_c::FileDialog_c(FileDialogHost* synth) : synth_(synth) {}

FileDialog_c::~FileDialog_c() {
  // The start folder is held in the same field, so a cancelled dialog writes it as well.
  if (!rememberedFolder_.empty()) writeRegistryString(valueName_, rememberedFolder_.text());
}

void FileDialog_c::setRegistryName(const char* name) {
  if (name == nullptr) return;
  valueName_ = name;
}

void FileDialog_c::setInitialFile(const PathName_c& file) { initialFile_ = std::make_unique<PathName_c>(file); }

void FileDialog_c::setUseInitialFile(bool use) {
  useInitialFile_ = use;
  rememberChoice_ = true;
}

void FileDialog_c::setExtensions(const ExtensionList& list) { patterns_.assign(list); }

void FileDialog_c::setPatterns(const std::string& text) { patterns_.setText(text); }

std::string FileDialog_c::filterText() const {
  // Patterns "*.aif" and "*.wav" under the name "Any File" give "Any File", a zero, "*.aif;*.wav"
  // and two zeros.
  std::string text = filterName.substr(0, utf8Cut(filterName, kMaxFilterNameBytes));
  text.push_back('\0');
  for (int i = 0; i < patterns_.count(); ++i) {
    if (i > 0) text.push_back(';');
    text += patterns_.at(i);
  }
  text.push_back('\0');
  text.push_back('\0');
  return text;
}

std::string FileDialog_c::defaultExtension() const {
  std::string first = patterns_.at(0);
  const size_t dot = first.rfind('.');
  if (dot != std::string::npos) first = first.substr(dot + 1);
  // Tested after the cut, since the star of "*.aif" is harmless there; "*.*" leaves "*" and so
  // gives no extension.
  if (first.find_first_of("*?") != std::string::npos) return std::string();
  return first;
}

void FileDialog_c::chooseStartFolder() {
  // A dialog told to use its initial file (the Save button while "When saving go to MySounds"
  // is on) starts there; otherwise where the user last chose.
  if (initialFile_ && useInitialFile_) {
    PathName_c rest = *initialFile_;
    rememberedFolder_ = PathName_c::fromStored(synth_->libraryFolder());
    // Each step shortens the rest, so its length bounds both walks.
    const size_t bound = rest.length() + 1;
    // Each leading ".." climbs one folder from the library: with the library at "D:\Synth\Lib",
    // "..\Waves" ends as "D:\Synth\Waves".
    for (size_t i = 0; i < bound && beginsWith(rest.text(), ".."); ++i) {
      rememberedFolder_ = rememberedFolder_.folder();
      rest = rest.withoutFirstComponent();
    }
    for (size_t i = 0; i < bound && beginsWith(rest.text(), "."); ++i) rest = rest.withoutFirstComponent();
    if (!rest.empty()) rememberedFolder_.append(rest);
  } else {
    readRegistryPath(valueName_, rememberedFolder_);
  }
  // The dialog opens in a folder that exists: a missing start folder in or beside the library
  // (such as "my sounds" or "Waveforms") is made.
  const PathName_c library = PathName_c::fromStored(synth_->libraryFolder());
  if (rememberedFolder_.empty() || library.empty() ||
      plat::files::kindOf(rememberedFolder_.text()) == plat::files::Kind::Directory)
    return;
  const std::string parent = rememberedFolder_.folder().text();
  // Only a direct child of the library or a folder beside it is made. A missing folder elsewhere
  // is left missing and still passed on as the start folder.
  if (parent == library.text() || parent == library.folder().text()) plat::files::createFolder(rememberedFolder_.text());
}

bool FileDialog_c::makeRequest(plat::FileDialogRequest& request) {
  // Has to come before chooseStartFolder, which uses synth_ without a check.
  if (synth_ == nullptr || patterns_.count() == 0) return false;
  chooseStartFolder();
  if (mode != Open && mode != Save && mode != ChooseFolder) return false;

  request.title = title;
  request.startFolder = rememberedFolder_.text();
  if (mode == ChooseFolder) {
    request.kind = plat::DialogKind::ChooseFolder;
  } else {
    request.kind = mode == Open ? plat::DialogKind::Open : plat::DialogKind::Save;
    if (mode == Save) request.initialFile = proposedName;
    std::string joined;
    for (int i = 0; i < patterns_.count(); ++i) {
      if (i > 0) joined.push_back(' ');
      joined += patterns_.at(i);
    }
    request.filters.emplace_back(filterName.substr(0, utf8Cut(filterName, kMaxFilterNameBytes)), joined);
    request.defaultExtension = defaultExtension();
    request.confirmOverwrite = false;  // asked below, with the dialog's own title
  }
  return true;
}

namespace {
constexpr const char* kOverwriteQuestion = "Overwrite existing file ?";
}

bool FileDialog_c::refuseName(const std::string& chosen) {
  nameRefused_ = false;
  if (mode != Save || chosen.empty()) return false;
  const std::string why = systemRefusesName(chosen);
  if (why.empty()) return false;
  nameRefused_ = true;
  showErrorBox(title, "Nothing was saved: " + why + ".\n" + chosen + "\nChoose another name.");
  return true;
}

PathName_c FileDialog_c::accept(const std::string& chosen) {
  overwriteRefused_ = false;
  if (chosen.empty() || refuseName(chosen)) return emptyPath;
  PathName_c result(chosen);
  // The conditions run left to right, so the question appears only when a save would hit an
  // existing file.
  if (mode == Save && fileExists(result.text()) == 1 && !askYesNo(title, kOverwriteQuestion)) {
    overwriteRefused_ = true;
    return emptyPath;
  }
  return remember(result);
}

PathName_c FileDialog_c::remember(const PathName_c& result) {
  // Once an initial file is set, a choice is remembered here only after setUseInitialFile was
  // called, with either argument.
  if (!result.empty() && (!initialFile_ || rememberChoice_)) {
    // After a file was chosen the folder to remember is that file's; after choosing a
    // folder it stays the start folder.
    if (mode != ChooseFolder) rememberedFolder_ = folderOfChoice(result);
    writeRegistryPath(valueName_, rememberedFolder_);
  }
  return result;
}

PathName_c FileDialog_c::run() {
  plat::FileDialogRequest request;
  if (!makeRequest(request)) return emptyPath;
  std::string chosen;
  if (!plat::fileDialog(request, chosen)) return emptyPath;
  return accept(chosen);
}

// Stops whichever of the two boxes is up and drops a parked outcome, so the next poll reports Idle
// with an empty path.
void FileDialog_c::cancel() {
  running_.cancel();
  question_.cancel();
  pending_ = PathName_c();
  finish(Progress::Idle, emptyPath);
}

FileDialog_c::Progress FileDialog_c::finish(Progress outcome, const PathName_c& path) {
  finished_ = outcome;
  finishedPath_ = path;
  return outcome;
}

FileDialog_c::Progress FileDialog_c::answered(const std::string& chosen) {
  if (chosen.empty() || refuseName(chosen)) return finish(Progress::Cancelled, emptyPath);
  PathName_c result(chosen);
  if (mode == Save && fileExists(result.text()) == 1) {
    // Set before the question starts, because overwriteAnswered takes the path from here, whether
    // the answer comes at once or in a later poll.
    pending_ = result;
    if (question_.start({plat::BoxKind::YesNo, title, kOverwriteQuestion}) == plat::MessageBoxRun::State::Running)
      return Progress::Running;
    // The question is already over, so its answer is collected now. Starting from No keeps the
    // existing file unless a Yes arrives.
    int answer = plat::kAnswerNo;
    question_.poll(answer);
    return overwriteAnswered(answer);
  }
  return finish(Progress::Chosen, remember(result));
}

FileDialog_c::Progress FileDialog_c::overwriteAnswered(int answer) {
  // Copied first, as the field is emptied before the path is used; no path is left pending after
  // either answer.
  const PathName_c existing = pending_;
  pending_ = PathName_c();
  if (answer != plat::kAnswerYes) {
    overwriteRefused_ = true;
    return finish(Progress::Cancelled, emptyPath);
  }
  return finish(Progress::Chosen, remember(existing));
}

FileDialog_c::Progress FileDialog_c::start() {
  if (isRunning()) return Progress::Running;
  overwriteRefused_ = false;
  nameRefused_ = false;
  // Throws away an outcome that no poll has fetched, so it can't be taken for the answer to this
  // dialog.
  finish(Progress::Idle, emptyPath);
  plat::FileDialogRequest request;
  if (!makeRequest(request)) return finish(Progress::Cancelled, emptyPath);
  const Progress p = running_.start(request);
  if (p == Progress::Running) return p;
  // A state other than these two leaves finished_ at Idle, so only the return value tells the
  // caller that no dialog came up.
  if (p != Progress::Chosen && p != Progress::Cancelled) {
    running_.cancel();
    return p;  // no dialog could be shown
  }
  // Answered at once (a test responder, Win32): the question may still be up.
  std::string answer;
  running_.poll(answer);
  // The outcome is returned and also parked; the chosen path itself is available only through
  // poll.
  return answered(answer);
}

FileDialog_c::Progress FileDialog_c::poll(PathName_c& chosen) {
  chosen = PathName_c();
  if (running_.running()) {
    std::string answer;
    const Progress p = running_.poll(answer);
    if (p == Progress::Running) return p;
    // Anything but Chosen goes on as an empty name, which answered turns into Cancelled. A chosen
    // name may open the overwrite question, and later polls then take the branch below.
    if (answered(p == Progress::Chosen ? answer : std::string()) == Progress::Running) return Progress::Running;
  } else if (question_.running()) {
    int answer = plat::kAnswerNo;
    if (question_.poll(answer) == plat::MessageBoxRun::State::Running) return Progress::Running;
    overwriteAnswered(answer);
  }
  // The outcome, once.
  const Progress p = finished_;
  chosen = finishedPath_;
  finish(Progress::Idle, emptyPath);
  return p;
}
