#pragma once
// The plug-in's editor: the window the host opens as a child of its own, with a table of
// named sub-frames shown and hidden by rules on parameter values, a control table binding
// every control to an entry of the synth's host-parameter map, 49 fonts, and the dirty marks
// through which parameter changes reach the screen at the next idle. It is the listener of
// the controls its factories make: their changes go to the synth, and the synth's changes
// come back as marks.
//
// Threads: the window, its views and every table belong to the thread that opened the window.
// The synth marks entries from any thread (the host's, the audio thread's deferred changes,
// its idle timer): a mark only sets a bit and a counter, and what other threads ask of the
// window (a size change, a rule pass, letting go of the mouse) waits in a flag for the idle.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "editor/CControlTw.h"
#include "editor/Edit.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/PlatformWindow.h"
#include "platform/vst/AEffGUIEditor.h"
#include "shell/EditorLink.h"

class CFileDialog4Tw;
class CFileTable_c;
class FileList_c;
class CLabelTw;
class CMenuECS;
class CMenuFreq;
class CMenuWithSub;
class CModDepthDisp;
class CSliderN5;
class CModulFrameTw;
class COnLightTw;
class COnOffBar;
class COnOffButtonFile;
class COnOffButtonTw;
class CPlusMinusDisplay;
class CRadioButtonTw;
class CTouchAreaTw;
class CTouchOnOff;
class CTriggerPad;
class CVarDisplay;
class CViewContainer;
class ExtensionList;
class PathName_c;
class Synth;

class SynthEditor_c : public AEffGUIEditor, public CControlListenerTw, public EditorLink {
 public:
  static constexpr int kTableSize = 8192;
  static constexpr int kEntriesInUse = 2584;
  static constexpr int kFramesInUse = 267;
  static constexpr int kFrameSlots = 768;
  static constexpr int kRules = 256;
  static constexpr int kRuleFrames = 22;
  static constexpr int kRuleArguments = 14;
  static constexpr int kDirtyCapacity = 64;
  static constexpr int kFonts = 49;
  static constexpr int kMenuKind = 9;
  // The design size of the opened menus' text (12 pixels at M).
  static constexpr int kPopupTextPixels = 15;
  // Rows of an opened menu's block at every size: as many as the smallest window (M) holds,
  // so that a long menu splits alike at M, L and XL (the text's rounding let L hold more).
  static constexpr int kMenuRowsPerBlock = 36;
  // Rules that hand one frame back and forth between two parents would never settle.
  static constexpr int kMaxRulePasses = 16;
  // The idle timer leaves the synth's commands to the window's thread while that thread idled
  // the editor this recently.

  struct ControlTableEntry {
    CControlTw* mainControl = nullptr;
    CMenuWithSub* secondControl = nullptr;
    int32_t kind = 0;
  };
  struct VisibilityRule {
    int32_t controllingId = -1;
    int32_t parentId = -1;
    int32_t frames[kRuleFrames];
  };

  explicit SynthEditor_c(Synth* synth);
  ~SynthEditor_c() override;

  // ---- Host side ----
  bool getRect(ERect** rect) override;
  bool open(void* parent) override;
  void close() override;
  void idle() override;
  bool onKeyDown(VstKeyCode& key) override;
  bool onKeyUp(VstKeyCode& key) override;
  bool onWheel(float distance) override;

  // ---- The editor's own operations ----
  virtual void resetControlTable();
  virtual void releaseSharedBitmaps();
  virtual bool openFrame(void* parent);
  virtual void closeFrame(bool destroy);
  virtual void onFramesChanged() {}
  virtual void refreshMatrixRows() {}
  virtual void setControlFont(int id, const CFontRef& font);
  virtual void setControlTextAlign(int id, int align);
  virtual CFontRef fontForSize(int pixels);
  virtual CRect scaledRect(int left, int top, int right, int bottom);
  virtual void showFrameOfList(CViewContainer* parent, const int32_t* list, int position, bool& changed);
  virtual void showFrameIn(int parentId, int frameId);
  virtual void onEditInstrumentChanged(int /*slot*/) {}
  virtual void updateAll();
  virtual void updateControl(int id, bool force);
  virtual CModDepthDisp* addModDepthDisplayAt(CViewContainer* parent, int id, const CRect& windowRect);
  virtual CModDepthDisp* addModDepthDisplay(CViewContainer* parent, int id, const CRect& designRect);
  virtual void removeFrame(int slot);
  virtual void loadBitmaps() {}
  virtual void resize(int width, int height);
  virtual void detachAllFrames();
  virtual void detachSubFrames(int frameId, int frameCount);

