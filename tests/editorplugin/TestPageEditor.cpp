/*
 * Builds a one-page editor out of real controls so that tests can drive it. buildPage fills the
 * main frame with two knobs and a panel, then either stops or goes on to the menu, save button,
 * preset table and pad, depending on a flag set at construction. makeWindow picks a BufferedWindow
 * or the base class's window, and onKeyDown turns three letters into resolution changes.
 */
#include "TestPageEditor.h"

#include "editor/ArtCatalog.h"
#include "editor/CFileDialog4Tw.h"
#include "editor/CFileTable_c.h"
#include "editor/CLabelTw.h"
#include "editor/CMIKnob.h"
#include "editor/CTriggerPad.h"
#include "editor/CModulFrameTw.h"
#include "instrument/GuiTags.h"
#include "platform/gui/BufferedWindow.h"
#include "shell/Synth.h"

namespace testpage {

// Null when the entry holds no control or one that is not a CMIKnob, so callers have to check.
CMIKnob* TestPageEditor::pageKnob() const { return dynamic_cast<CMIKnob*>(controlEntry(kPageEntry).mainControl); }

void TestPageEditor::buildPage() {
  // Counted before the early return, so a call that finds no main frame or strip still adds one.
  ++builds;
  CModulFrameTw* main = mainEditFrame();
  CBitmapRef strip = getBitmap(kStripId);
  if (!main || !strip) return;
  // The strip stacks 101 frames vertically: with 58-pixel frames, 5858 / 101 gives 58. Both knobs
  // take their height from this.
  const int frameHeight = strip->getHeight() / 101;
  Edit& volume = edit(kVolumeEntry);
  volume.bind(getSynth(), kVolumeEntry);
  auto* knob = new CMIKnob(CRect::ofSize(scalePixels(kVolumeX), scalePixels(kVolumeY), strip->getWidth(), frameHeight),
                           &volume, kVolumeEntry, strip, 101);
  volume.attachKnob(main, knob);
  volume.createLabel(main, scalePixels(kVolumeX + 29), scalePixels(kVolumeY + 70), scalePixels(80), scalePixels(16),
                     getTextColor());
  if (CLabelTw* label = volume.getLabel()) label->setFont(fontForSize(scalePixels(16)));

  auto* page = new CMIKnob(CRect::ofSize(scalePixels(kPageX), scalePixels(kPageY), strip->getWidth(), frameHeight), this,
                           kPageEntry, strip, 101);
  bindControl(page, kPageEntry, main, 0);

  CModulFrameTw* panel = createFrame(1, kPanelX, kPanelY, getBitmap(kPanelId), "Panel");
  // Frames 2 and 3 share one position, so the rule on the page entry has to keep them from showing
  // together.
  createFrame(2, kInnerX, kInnerY, getBitmap(kPage0PanelId), "Page 0");
  createFrame(3, kInnerX, kInnerY, getBitmap(kOtherPagePanelId), "Other pages");
  if (panel) panel->showIn(main);
  addVisibilityRule(kPageEntry, 1, {2, 3});
  if (!controls) return;

  addMenu(main, kMenuEntry, kMenuX, kMenuY, scalePixels(kMenuW), scalePixels(kMenuH), getTextColor(), 0, false, 0);
  if (CBitmapRef save = getBitmap(kSaveBitmap))
    addFileDialogButton(main, kSaveEntry, "Save Preset", "Preset Files", ExtensionList("*.fxp"), nullptr, nullptr, 1,
                        save, kSaveX, kSaveY, save->getWidth(), save->getHeight() / 2);
  const CRect tableRect(scalePixels(kTableX), scalePixels(kTableY), scalePixels(kTableX + kTableW),
                        scalePixels(kTableY + kTableH));
  addFileTableAt(main, kTableEntry, tableRect, getSynth()->presetList(0), getBitmap(181), true);
  addTriggerPad(main, tags::kInstrumentRow, getBitmap(kPadBitmap));
}

std::unique_ptr<PlatformWindow> TestPageEditor::makeWindow(void* parent, int width, int height) {
  if (offscreen) return std::make_unique<BufferedWindow>(width, height);
  return SynthEditor_c::makeWindow(parent, width, height);
}

bool TestPageEditor::onKeyDown(VstKeyCode& key) {
  const int size = key.character == 'm' ? 0 : key.character == 'l' ? 1 : key.character == 'x' ? 2 : -1;
  if (size < 0 || !getSynth()) return SynthEditor_c::onKeyDown(key);
  Synth::HostCallScope gui(*getSynth());
  // The index is scaled to the host's 0 to 1 range: m sends 0, l sends 0.5 and x sends 1.
  getSynth()->setParameterAutomated(kResolutionEntry, static_cast<float>(size) / 2.0f);
  return true;
}

}  // namespace testpage
