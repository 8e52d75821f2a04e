#pragma once
#include <cstdint>

#include "platform/os/Dialogs.h"

// What the synth asks of its editor. The editor implements it next to its window class and
// the product hands it to the synth (Synth::setEditorLink) together with the editor object.
class EditorLink {
 public:
  virtual ~EditorLink() = default;

  // The controls bound to a map entry are redrawn at the next editor idle, or at once when
  // immediate; a long list of dirty entries turns into a full redraw.
  virtual void markDirty(int entry, bool immediate) = 0;
  // Full redraw at the next editor idle, when the window is open.
  virtual void requestFullRedraw() = 0;
  // Rebuilds the window at another size (0, 1 or 2) and answers the current one.
  virtual void setGuiSize(int size) = 0;
  virtual int getGuiSize() = 0;
  // Re-evaluates which frames are shown (-1 = all entries).
  virtual void applyVisibilityRules(int entry) = 0;
  // The instrument slot the editor addresses changed.
  virtual void editInstrumentChanged(int slot) = 0;
  // Every control that is being dragged lets go.
  virtual void cancelAllTracking() = 0;
  // The option lists behind the editor's menus changed; the menus are built again.
  virtual void rebuildMenus() {}
  // The host's mouse wheel; true when the editor used it.
  virtual bool onWheel(float distance) = 0;
  // The bar of a level editor (map entry of its control) under the point, or the bar being
  // dragged while a drag of that editor runs, limited to the bars in view; -1 without one.
  virtual int levelBarAt(int /*entry*/, int /*x*/, int /*y*/) { return -1; }
  // The settings of the two level editors (map entries 1374 wave, 1375 filter shape), on the
  // GUI thread: the selection tool of both (switched on, each selects the bars in view and
  // reports them); the drawing curve of both (0.15..1.85); the mask of one (a HarmonicMask
  // mode as tool, pattern bits and period counted from its first bar); the zoom and scroll
  // position of one.
  virtual void setEditTool(bool /*on*/) {}
  virtual void setEditingCurve(float /*curve*/) {}
  virtual void setLevelEditMask(int /*entry*/, int /*tool*/, uint32_t /*bits*/, int /*period*/) {}
  virtual void setLevelEditorView(int /*entry*/, float /*zoom*/, float /*position*/) {}
  // The matrix rows' activity changed: inactive rows dim (at the next idle when asked from
  // another thread); nothing while the window is closed.
  virtual void colourMatrixRows() {}
  // The controller table changed: rows without an assignment stop taking the mouse.
  virtual void enableControllerRows() {}
  // The setting "When saving go to MySounds" changed: the Save Sound dialog starts in its own
  // folder while it is on, else in the one last used (at the next idle when asked from
  // another thread).
  virtual void saveFolderSettingChanged() {}
  // Dialogs: the window's native handle (system dialogs belong to its top-level window), null
  // while it is closed; a message box inside the window, answered before it returns, only on
  // the window's thread while it is open (false otherwise).
  virtual void* dialogWindow() { return nullptr; }
  virtual bool askInWindow(const plat::MessageBoxRequest& /*request*/, int& /*answer*/) { return false; }
};
