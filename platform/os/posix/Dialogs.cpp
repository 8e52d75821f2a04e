#include "platform/os/Dialogs.h"

#include <cstdio>
#include <cstdlib>

#include "platform/os/DialogsSystem.h"
#include "platform/os/Files.h"
#include "platform/os/posix/Process.h"

namespace plat {

namespace detail {

int systemMessageBox(const MessageBoxRequest& request) {
  // Nothing here may wait for a user: the text goes to the log and the box is answered.
  const int answer = request.kind == BoxKind::YesNo ? kAnswerNo : kAnswerOk;
  std::fprintf(stderr, "[%s] %s%s\n", request.title.c_str(), request.text.c_str(),
               request.kind == BoxKind::YesNo ? " (answered No)" : "");
  std::fflush(stderr);
  return answer;
}

namespace {

bool preferKdialog() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return desktop && std::string(desktop).find("KDE") != std::string::npos;
}

// The start location the tools take: the folder, with the proposed file name appended.
std::string startLocation(const FileDialogRequest& r) {
  std::string start = r.startFolder.empty() ? std::string() : files::toNative(r.startFolder);
  if (!start.empty() && start.back() != '/') start += '/';
  if (r.kind == DialogKind::Save && !r.initialFile.empty()) start += files::toNative(r.initialFile);
  return start;
}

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
      filter += patterns + "|" + name;
    }
    argv.push_back(filter);
  }
  return argv;
}

}  // namespace

bool systemFileDialog(const FileDialogRequest& request, std::string& chosen) {
  chosen.clear();
  if (!posix::haveDisplay()) return false;
  std::string tool;
  bool kde = preferKdialog();
  if (!posix::findExecutable(kde ? "kdialog" : "zenity", tool)) {
    kde = !kde;
    if (!posix::findExecutable(kde ? "kdialog" : "zenity", tool)) return false;
  }
  std::string output;
  int exitCode = -1;
  if (!posix::runAndCapture(kde ? kdialogArguments(request) : zenityArguments(request), output, exitCode) ||
      exitCode != 0)
    return false;
  // One path on one line.
  const size_t newline = output.find('\n');
  if (newline != std::string::npos) output.resize(newline);
  if (output.empty() || output[0] != '/') return false;
  if (request.kind == DialogKind::Save) {
    const std::string ext = bareExtension(request.defaultExtension);
    const size_t slash = output.rfind('/');
    if (!ext.empty() && output.find('.', slash) == std::string::npos) output += "." + ext;
  }
  chosen = files::fromNative(output);
  return true;
}

}  // namespace detail

bool showInFileBrowser(const std::string& path) {
  if (path.empty() || !posix::haveDisplay()) return false;
  // xdg-open opens files in their application: open the folder that holds the file instead.
  std::string target = files::toNative(path);
  if (files::kindOf(path) != files::Kind::Directory) {
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) target = ".";
    else target.resize(slash == 0 ? 1 : slash);
  }
  if (target[0] == '-') target = "./" + target;  // never read as an option
  return posix::startDetached({"xdg-open", target});
}

unsigned doubleClickTimeMs() { return 500; }

}  // namespace plat
