#pragma once
#include <atomic>
#include <string>

#include "platform/os/Dialogs.h"

// Decides whether a module may open a modal window (a yes/no question or a file dialog)
// from inside a parameter change. A modal window blocks the calling thread until the user
// answers, so it must never come up on the audio thread, and never in the middle of a
// program or bank load (the load holds the render lock, and a question about values that
// are being replaced makes no sense).
//
// Two marks keep it out:
// - QuietScope: held by a thread while it must not block (the audio callback marks
//   itself for each block; event delivery the same). Thread-local, so the editor thread
//   is unaffected while audio runs.
// - LoadingScope: held while a program or bank is applied; process-wide, so an edit that
//   arrives on another thread during the load does not ask either.
// A refused question answers No, a refused dialog is not shown: the guarded actions are
// destructive or touch files, and an unseen question must never agree to one.
class ModalGuard_c {
public:
  class QuietScope {
  public:
    QuietScope();
    ~QuietScope();
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

   private:
    // No box or file dialog of any path, not only these questions.
    plat::NoDialogsScope noDialogs_;
  };
  class LoadingScope {
  public:
    LoadingScope();
    ~LoadingScope();
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;
  };

  // True when the calling thread may open a modal window now.
  static bool mayAsk();
  // The yes/no box through the platform layer; false without showing it when !mayAsk().
  static bool askYesNo(const std::string& caption, const std::string& text);
  // How many questions were refused since the process started (diagnostics and tests).
  static int refusedCount();
  static void noteRefused();
  // The caption of the last question refused and not yet taken (the idle says so where the
  // user looks); false when there is none. Noting one allocates nothing and never waits.
  static bool takeRefusedQuestion(std::string& caption);

private:
  static thread_local int quietDepth_;
  static std::atomic<int> loadingDepth_;
  static std::atomic<int> refused_;
  static void noteRefusedCaption(const std::string& caption);
};