  // ---- EditorLink: what the synth asks (any thread) ----
  void markDirty(int id, bool immediate) override;
  void requestFullRedraw() override;
  void setGuiSize(int size) override;
  int getGuiSize() override { return guiSize_.load(); }
  void applyVisibilityRules(int id) override;
  void editInstrumentChanged(int slot) override { onEditInstrumentChanged(slot); }
  void cancelAllTracking() override;
  // The option lists behind the menus may have changed (an effect slot's new type): every
  // menu is rebuilt on the window's thread, at the next idle when asked from another.
  void rebuildMenus() override;
  // The level editors (SynthEditorLevels.cpp).
  int levelBarAt(int entry, int x, int y) override;
  void setEditTool(bool on) override;
  void setEditingCurve(float curve) override;
  void setLevelEditMask(int entry, int tool, uint32_t bits, int period) override;
  void setLevelEditorView(int entry, float zoom, float position) override;
  // Dialogs: the window's handle; message boxes inside the window (on its thread only); the
  // window thread's idle seen within the last half second.
  void* dialogWindow() override;
  bool askInWindow(const plat::MessageBoxRequest& request, int& answer) override;

  // ---- Listener of the controls ----
  void valueChanged(CControl* control) override;
  void onControlMouseDown(CControlTw* control, bool rightButton) override;
  void onControlMouseUp(CControlTw* control) override;
  void onMenuMouseDown(CControl* menu, bool rightButton) override;
  void onControlHover(CControlTw* control, const CPoint& where) override;
  int scalePixels(int pixels) override;
  // The value-entry dialog inside the window; the answer arrives when the user confirms.
  bool askValue(float value, bool semitoneMode, ValueAnswer done) override;
  // Text shown for a value, and the value read back from typed text: false (nothing to set)
  // for text that is no finite number.
  static std::string formatEntryValue(float value, bool semitoneMode);
  static bool parseEntryValue(const std::string& text, bool semitoneMode, float& value);

  // ---- For the page builder ----
  CModulFrameTw* createFrame(int id, int x, int y, const CBitmapRef& bitmap, const char* name);
  void addVisibilityRule(int controllingId, int parentId, const std::vector<int>& frameIds);
  // The shared image of a first-size resource id at the current size.
  CBitmapRef getBitmap(int id);
  // The control becomes the entry's main control, takes the entry's default, shows its value
  // and joins the parent; kind is the entry's ControlKind.
  void bindControl(CControlTw* control, int id, CViewContainer* parent, int kind = 0);
  // Binding i of the control carries ids[i] (at least one binding); the control is the main
  // control of each of them.
  void bindControlMulti(CControlTw* control, const int* ids, int count, CViewContainer* parent);
  // Binding 0 the selection, bindings 1..count the toggles of the choices.
  void bindRadioGroup(CControlTw* control, int selectionId, const int* toggleIds, int count, CViewContainer* parent);
  // Menus are the entry's second control (kind 9).
  void bindMenu(CMenuWithSub* menu, int id, CViewContainer* parent);

  // ---- Control factories: positions in design pixels unless said otherwise; null when the
  // control could not be made (no bitmap, no parent, an empty size). ----
  CVarDisplay* addVarDisplay(CViewContainer* parent, int id, int x, int y, int w, int h, const CColor& colour);
  // Rectangles in window pixels: the whole control, the value text, the plus and minus zones.
  CPlusMinusDisplay* addPlusMinusDisplay(CViewContainer* parent, int id, const CRect& whole, const CRect& text,
                                         const CRect& plus, const CRect& minus, const CColor& colour,
                                         const CBitmapRef& plusBitmap, const CBitmapRef& minusBitmap);
  CLabelTw* addParameterLabel(CViewContainer* parent, int id, int x, int y, int w, int h, const CColor& colour);
  // option: the label's text alignment (0 left, 1 centred, 2 right).
  CLabelTw* addLabel(CViewContainer* parent, int id, int x, int y, int w, int h, const CColor& colour, int option);
  COnOffBar* addOnOffBar(CViewContainer* parent, int id, int y, const CBitmapRef& cell, const CBitmapRef& second);
  // rows < 0: one image per choice of |rows| rows; style: column-major order.
  CRadioButtonTw* addRadioButtons(CViewContainer* parent, int id, int x, int y, int columns, int rows,
                                  const CBitmapRef& bitmap, bool style);
  COnOffButtonTw* addOnOffButton(CViewContainer* parent, int id, int x, int y, const CBitmapRef& bitmap);
  // variant 0 shows the bank's folder name, 1 the preset's name.
  COnOffButtonFile* addFileButton(CViewContainer* parent, int id, int x, const CBitmapRef& bitmap, int variant);
  COnLightTw* addLamp(CViewContainer* parent, int id, int x, int y, const CBitmapRef& bitmap);
  // w and h in window pixels; align 0 left, 1 centred, 2 right; style: the no-frame style;
  // option: the synth hears of each choice (menuChoiceDone).
  CMenuWithSub* addMenu(CViewContainer* parent, int id, int x, int y, int w, int h, const CColor& colour, int align,
                        bool style, int option);
  CMenuECS* addEcsMenu(CViewContainer* parent, int id, int x, int y, const CColor& colour, const CBitmapRef& bitmap);
  CMenuFreq* addFreqMenu(CViewContainer* parent, int id, int x, int y, const CColor& colour, const CBitmapRef& bitmap,
                         int secondId);
  CTouchAreaTw* addTouchArea(CViewContainer* parent, int id, int command, int a, int b, int x, int y, int w, int h,
                             const CBitmapRef& bitmap);
  CTouchOnOff* addTouchOnOff(CViewContainer* parent, int id, int command, int a, int b, int x, int y,
                             const CBitmapRef& bitmap);
  // The test pad's id is always 1503, whatever id says.
  CTriggerPad* addTriggerPad(CViewContainer* parent, int id, const CBitmapRef& bitmap);
  // A table of the list's files in window pixels r; with ratings (the preset tables) the rating
  // column shows. File k of the list is value k of the entry, whatever the entry's minimum.
  CFileTable_c* addFileTableAt(CViewContainer* parent, int id, const CRect& r, FileList_c* list,
                               const CBitmapRef& ratings, bool doubleClick);
  // w and h in window pixels; registryName and initialFile may be null; mode 0 open, 1 save.
  CFileDialog4Tw* addFileDialogButton(CViewContainer* parent, int id, const char* title, const char* filterName,
                                      const ExtensionList& patterns, const char* registryName,
                                      const PathName_c* initialFile, int mode, const CBitmapRef& bitmap, int x, int y,
                                      int w, int h);
  Edit& edit(int id) { return edits_[static_cast<size_t>(clampTable(id))]; }
  const ControlTableEntry& controlEntry(int id) const { return table_[static_cast<size_t>(clampTable(id))]; }
  CModulFrameTw* frameById(int id) const { return id >= 1 && id < kFrameSlots ? frames_[static_cast<size_t>(id)] : nullptr; }
  CModulFrameTw* mainEditFrame() const { return mainFrame_; }
  bool isWindowOpen() const { return open_.load(); }
  int ruleCount() const { return ruleCount_; }
  int pendingMarks() const { return dirtyCount_.load(); }
  bool fullRedrawPending() const { return fullRedraw_.load(); }
  int windowWidth() const { return width_; }
  int windowHeight() const { return height_; }
  Synth* getSynth() const { return synth_; }
  const CColor& getTextColor() const { return textColor_; }
  void setTextColor(const CColor& c) { textColor_ = c; }

