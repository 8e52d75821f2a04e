/*
 * Shows message boxes and file dialogs by running kdialog or zenity as a child process and reading
 * its exit code and, for files, the path it prints. The blocking calls and the start, poll and end
 * calls share one tool choice, the same argument builders and the same answer readers, so both
 * ways judge a reply alike. In the second way the caller polls until the state is no longer
 * Running, and the end call stops the capture and frees the child. The owner window is not used
 * here.
 */
#include "platform/os/Dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/os/DialogsSystem.h"
#include "platform/os/Files.h"
#include "platform/os/posix/Process.h"

namespace plat {

namespace detail {

namespace {

// The variable can hold a list separated by colons, so KDE is looked for anywhere in it. Unset
// counts as not KDE.
bool preferKdialog() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return desktop && std::string(desktop).find("KDE") != std::string::npos;
}

// The desktop's dialog tool: kdialog on KDE, else zenity, else whichever there is. False
// without a display or a tool.
bool findDialogTool(bool& kde) {
  if (!posix::haveDisplay()) return false;
  std::string tool;
  kde = preferKdialog();
  if (posix::findExecutable(kde ? "kdialog" : "zenity", tool)) return true;
  // Flipped before the second search because callers choose the argument builder by kde; it must
  // name the tool that was found. After a false return it means nothing.
  kde = !kde;
  return posix::findExecutable(kde ? "kdialog" : "zenity", tool);
}

// The start location the tools take: the folder, with the proposed file name appended.
std::string startLocation(const FileDialogRequest& r) {
  std::string start = r.startFolder.empty() ? std::string() : files::toNative(r.startFolder);
  // The slash marks the last component as a folder, not a proposed file name. When saving,
  // "/home/a" and "x.fxp" give "/home/a/x.fxp"; when opening, the result is "/home/a/".
  if (!start.empty() && start.back() != '/') start += '/';
  if (r.kind == DialogKind::Save && !r.initialFile.empty()) start += files::toNative(r.initialFile);
  return start;
}

// Each value is joined to its option by "=", so a title or path that begins with a dash can't be
// read as an option of its own.
std::vector<std::string> zenityArguments(const FileDialogRequest& r) {
  std::vector<std::string> argv = {"zenity", "--file-selection", "--title=" + r.title};
  if (r.kind == DialogKind::Save) {
    argv.push_back("--save");
    if (r.confirmOverwrite) argv.push_back("--confirm-overwrite");
  }
  if (r.kind == DialogKind::ChooseFolder) argv.push_back("--directory");
  const std::string start = startLocation(r);
  if (!start.empty()) argv.push_back("--filename=" + start);
  if (r.kind != DialogKind::ChooseFolder)
    for (const auto& [name, patterns] : r.filters) argv.push_back("--file-filter=" + name + " | " + patterns);
  return argv;
}

std::vector<std::string> kdialogArguments(const FileDialogRequest& r) {
  std::vector<std::string> argv = {"kdialog", "--title", r.title};
  std::string start = startLocation(r);
  // kdialog takes the start location by position, with the filter after it. Left out, the filter
  // would be taken for the start location.
  if (start.empty()) start = ".";
  if (start[0] == '-') start = "./" + start;  // never read as an option
  switch (r.kind) {
    case DialogKind::Open: argv.push_back("--getopenfilename"); break;
    case DialogKind::Save: argv.push_back("--getsavefilename"); break;
    case DialogKind::ChooseFolder: argv.push_back("--getexistingdirectory"); break;
  }
  argv.push_back(start);
  if (r.kind != DialogKind::ChooseFolder && !r.filters.empty()) {
    std::string filter;
    for (const auto& [name, patterns] : r.filters) {
      if (!filter.empty()) filter += '\n';
      // The patterns come first here, the reverse of zenity's order, and all filters share one
      // argument, a line for each: "*.fxp|Presets".
      filter += patterns + "|" + name;
    }
    argv.push_back(filter);
  }
  return argv;
}

}  // namespace

std::vector<std::string> zenityBoxArguments(const MessageBoxRequest& r) {
  const char* kind = r.kind == BoxKind::YesNo ? "--question" : (r.kind == BoxKind::Info ? "--info" : "--error");
  // The text is shown as it is, never read as markup.
  return {"zenity", kind, "--title=" + r.title, "--text=" + r.text, "--no-markup"};
}

std::vector<std::string> kdialogBoxArguments(const MessageBoxRequest& r) {
  const char* kind = r.kind == BoxKind::YesNo ? "--yesno" : (r.kind == BoxKind::Info ? "--msgbox" : "--error");
  return {"kdialog", "--title", r.title, kind, r.text};
}

namespace {
// Both tools answer 0 for Yes (or OK) and 1 for No or a closed box; anything else means the
// box could not be shown.
bool boxAnswer(const MessageBoxRequest& request, int exitCode, int& answer) {
  if (exitCode != 0 && exitCode != 1) return false;
  // Only a YesNo box tells the two codes apart. A box with just OK answers kAnswerOk for 1 as
  // well, since closing it refuses nothing.
  if (request.kind == BoxKind::YesNo) answer = exitCode == 0 ? kAnswerYes : kAnswerNo;
  else answer = kAnswerOk;
  return true;
}
}  // namespace

bool systemMessageBox(const MessageBoxRequest& request, void*, int& answer) {
  bool kde = false;
  if (!findDialogTool(kde)) return false;
  std::string output;
  int exitCode = -1;
  if (!posix::runAndCapture(kde ? kdialogBoxArguments(request) : zenityBoxArguments(request), output, exitCode))
    return false;
  return boxAnswer(request, exitCode, answer);
}

namespace {
// The tool's answer: its exit code and what it printed.
bool readDialogAnswer(const FileDialogRequest& request, int exitCode, std::string output, std::string& chosen) {
  chosen.clear();
  // A cancelled dialog and a tool that failed both end here, so callers can't tell them apart.
  if (exitCode != 0) return false;
  // One path on one line.
  const size_t newline = output.find('\n');
  if (newline != std::string::npos) output.resize(newline);
  // Only an absolute path counts as an answer; empty output or other text that the tool printed
  // first is refused.
  if (output.empty() || output[0] != '/') return false;
  if (request.kind == DialogKind::Save) output = withExtension(output, bareExtension(request.defaultExtension));
  chosen = files::fromNative(output);
  return true;
}
}  // namespace

bool systemFileDialog(const FileDialogRequest& request, std::string& chosen, void*) {
  chosen.clear();
  bool kde = false;
  if (!findDialogTool(kde)) return false;
  std::string output;
  int exitCode = -1;
  if (!posix::runAndCapture(kde ? kdialogArguments(request) : zenityArguments(request), output, exitCode))
    return false;
  return readDialogAnswer(request, exitCode, output, chosen);
}

}  // namespace detail

