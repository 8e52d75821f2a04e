#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// Message boxes. Answers use the Windows button codes: 1 OK, 6 Yes, 7 No, 2 cancelled.
enum class BoxKind { Error, Info, YesNo };
constexpr int kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7;

struct MessageBoxRequest {
  BoxKind kind;
  std::string title;  // UTF-8
  std::string text;   // UTF-8
};

// Where the dialogs asked on a thread belong: the plug-in whose window the user works in.
class DialogOwner {
 public:
  virtual ~DialogOwner() = default;
  // The native window system dialogs are owned by (an HWND on Win32, whose top-level window
  // becomes the owner); null for none.
  virtual void* dialogOwnerWindow() { return nullptr; }
  // Asks inside the plug-in's own window and waits for the answer (answer: a button code);
  // false when it cannot now (no window open, or not on the window's thread).
  virtual bool askInWindow(const MessageBoxRequest& /*request*/, int& /*answer*/) { return false; }
  // A box no one could be shown was answered the safe way; the owner says so where the user
  // looks. Never called on a thread that must not wait.
  virtual void boxNotShown(const MessageBoxRequest& /*request*/, int /*answer*/) {}
};
// Dialogs asked on this thread while the scope lives belong to owner (null: none); scopes nest.
class DialogOwnerScope {
 public:
  explicit DialogOwnerScope(DialogOwner* owner);
  ~DialogOwnerScope();
  DialogOwnerScope(const DialogOwnerScope&) = delete;
  DialogOwnerScope& operator=(const DialogOwnerScope&) = delete;
  static DialogOwner* current();

 private:
  DialogOwner* previous_;
};

// Marks the calling thread as one that must never wait for a user (the audio thread): while a
// scope lives, boxes are answered the safe way at once and file dialogs cancelled, with
// nothing shown and nothing else done. Scopes nest.
class NoDialogsScope {
 public:
  NoDialogsScope();
  ~NoDialogsScope();
  NoDialogsScope(const NoDialogsScope&) = delete;
  NoDialogsScope& operator=(const NoDialogsScope&) = delete;
  static bool active();
};

// Shows the box and waits for the user. The safe answer (OK, and No for a question: the
// questions guard destructive actions, so an unseen question never agrees to one) is given
// only when no box could be shown at all; the owner then says so (boxNotShown).
// Win32: MessageBoxW owned by the owner's top-level window (Error: error icon and OK; Info:
// information icon and OK; YesNo: Yes and No, no icon). POSIX: inside the owner's window when
// it is open on this thread (askInWindow); otherwise zenity or kdialog, as the file dialogs,
// with an argument vector (never a shell) when a display is set.
int messageBox(const MessageBoxRequest& request);

// File dialogs. The chosen path comes back as a UTF-8 system path with '\' separators.
enum class DialogKind { Open, Save, ChooseFolder };
struct FileDialogRequest {
  DialogKind kind = DialogKind::Open;
  std::string title;
  std::string startFolder;                                    // system path, may be empty
  std::string initialFile;                                    // file name proposed (save)
  std::vector<std::pair<std::string, std::string>> filters;   // (name, "*.fxp *.fxb")
  std::string defaultExtension;                               // without the dot
  bool confirmOverwrite = false;                              // system's own question
};
// true with the path when the user chose one; false when cancelled or unavailable.
// Win32: common dialogs; POSIX: zenity or kdialog when a display is set (DISPLAY or
// WAYLAND_DISPLAY) and the tool is on the PATH, run with an argument vector, never a shell;
// otherwise cancelled. Never changes the process's current directory. Filter patterns are
// separated by spaces; a saved name not ending in defaultExtension ("fxp" or "*.fxp") gets it.
// Modal: blocks the calling thread until the user answers. Win32: owned by the top-level window
// of the thread's dialog owner.
bool fileDialog(const FileDialogRequest& request, std::string& chosen);

// A file dialog that never holds up its caller (the host's GUI thread). POSIX: the desktop
// tool runs as a child process and poll collects its answer when it has ended. Win32 (its
// dialogs run their own message loop, so the host's windows stay alive) and a test responder
// answer within start. Questions and boxes are not started this way: those the product must
// answer at once keep their safe answer.
class FileDialogRun {
 public:
  enum class State { Idle, Running, Chosen, Cancelled, Unavailable };
  FileDialogRun();
  ~FileDialogRun();  // a dialog still open is closed; its answer is dropped
  FileDialogRun(const FileDialogRun&) = delete;
  FileDialogRun& operator=(const FileDialogRun&) = delete;

  // Starts the dialog; while one runs nothing new starts (Running). Unavailable: no dialog can
  // be shown (POSIX: no display, or neither zenity nor kdialog on the PATH). Chosen or
  // Cancelled: answered at once (take the path with poll).
  State start(const FileDialogRequest& request);
  // Never waits. Running until the user answered; the answer (Chosen with the path as
  // fileDialog gives it, or Cancelled) is given once, then the run is Idle again.
  State poll(std::string& chosen);
  bool running() const { return state_ == State::Running; }
  // Closes a dialog still open.
  void cancel();

  struct Child;  // the platform's running dialog

 private:
  FileDialogRequest request_;
  State state_ = State::Idle;
  std::string answer_;
  Child* child_ = nullptr;
};

// A yes/no question or box that never holds up its caller: the overwrite question a save
// dialog's answer brings, asked from the idle while the host waits for it to return. POSIX:
// zenity or kdialog as a child process, polled as FileDialogRun is (the plug-in's own window
// is not used: its box would wait inside the idle). Win32 (MessageBoxW runs its own message
// loop) and a test responder answer within start. A box that cannot be shown gets the safe
// answer, as messageBox gives it, and the thread's dialog owner is told (boxNotShown).
class MessageBoxRun {
 public:
  enum class State { Idle, Running, Answered };
  MessageBoxRun();
  ~MessageBoxRun();  // a box still open is closed; its answer is dropped
  MessageBoxRun(const MessageBoxRun&) = delete;
  MessageBoxRun& operator=(const MessageBoxRun&) = delete;

  // Starts the box; while one runs nothing new starts (Running). Answered: at once (take the
  // answer with poll).
  State start(const MessageBoxRequest& request);
  // Never waits. Running until the user answered; the answer (a button code) is given once
  // with Answered, then the run is Idle again.
  State poll(int& answer);
  bool running() const { return state_ == State::Running; }
  // Closes a box still open.
  void cancel();

  struct Child;  // the platform's running box

 private:
  MessageBoxRequest request_{BoxKind::YesNo, {}, {}};
  State state_ = State::Idle;
  int answer_ = kAnswerNo;
  Child* child_ = nullptr;
};

// Tests script the answers; an empty function restores the real dialogs. False (nothing
// changed) when the responders' lock could not be had within its bounded wait; meanwhile a box
// gets the safe answer, told as one not shown, and a file dialog chooses nothing.
bool setMessageBoxResponder(std::function<int(const MessageBoxRequest&)> responder);
bool setFileDialogResponder(std::function<bool(const FileDialogRequest&, std::string&)> responder);

// Shows a file in the system's file browser without waiting for it (Win32: the shell
// opens its folder with the file selected; POSIX: xdg-open on its folder, argument vector,
// only with a display). false when nothing could be started.
bool showInFileBrowser(const std::string& path);

// Double-click time of the desktop in milliseconds (500 where the system has none).
unsigned doubleClickTimeMs();

}  // namespace plat
