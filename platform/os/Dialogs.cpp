/*
 * Decides who answers a message box or file dialog, for the blocking calls and for the runs that
 * are started and then polled. The order is fixed: a thread inside a NoDialogsScope gets the safe
 * answer or a cancel at once, then a test responder is asked, and only then the system. Dialog
 * owner and no-dialogs count belong to the thread, while the responders are shared and guarded by
 * a mutex. A run keeps its request and answer between calls, and poll hands a finished result out
 * once before returning to Idle.
 */
#include "platform/os/Dialogs.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "platform/os/DialogsSystem.h"
#include "platform/os/Mutex.h"

namespace plat {

namespace {
thread_local DialogOwner* gOwner = nullptr;
// A count, not a flag, so that the end of an inner scope leaves the outer one in force.
thread_local int gNoDialogs = 0;
// The test responders: lasting, since a box may be asked for from a static object's destructor.
struct Responders {
  // Guards the two pointers only; a responder is run after the lock has been released.
  Mutex mutex;
  // Shared, so a thread already running a responder keeps it alive while another thread replaces
  // it.
  std::shared_ptr<std::function<int(const MessageBoxRequest&)>> box;
  std::shared_ptr<std::function<bool(const FileDialogRequest&, std::string&)>> file;
};
Responders& responders() { return lasting<Responders>(); }
}  // namespace

bool setMessageBoxResponder(std::function<int(const MessageBoxRequest&)> responder) {
  Responders& r = responders();
  std::shared_ptr<std::function<int(const MessageBoxRequest&)>> made;
  {
    LastingAllocations lasting;  // (a copy: made inside the scope)
    // An empty function leaves made null, which removes the current responder when it is stored
    // below.
    if (responder) made = std::make_shared<std::function<int(const MessageBoxRequest&)>>(responder);
  }
  MutexHold hold(r.mutex);
  // The new responder is dropped and the old one stays in place.
  if (!hold.held()) return false;
  r.box = std::move(made);
  return true;
}

// Works as setMessageBoxResponder does: the copy is made before the lock, and only the pointer is
// stored under it.
bool setFileDialogResponder(std::function<bool(const FileDialogRequest&, std::string&)> responder) {
  Responders& r = responders();
  std::shared_ptr<std::function<bool(const FileDialogRequest&, std::string&)>> made;
  {
    LastingAllocations lasting;  // (a copy: made inside the scope)
    if (responder) made = std::make_shared<std::function<bool(const FileDialogRequest&, std::string&)>>(responder);
  }
  MutexHold hold(r.mutex);
  if (!hold.held()) return false;
  r.file = std::move(made);
  return true;
}

// Scopes must end in reverse order on the thread that made them, since each restores the owner it
// found.
DialogOwnerScope::DialogOwnerScope(DialogOwner* owner) : previous_(gOwner) { gOwner = owner; }
DialogOwnerScope::~DialogOwnerScope() { gOwner = previous_; }
DialogOwner* DialogOwnerScope::current() { return gOwner; }

NoDialogsScope::NoDialogsScope() { ++gNoDialogs; }
NoDialogsScope::~NoDialogsScope() { --gNoDialogs; }
bool NoDialogsScope::active() { return gNoDialogs > 0; }

namespace {
int safeAnswer(const MessageBoxRequest& request) { return request.kind == BoxKind::YesNo ? kAnswerNo : kAnswerOk; }

// The box responder, if any; known false when the responders' lock could not be had (held past
// the bounded wait by a hung thread): then whether a test answers is not known, and no box is
// shown (a real one could stand in front of a test forever).
std::shared_ptr<std::function<int(const MessageBoxRequest&)>> boxResponder(bool& known) {
  Responders& r = responders();
  MutexHold hold(r.mutex);
  known = hold.held();
  // A null result with known true means no responder is set, and the real box may be shown.
  return known ? r.box : nullptr;
}

// No box could be shown: the safe answer, said on stderr and by the thread's dialog owner.
int answerNotShown(const MessageBoxRequest& request) {
  const int answer = safeAnswer(request);
  std::fprintf(stderr, "[%s] %s%s\n", request.title.c_str(), request.text.c_str(),
               request.kind == BoxKind::YesNo ? " (not asked: no dialog could be shown; answered No)" : "");
  std::fflush(stderr);
  if (gOwner != nullptr) gOwner->boxNotShown(request, answer);
  return answer;
}
}  // namespace

int messageBox(const MessageBoxRequest& request) {
  // Before any lock: such a thread waits for nothing.
  if (gNoDialogs > 0) return safeAnswer(request);
  bool known = false;
  // The lock is already free here, so a responder may itself ask for a box or set another
  // responder.
  if (const auto responder = boxResponder(known)) return (*responder)(request);
  if (!known) return answerNotShown(request);
  // Preset, so a question stays at No if the box code reports success without writing an answer.
  int answer = safeAnswer(request);
  DialogOwner* owner = gOwner;
#ifndef _WIN32
  // The plug-in's own window first: the user is looking at it.
  if (owner != nullptr && owner->askInWindow(request, answer)) return answer;
#endif
  if (detail::systemMessageBox(request, owner != nullptr ? owner->dialogOwnerWindow() : nullptr, answer)) return answer;
  return answerNotShown(request);
}

MessageBoxRun::MessageBoxRun() = default;

MessageBoxRun::~MessageBoxRun() { cancel(); }

// Ends a running box and forgets an answer not yet taken; calling it again does no harm, as child_
// is null by then.
void MessageBoxRun::cancel() {
  if (child_ != nullptr) detail::endSystemMessageBox(child_);
  child_ = nullptr;
  state_ = State::Idle;
}

MessageBoxRun::State MessageBoxRun::start(const MessageBoxRequest& request) {
  // The running box keeps its own request; the new one is ignored.
  if (state_ == State::Running) return state_;
  cancel();
  // Kept as a copy because poll needs the request long after the caller's object may be gone.
  request_ = request;
  answer_ = safeAnswer(request_);
  // Assumed from here on; only a box that is really running changes it, so the early returns below
  // all leave an answer for poll.
  state_ = State::Answered;
  if (gNoDialogs > 0) return state_;
  bool known = false;
  if (const auto responder = boxResponder(known)) {
    answer_ = (*responder)(request_);
    return state_;
  }
  if (!known) {
    answer_ = answerNotShown(request_);
    return state_;
  }
  switch (detail::startSystemMessageBox(request_, gOwner != nullptr ? gOwner->dialogOwnerWindow() : nullptr, child_,
                                        answer_)) {
    case detail::BoxProgress::Running: state_ = State::Running; break;
    case detail::BoxProgress::Answered: break;
    // Still Answered: the caller sees the safe answer just as if it had been given.
    case detail::BoxProgress::NotShown: answer_ = answerNotShown(request_); break;
  }
  return state_;
}

MessageBoxRun::State MessageBoxRun::poll(int& answer) {
  // The output is set in each state: polling a yes/no box that is still running returns Running
  // with answer 7 (No).
  answer = safeAnswer(request_);
  if (state_ == State::Running && child_ != nullptr) {
    const detail::BoxProgress p = detail::pollSystemMessageBox(request_, *child_, answer_);
    if (p == detail::BoxProgress::Running) return state_;
    // The child is released as soon as it has finished, so a later cancel or start finds nothing
    // to end.
    detail::endSystemMessageBox(child_);
    child_ = nullptr;
    if (p == detail::BoxProgress::NotShown) answer_ = answerNotShown(request_);
    state_ = State::Answered;
  }
  // The state is saved before the reset: the poll that returns Answered leaves the run Idle, and
  // the next one returns Idle with the safe answer.
  const State s = state_;
  if (s == State::Answered) answer = answer_;
  if (s != State::Running) state_ = State::Idle;
  return s;
}

// The return value says whether the request is settled without a real dialog, and answered whether
// a path was chosen. On a no-dialogs thread the result is true with answered false, which means
// cancelled.
bool detail::answerWithoutDialog(const FileDialogRequest& request, std::string& chosen, bool& answered) {
  chosen.clear();
  answered = false;
  if (gNoDialogs > 0) return true;
  std::shared_ptr<std::function<bool(const FileDialogRequest&, std::string&)>> responder;
  {
    Responders& r = responders();
    MutexHold hold(r.mutex);
    if (!hold.held()) {
      // Whether a test answers is not known: no dialog, told, and nothing chosen.
      std::fprintf(stderr, "[%s] (no file dialog could be shown; nothing chosen)\n", request.title.c_str());
      std::fflush(stderr);
      return true;
    }
    // Copied under the lock and called after it, so a slow responder does not hold up other
    // threads.
    responder = r.file;
  }
  if (!responder) return false;
  // A responder that returns true with an empty path counts as a cancel.
  answered = (*responder)(request, chosen) && !chosen.empty();
  if (!answered) chosen.clear();
  return true;
}

bool fileDialog(const FileDialogRequest& request, std::string& chosen) {
  bool answered = false;
  if (detail::answerWithoutDialog(request, chosen, answered)) return answered;
  const bool ok = detail::systemFileDialog(request, chosen, gOwner != nullptr ? gOwner->dialogOwnerWindow() : nullptr);
  // Success without a path is a cancel here too, and chosen is emptied so no partial path is left
  // with the caller.
  if (!ok || chosen.empty()) {
    chosen.clear();
    return false;
  }
  return true;
}

FileDialogRun::FileDialogRun() = default;

FileDialogRun::~FileDialogRun() { cancel(); }

void FileDialogRun::cancel() {
  if (child_ != nullptr) detail::endSystemFileDialog(child_);
  child_ = nullptr;
  state_ = State::Idle;
  // Drops a path that was chosen but not yet collected by poll.
  answer_.clear();
}

FileDialogRun::State FileDialogRun::start(const FileDialogRequest& request) {
  if (state_ == State::Running) return state_;
  cancel();
  request_ = request;
  bool answered = false;
  if (detail::answerWithoutDialog(request_, answer_, answered)) {
    // A chosen path waits in answer_ until poll hands it over.
    state_ = answered ? State::Chosen : State::Cancelled;
    return state_;
  }
  // The dialog may finish within this call; the state is then final already and poll only delivers
  // it.
  state_ = detail::startSystemFileDialog(request_, gOwner != nullptr ? gOwner->dialogOwnerWindow() : nullptr, child_,
                                         answer_);
  return state_;
}

FileDialogRun::State FileDialogRun::poll(std::string& chosen) {
  chosen.clear();
  if (state_ == State::Running && child_ != nullptr) {
    state_ = detail::pollSystemFileDialog(request_, *child_, answer_);
    if (state_ == State::Running) return state_;
    detail::endSystemFileDialog(child_);
    child_ = nullptr;
  }
  // Any finished state is reported once, Cancelled and Unavailable included; the path is copied
  // out before answer_ is cleared.
  const State answer = state_;
  if (answer == State::Chosen) chosen = answer_;
  if (answer != State::Running) {
    state_ = State::Idle;
    answer_.clear();
  }
  return answer;
}

// Reduces a default extension to its bare letters: both "*.fxp" and ".fxp" give "fxp". What still
// holds a wildcard, separator or space gives an empty string, so "*.*" and "*.fxp *.fxb" add no
// extension.
std::string detail::bareExtension(const std::string& defaultExtension) {
  std::string ext = defaultExtension;
  if (ext.rfind("*.", 0) == 0) ext.erase(0, 2);
  else if (ext.rfind(".", 0) == 0) ext.erase(0, 1);
  if (ext.find_first_of("*?\\/ ") != std::string::npos) return {};
  return ext;
}

// Adds the extension unless the name has it in any letter case: with "fxp", "a.FXP" stays and
// "a.txt" becomes "a.txt.fxp". An empty path or extension changes nothing.
std::string detail::withExtension(const std::string& path, const std::string& ext) {
  if (ext.empty() || path.empty()) return path;
  const std::string tail = "." + ext;
  // Strictly longer, so there is a character before the tail to look at; ".fxp" alone fails this
  // and becomes ".fxp.fxp".
  if (path.size() > tail.size()) {
    bool same = true;
    // The casts to unsigned char matter because tolower is undefined for negative values, which
    // UTF-8 bytes can be in a signed char.
    for (size_t i = 0; i < tail.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(path[path.size() - tail.size() + i])) ==
             std::tolower(static_cast<unsigned char>(tail[i]));
    const char before = path[path.size() - tail.size() - 1];
    if (same && before != '/' && before != '\\') return path;  // a name, not only the extension
  }
  return path + tail;
}

}  // namespace plat