// Holds the running tool between calls: made by startSystemFileDialog, freed by
// endSystemFileDialog.
struct FileDialogRun::Child {
  posix::CapturedChild process;
};

namespace detail {

FileDialogRun::State startSystemFileDialog(const FileDialogRequest& request, void*, FileDialogRun::Child*& child,
                                           std::string& chosen) {
  chosen.clear();
  child = nullptr;
  bool kde = false;
  if (!findDialogTool(kde)) return FileDialogRun::State::Unavailable;
  auto* made = new (std::nothrow) FileDialogRun::Child;
  if (made == nullptr) return FileDialogRun::State::Cancelled;
  if (!posix::startCapture(kde ? kdialogArguments(request) : zenityArguments(request), made->process)) {
    delete made;
    return FileDialogRun::State::Unavailable;
  }
  // Handed over only once the tool has started. On every earlier return child stays null, which
  // endSystemFileDialog accepts.
  child = made;
  return FileDialogRun::State::Running;
}

FileDialogRun::State pollSystemFileDialog(const FileDialogRequest& request, FileDialogRun::Child& child,
                                          std::string& chosen) {
  int exitCode = -1;
  // chosen is left as it was while the dialog is open. A finished dialog does not free child here;
  // that stays with endSystemFileDialog.
  if (!posix::pollCapture(child.process, exitCode)) return FileDialogRun::State::Running;
  return readDialogAnswer(request, exitCode, child.process.output, chosen) ? FileDialogRun::State::Chosen
                                                                            : FileDialogRun::State::Cancelled;
}

void endSystemFileDialog(FileDialogRun::Child* child) {
  if (child == nullptr) return;
  posix::stopCapture(child->process);
  delete child;
}

}  // namespace detail

struct MessageBoxRun::Child {
  posix::CapturedChild process;
};

namespace detail {

// The reply can only come through pollSystemMessageBox: this never returns Answered and leaves
// answer unwritten.
BoxProgress startSystemMessageBox(const MessageBoxRequest& request, void*, MessageBoxRun::Child*& child, int&) {
  child = nullptr;
  bool kde = false;
  if (!findDialogTool(kde)) return BoxProgress::NotShown;
  auto* made = new (std::nothrow) MessageBoxRun::Child;
  if (made == nullptr) return BoxProgress::NotShown;
  if (!posix::startCapture(kde ? kdialogBoxArguments(request) : zenityBoxArguments(request), made->process)) {
    delete made;
    return BoxProgress::NotShown;
  }
  child = made;
  return BoxProgress::Running;
}

BoxProgress pollSystemMessageBox(const MessageBoxRequest& request, MessageBoxRun::Child& child, int& answer) {
  int exitCode = -1;
  if (!posix::pollCapture(child.process, exitCode)) return BoxProgress::Running;
  // A tool that started can still end with a code other than 0 or 1. That is NotShown with answer
  // untouched, so the caller must not read answer then.
  return boxAnswer(request, exitCode, answer) ? BoxProgress::Answered : BoxProgress::NotShown;
}

void endSystemMessageBox(MessageBoxRun::Child* child) {
  if (child == nullptr) return;
  // The capture lives inside child, so it has to be stopped before the delete.
  posix::stopCapture(child->process);
  delete child;
}

}  // namespace detail

bool showInFileBrowser(const std::string& path) {
  if (path.empty() || !posix::haveDisplay()) return false;
  // xdg-open opens files in their application: open the folder that holds the file instead.
  std::string target = files::toNative(path);
  // A path that is missing or not a folder is cut back to its parent: "/home/a/x.fxp" gives
  // "/home/a", "/x.fxp" keeps its one slash, and a bare name gives the current folder.
  if (files::kindOf(path) != files::Kind::Directory) {
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) target = ".";
    else target.resize(slash == 0 ? 1 : slash);
  }
  if (target[0] == '-') target = "./" + target;  // never read as an option
  return posix::startDetached({"xdg-open", target});
}

// A fixed value; no desktop setting is read.
unsigned doubleClickTimeMs() { return 500; }

}  // namespace plat
