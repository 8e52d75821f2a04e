#pragma once
// The root of a window's view tree. It turns window input into view calls (hit testing,
// mouse capture, hover, focus, a modal view that takes all input), turns dirty marks into
// repaints at idle, runs the toolkit timers, and passes begin and end edit to the editor so
// that they reach the host.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/CViewContainer.h"
#include "platform/gui/PlatformWindow.h"
#include "platform/os/Dialogs.h"

class AEffGUIEditor;
class COptionMenu;
class CVTimer;

class CFrame : public CViewContainer, public PlatformWindowListener {
 public:
  // Two presses of the same button closer than this (and within 4 pixels) make a double click.
  static constexpr uint32_t kDoubleClickMs = 400;

  CFrame(const CRect& size, AEffGUIEditor* editor);
  ~CFrame() override;

  // The window the frame draws into; the frame owns it. Null detaches (no drawing).
  void setPlatformWindow(std::unique_ptr<PlatformWindow> window);
  PlatformWindow* getPlatformWindow() const { return window.get(); }
  AEffGUIEditor* getEditor() const { return editor; }
  CFrame* asFrame() const override { return const_cast<CFrame*>(this); }

  // Resizes the frame and its window (the editor tells the host).
  bool setSize(int width, int height);
  void invalidRect(const CRect& r);
  // Timers, then dirty views to repaints, then the window's own idle (paint, input).
  void idle();

  // Begin and end of a gesture on a parameter: passed to the editor, which tells the host.
  void beginEdit(int tag);
  void endEdit(int tag);
  int getEditDepth() const { return editDepth; }

  void setFocusView(CView* view) { focus = view; }
  CView* getFocusView() const { return focus; }
  // A modal view is added on top and takes every mouse and key event until it is removed.
  void setModalView(CView* view);
  CView* getModalView() const { return modal; }
  // Ends a modal view from inside its own handler: it is hidden now and removed (and
  // released) once the current event is done.
  void closeModal(CView* view);

  // Opens a menu at a point (frame coordinates). The default shows the menu inside the frame
  // as a modal view; tests and hosts may put their own pop-up in its place.
  using MenuPopup = std::function<void(COptionMenu& menu, const CPoint& where)>;
  void setMenuPopup(MenuPopup popup) { menuPopup = std::move(popup); }
  void popupMenu(COptionMenu& menu, const CPoint& where);

  // Asks for a value in a modal entry box inside the frame; done gets (true, text) on "SET" or
  // Enter and (false, initial text) on Escape.
  using ValueEntryDone = std::function<void(bool ok, const std::string& text)>;
  void askValue(const std::string& initialText, ValueEntryDone done);

  // Shows a message box inside the frame as a modal view and waits for the answer, running the
  // frame (its window's input and painting) meanwhile, as a system message box runs its own
  // loop. False, with nothing shown, when there is no window or a box is already waiting; false
  // when the window went away before an answer (answer then holds the safe one).
  bool runMessageBox(const plat::MessageBoxRequest& request, int& answer);
  // What one turn of that wait does; by default idle() and a pause of 10 ms. Tests answer the
  // box from here.
  using ModalLoopStep = std::function<void()>;
  void setModalLoopStep(ModalLoopStep step) { modalLoopStep = std::move(step); }
  bool isRunningMessageBox() const { return runningBox; }

  // Dialogs that the window's input leads to belong to this owner (see plat::DialogOwner).
  void setDialogOwner(plat::DialogOwner* owner) { dialogOwner = owner; }

  // PlatformWindowListener: input in frame coordinates.
  void platformPaint(CDrawContext* context, const CRect& update) override;
  void platformMouseDown(const CPoint& where, int buttons) override;
  void platformMouseUp(const CPoint& where, int buttons) override;
  void platformMouseMoved(const CPoint& where, int buttons) override;
  void platformMouseExited() override;
  bool platformWheel(const CPoint& where, float distance, int buttons) override;
  bool platformKeyDown(VstKeyCode& key) override;
  bool platformKeyUp(VstKeyCode& key) override;
  void platformClosed() override;
  bool isWindowClosed() const { return windowClosed; }

  CView* getMouseCapture() const { return capture; }

 private:
  friend class CVTimer;
  friend class CViewContainer;
  void addTimer(CVTimer* t);
  void removeTimer(CVTimer* t);
  // A view (or an ancestor of the one held) left the tree: drop what refers to it.
  void forgetView(CView* view);
  CView* hitView(const CPoint& where) const;
  void reapClosed();
  static bool contains(const CView* ancestor, const CView* view);

  AEffGUIEditor* editor;
  std::unique_ptr<PlatformWindow> window;
  std::vector<CVTimer*> timers;
  CView* capture = nullptr;
  CView* hover = nullptr;
  CView* focus = nullptr;
  CView* modal = nullptr;
  MenuPopup menuPopup;
  ModalLoopStep modalLoopStep;
  plat::DialogOwner* dialogOwner = nullptr;
  bool runningBox = false;
  std::vector<CView*> closing;
  int editDepth = 0;
  bool windowClosed = false;
  uint32_t lastPressTime = 0;
  CPoint lastPressPoint{-100, -100};
  int lastPressButton = 0;
};