 protected:
  // Fills the main edit frame with pages, controls and rules (the page builder's part).
  virtual void buildPage() {}
  // The platform window for the host's parent (tests put an offscreen one in its place).
  virtual std::unique_ptr<PlatformWindow> makeWindow(void* parent, int width, int height);
  bool onGuiThread() const;

 private:
  // The constructor's and destructor's work: what the editor registers with its synth and
  // the shared bitmap cache, and its undoing.
  void construct();
  void release();
  static int clampTable(int id) { return id < 0 ? 0 : (id >= kTableSize ? kTableSize - 1 : id); }
  static int clampEntry(int id) { return id < 0 ? 0 : (id >= kEntriesInUse ? kEntriesInUse - 1 : id); }
  // The size the synth's "GUI Resolution" asks for (the current one without a synth).
  int wantedGuiSize() const;
  // Takes the background of a size; false when its image is missing.
  bool adoptSize(int size);
  // The window shows the images of the current size from now on: this editor counts as that
  // size's user in the shared cache, and no longer as the user of the size it showed before.
  // A closed window still counts (its next open finds its images), until the editor goes.
  void showImagesOfCurrentSize();
  void runRulePasses();
  int rulePosition(int id);
  void sendControlValue(CControlTw* control);
  void runPendingRequests();
  void redrawMarked();
  // The level editor bound to the entry, on the window's thread.
  CSliderN5* levelEditor(int entry) const;

  Synth* synth_;
  void* parentWindow_ = nullptr;
  CBitmapRef background_;
  CModulFrameTw* mainFrame_ = nullptr;
  CColor textColor_ = kWhiteCColor;
  int width_ = 0;
  int height_ = 0;
  std::atomic<bool> open_{false};
  bool updatesEnabled_ = false;
  std::vector<Edit> edits_;
  std::vector<ControlTableEntry> table_;
  std::vector<int32_t> guiToHost_;
  std::vector<VisibilityRule> rules_;
  int ruleCount_ = 0;
  std::atomic<int> guiSize_{0};
  std::vector<CModulFrameTw*> frames_;
  std::atomic<bool> updating_{false};
  // The dirty marks: one bit per entry, the number of entries marked, and the full redraw.
  std::array<std::atomic<uint64_t>, (kEntriesInUse + 63) / 64> dirtyBits_{};
  std::atomic<int> dirtyCount_{0};
  std::atomic<bool> fullRedraw_{false};
  // Requests of other threads, carried out by the next idle.
  std::atomic<int> pendingGuiSize_{-1};
  std::atomic<bool> pendingRules_{false};
  std::atomic<bool> pendingCancel_{false};
  std::atomic<bool> pendingMenuRebuild_{false};
  std::atomic<std::thread::id> guiThread_{};
  std::array<CFontRef, kFonts> fonts_;
  CRect sharedRect_;
  bool countedInCache_ = false;
  int shownSize_ = -1;  // the size whose images this editor uses (-1: never shown)
};
