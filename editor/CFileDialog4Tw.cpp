/*
 * Runs a file dialog from a button press and passes on the path it yields. onMouseDown leads to
 * openDialog, which starts the dialog: an immediate result goes straight to takeAnswer, while a
 * running dialog is polled by a repeating timer whose messages reach notify, and the poll that
 * ends it calls takeAnswer. The base's press handling is bypassed, so neither tracking nor a frame
 * edit begins here.
 */
#include "editor/CFileDialog4Tw.h"

#include <cstring>

#include "platform/gui/CDrawContext.h"
#include "shell/Synth.h"

CFileDialog4Tw::CFileDialog4Tw(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth,
                               const CBitmapRef& picture)
    : CControlTw(size, listener, tag), synth(synth), picture(picture), fileDialog(std::make_unique<FileDialog_c>(synth)) {
  customMouse = true;
  showsText = true;
}

void CFileDialog4Tw::setAltCommand(int code, int a, int b) {
  altCode = code;
  altA = a;
  altB = b;
}

CMouseEventResult CFileDialog4Tw::onMouseDown(CPoint&, int buttons) {
  pressed = true;
  setDirty();
  // A negative altCode means that no command is set. After the command, a one-shot timer holds the
  // pressed picture for 375 ms, as no dialog answer will release it.
  if (altCode >= 0 && (buttons & kAlt) && (buttons & kShift) && synth) {
    synth->handleCommand(altCode, altA, altB, nullptr);
    timer = std::make_unique<CVTimer>(this, kPressedMs, false);
    timer->start();
  } else {
    openDialog();
  }
  setDirty();
  redrawIfDirty();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CFileDialog4Tw::openDialog() {
  // The button stays pressed and the poll timer runs on, as the open dialog has yet to answer.
  if (fileDialog->isRunning()) {
    if (synth) synth->showNotice(fileDialog->title + ": its dialog is open");
    return;
  }
  if (beforeOpen) beforeOpen(*fileDialog);
  const FileDialog_c::Progress p = fileDialog->start();
  if (p == FileDialog_c::Progress::Running) {
    if (synth) synth->showNotice(fileDialog->openNotice());
    pollTimer = std::make_unique<CVTimer>(this, kPollMs, true);
    pollTimer->start();
    return;
  }
  PathName_c chosen;
  if (p == FileDialog_c::Progress::Chosen || p == FileDialog_c::Progress::Cancelled) fileDialog->poll(chosen);
  // A chosen result without a path counts as cancelled.
  takeAnswer(p == FileDialog_c::Progress::Chosen && chosen.empty() ? FileDialog_c::Progress::Cancelled : p, chosen);
}

void CFileDialog4Tw::takeAnswer(FileDialog_c::Progress progress, const PathName_c& chosen) {
  // Done first for every outcome, so none of the early returns below leaves the button pressed or
  // the polling on.
  pressed = false;
  pollTimer.reset();
  setDirty();
  if (progress == FileDialog_c::Progress::Unavailable) {
    // Nothing was shown: the user must learn why nothing happens.
    if (synth) synth->showNotice(fileDialog->unavailableNotice());
    return;
  }
  if (progress != FileDialog_c::Progress::Chosen || chosen.text().empty()) {
    // The existing file was kept, or the name refused: the user must not think the sound was stored.
    if ((fileDialog->overwriteRefused() || fileDialog->nameRefused()) && synth)
      synth->showNotice(fileDialog->noFileNotice());
    return;
  }
  // With onChosen set, textValue stays as it was and the listener is not notified.
  if (onChosen) {
    onChosen(chosen);
    return;
  }
  // The path goes on as data (the platform runs its dialog without a shell).
  textValue = chosen.text();
  notifyListener();
}

void CFileDialog4Tw::draw(CDrawContext* context) {
  markDrawn();
  // The pressed picture lies below the normal one: with a control height of 20 it starts at row
  // 20.
  if (picture) context->drawBitmap(*picture, size, CPoint(0, pressed ? size.height() : 0));
}

bool CFileDialog4Tw::notify(CView* sender, const char* message) {
  if (message && std::strcmp(message, kMsgTimer) == 0 && pollTimer && fileDialog->isRunning()) {
    PathName_c chosen;
    const FileDialog_c::Progress p = fileDialog->poll(chosen);
    if (p != FileDialog_c::Progress::Running) {
      takeAnswer(p, chosen);
      redrawIfDirty();
    }
    return true;
  }
  // A timer message with no press timer pending is left to the base class.
  if (!message || std::strcmp(message, kMsgTimer) != 0 || !timer) return CControlTw::notify(sender, message);
  timer.reset();
  pressed = false;
  setDirty();
  return true;
}
