#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "framework/PathName_c.h"
#include "platform/os/Dialogs.h"

// What a file dialog needs of the plug-in: the library folder of the system settings, the
// base of initial files given relative to it. The synth implements it.
class FileDialogHost {
 public:
  virtual ~FileDialogHost() = default;
  virtual std::string libraryFolder() = 0;
};

// One modal dialog to open a file, save a file or choose a folder. The folder the user
// worked in is remembered as a settings value (held here as data; the process's current
// directory is never changed), or the dialog starts from a location relative to the library
// folder. Made for one use: set up, run, delete.
class FileDialog_c {
 public:
  static constexpr const char* kDefaultValueName = "FileDialog";
  enum Mode : int32_t { Open = 0, Save = 1, ChooseFolder = 2 };

  explicit FileDialog_c(FileDialogHost* synth);
  virtual ~FileDialog_c();  // writes the remembered folder, when there is one
  FileDialog_c(const FileDialog_c&) = delete;
  FileDialog_c& operator=(const FileDialog_c&) = delete;

  // The chosen file or folder; the empty path without a synth or patterns, on cancel, on a
  // refused overwrite or with an unknown mode. Waits for the user.
  virtual PathName_c run();

  // The same dialog without waiting (for the editor's GUI thread): start, then poll from the
  // idle until the answer comes. A second start while one runs starts nothing. A save over an
  // existing file asks whether to overwrite it the same way, beside the caller.
  using Progress = plat::FileDialogRun::State;
  virtual Progress start();
  // Running until answered, the overwrite question included; then Chosen with the path or
  // Cancelled, once.
  virtual Progress poll(PathName_c& chosen);
  // The file dialog or its overwrite question is up.
  bool isRunning() const { return running_.running() || question_.running(); }
  void cancel();
  // The last answer named an existing file and the user kept it (answered No).
  bool overwriteRefused() const { return overwriteRefused_; }
  // The last answer was a name the system cannot keep; a box said why and nothing was saved.
  bool nameRefused() const { return nameRefused_; }
  // What the name bar says while the dialog is open, and when no dialog could be shown.
  std::string openNotice() const { return title + ": dialog open"; }
  std::string unavailableNotice() const {
    return title + (mode == Save ? ": not saved - " : ": ") + "no file dialog (install zenity or kdialog)";
  }
  // When the dialog was closed without a file (cancelled, the dialog program failed, the
  // existing file chosen was kept, or its name refused).
  std::string noFileNotice() const {
    if (overwriteRefused_) return title + ": not saved - the existing file was kept";
    if (nameRefused_) return title + ": not saved - Windows does not allow that name";
    return title + (mode == Save ? ": not saved - no file chosen" : ": no file chosen - nothing was changed");
  }
  virtual void setRegistryName(const char* name);  // null ignored
  virtual void setInitialFile(const PathName_c& file);
  virtual void setUseInitialFile(bool use);  // also remembers choices from now on
  virtual void setExtensions(const ExtensionList& list);
  virtual void setPatterns(const std::string& text);

  // Set directly by the user of the dialog.
  std::string title = "File Dialog";  // also the caption of the overwrite question
  std::string proposedName;           // save: the file name the dialog proposes
  std::string filterName = "Any File";
  int32_t mode = Open;

  const std::string& valueName() const { return valueName_; }
  const PathName_c& rememberedFolder() const { return rememberedFolder_; }
  const ExtensionList& patterns() const { return patterns_; }

  // The filter as the system's dialog takes it: the name (at most 259 bytes), a zero, the
  // patterns joined by ';', two zeros.
  std::string filterText() const;
  // The first pattern as a default extension without "*.": "*.aif" gives "aif"; a pattern
  // with a wildcard in the extension gives the empty text.
  std::string defaultExtension() const;

  static constexpr size_t kMaxFilterNameBytes = 259;

 private:
  void chooseStartFolder();
  // The system dialog's request; false when there is nothing to ask.
  bool makeRequest(plat::FileDialogRequest& request);
  // After the system's answer: the overwrite question (waited for) and the folder to remember.
  PathName_c accept(const std::string& chosen);
  // The chosen file taken: the folder to remember.
  PathName_c remember(const PathName_c& result);
  // After the system's answer without waiting: Running while the overwrite question is up,
  // else the outcome, kept for poll.
  Progress answered(const std::string& chosen);
  Progress overwriteAnswered(int answer);
  Progress finish(Progress outcome, const PathName_c& path);
  // A save under a name the system cannot keep is told and refused before anything is asked:
  // made into a path, the name would lose the characters it cannot hold, or name a device.
  bool refuseName(const std::string& chosen);

  plat::FileDialogRun running_;
  plat::MessageBoxRun question_;
  PathName_c pending_;   // the existing file the question is about
  Progress finished_ = Progress::Idle;
  PathName_c finishedPath_;
  bool overwriteRefused_ = false;
  bool nameRefused_ = false;

  ExtensionList patterns_{"*.*"};
  std::string valueName_ = kDefaultValueName;
  std::unique_ptr<PathName_c> initialFile_;
  PathName_c rememberedFolder_;
  FileDialogHost* synth_;
  bool useInitialFile_ = true;
  bool rememberChoice_ = false;
};
