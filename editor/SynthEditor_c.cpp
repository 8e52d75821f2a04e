/*
 * Runs the window side of the editor: it builds and tears down the frame tree inside the host's
 * window, swaps sub-frames according to parameter values, and carries values between the controls
 * and the synth. Synth changes come in through markDirty, which sets bits that idle collects in
 * redrawMarked and turns into updateControl calls. User changes go out through valueChanged and
 * sendControlValue. Requests made on other threads wait in atomic flags until idle runs them on
 * the window's thread. The flag open_ gates most of this: openFrame sets it once the page exists,
 * and closeFrame clears it before taking anything apart.
 */
#include "editor/SynthEditor_c.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/ArtCatalog.h"
#include "editor/CMIKnob.h"
#include "editor/CMenuBase.h"
#include "editor/CModDepthDisp.h"
#include "editor/CModulFrameTw.h"
#include "editor/SharedBitmapCache.h"
#include "framework/CommandCodes.h"
#include "platform/gui/CFrame.h"
#include "platform/os/Clock.h"
#include "platform/os/Sleep.h"
#include "shell/HostKind.h"
#include "shell/SysGlo_c.h"
#include "shell/Synth.h"

namespace {

// NaN is the one value unequal to itself. std::clamp would hand it through, since its comparisons
// with NaN are false, so it is turned into 0 here.
float unit(float v) { return v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f); }


}  // namespace

SynthEditor_c::SynthEditor_c(Synth* synth)
    : AEffGUIEditor(synth),
      synth_(synth),
      edits_(kTableSize),
      table_(kTableSize),
      guiToHost_(kTableSize),
      rules_(kRules),
      frames_(kFrameSlots, nullptr) {
  // A construction that runs out of memory undoes what it registered, as the destructor
  // would (which does not run for it), before the failure goes on to the creator.
  try {
    construct();
  } catch (...) {
    release();
    throw;
  }
}

void SynthEditor_c::construct() {
  if (synth_) synth_->setEditorLink(this);
  for (Edit& e : edits_) e.bind(synth_, -1);
  for (VisibilityRule& r : rules_) {
    r.controllingId = -1;
    std::fill(std::begin(r.frames), std::end(r.frames), -1);
  }
  if (SharedBitmapCache::addEditor()) SharedBitmapCache::releaseAll();
  // From here on release has an editor count to give back; a failure before this line must leave
  // the cache's count alone.
  countedInCache_ = true;
  background_ = getBitmap(1);
  if (!background_) return;  // no images: the editor has no size and never opens
  // ERect lists top, left, bottom, right, so the height comes before the width.
  rect = ERect{0, 0, static_cast<VstInt16>(background_->getHeight()), static_cast<VstInt16>(background_->getWidth())};
  width_ = background_->getWidth();
  height_ = background_->getHeight();
  updatesEnabled_ = true;
  textColor_ = kWhiteCColor;
  // Slot i holds the font of size i; slots 0 to 3 are made at 4, the smallest size fontForSize
  // picks.
  for (int i = 0; i < kFonts; ++i) fonts_[static_cast<size_t>(i)] = makeFont("Arial", std::max(i, 4));
  resetControlTable();
}

SynthEditor_c::~SynthEditor_c() { release(); }

// Serves both the destructor and a failed constructor, so each step first checks whether there is
// something to undo. The synth's link is cleared only while it still names this editor. When
// called from the destructor, closeFrame resolves to this class's version, so overrides in a
// derived class do not run.
void SynthEditor_c::release() {
  open_.store(false);
  if (frame) closeFrame(true);
  if (synth_ && synth_->getEditorLink() == this) synth_->setEditorLink(nullptr);
  background_.reset();
  if (shownSize_ >= 0) SharedBitmapCache::removeSizeUser(shownSize_);
  if (countedInCache_ && SharedBitmapCache::removeEditor()) releaseSharedBitmaps();
  countedInCache_ = false;
}

// ---- Tables ---------------------------------------------------------------------------------

void SynthEditor_c::resetControlTable() {
  // With open_ cleared first, later markDirty calls return early instead of setting bits in the
  // words being zeroed below.
  open_.store(false);
  updating_.store(false);
  fullRedraw_.store(false);
  for (auto& w : dirtyBits_) w.store(0);
  dirtyCount_.store(0);
  ruleCount_ = 0;
  for (ControlTableEntry& e : table_) e = ControlTableEntry{};
  // Tag i starts out as host parameter i. Values sent to the synth go through this table, while
  // updateControl reads them back by the tag itself.
  for (int i = 0; i < kTableSize; ++i) guiToHost_[static_cast<size_t>(i)] = i;
  for (int i = 0; i < kEntriesInUse; ++i) edits_[static_cast<size_t>(i)].forgetViews();
  std::fill(frames_.begin(), frames_.end(), nullptr);
}

void SynthEditor_c::releaseSharedBitmaps() { SharedBitmapCache::releaseAll(); }

CBitmapRef SynthEditor_c::getBitmap(int id) {
  const int size = std::clamp(guiSize_.load(), 0, 2);
  // Each size has its own range of resource ids: id 1 at size 2 is 1 + 2 * kGuiSizeIdOffset. A
  // number past the cache's slots gives null, which construct and adoptSize treat as a missing
  // image.
  const int resource = id + kGuiSizeIdOffset * size;
  return resource < SharedBitmapCache::kSlots ? SharedBitmapCache::get(resource) : nullptr;
}

CFontRef SynthEditor_c::fontForSize(int pixels) {
  // The font is 80% of the box height, cut to a whole number and held to 4..48, which also keeps
  // the index inside fonts_. A height of 15 gives 12, 4 gives 3 and so 4, and 100 gives 48.
  int i = static_cast<int>(static_cast<float>(pixels) * 0.8f);
  i = i <= 3 ? 4 : (i > 48 ? 48 : i);
  return fonts_[static_cast<size_t>(i)] ? fonts_[static_cast<size_t>(i)] : normalFont();
}

int SynthEditor_c::scalePixels(int pixels) { return scaleDesign(pixels, guiSize_.load()); }

CRect SynthEditor_c::scaledRect(int l, int t, int r, int b) {
  l = scalePixels(l);
  t = scalePixels(t);
  r = scalePixels(r);
  b = scalePixels(b);
  // Ordering the edges after scaling means that corners given the wrong way round still make a
  // rectangle with left <= right and top <= bottom.
  sharedRect_ = CRect(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
  return sharedRect_;
}

// The window's thread is the one that last called open. Before the first open the stored id names
// no thread, so this is false for every caller.
bool SynthEditor_c::onGuiThread() const { return std::this_thread::get_id() == guiThread_.load(); }

int SynthEditor_c::wantedGuiSize() const {
  if (!synth_ || !synth_->isOpened()) return guiSize_.load();
  return std::clamp(synth_->systemSetting(SysGlo_c::GuiResolution, guiSize_.load()), 0, 2);
}

void SynthEditor_c::showImagesOfCurrentSize() {
  const int size = std::clamp(guiSize_.load(), 0, 2);
  if (size == shownSize_) return;
  // An unchanged size has returned above, so an editor reopened at the same size is not counted
  // twice as its user.
  SharedBitmapCache::addSizeUser(size);
  if (shownSize_ >= 0) SharedBitmapCache::removeSizeUser(shownSize_);
  shownSize_ = size;
}

bool SynthEditor_c::adoptSize(int size) {
  // Stored before getBitmap, which reads guiSize_ to choose the image. If that image is missing,
  // background_ stays null and openFrame refuses to open.
  guiSize_.store(std::clamp(size, 0, 2));
  background_ = getBitmap(1);
  if (!background_) return false;
  width_ = background_->getWidth();
  height_ = background_->getHeight();
  rect.right = static_cast<VstInt16>(rect.left + width_);
  rect.bottom = static_cast<VstInt16>(rect.top + height_);
  return true;
}

// ---- Host side ------------------------------------------------------------------------------

bool SynthEditor_c::getRect(ERect** out) {
  if (!out) return false;
  // While the window is closed the rectangle follows the size setting, so a host that sizes
  // its window before opening gets the size the window will have.
  if (!frame && background_ && wantedGuiSize() != guiSize_.load()) adoptSize(wantedGuiSize());
  *out = &rect;
  return true;
}

bool SynthEditor_c::open(void* parent) {
  // Recorded before anything else: the rule passes that updateAll runs during openFrame are
  // skipped unless onGuiThread already recognises this thread.
  guiThread_.store(std::this_thread::get_id());
  // A second open without a close: the stale window goes first.
  if (frame) closeFrame(true);
  if (background_ && wantedGuiSize() != guiSize_.load()) adoptSize(wantedGuiSize());
  AEffGUIEditor::open(parent);
  const bool ok = openFrame(parent);
  if (!ok) systemWindow = nullptr;
  return ok;
}

void SynthEditor_c::close() {
  if (frame) closeFrame(true);
  systemWindow = nullptr;
  parentWindow_ = nullptr;
}

std::unique_ptr<PlatformWindow> SynthEditor_c::makeWindow(void* parent, int width, int height) {
  return createChildWindow(parent, width, height);
}

bool SynthEditor_c::openFrame(void* parent) {
  // There are two ways in. With a parent, a new CFrame and platform window are made; with null, as
  // setGuiSize calls it, the frame that closeFrame(false) kept is filled again.
  if (!synth_ || !background_) return false;
  Synth::HostCallScope gui(*synth_);
  if (parent) {
    parentWindow_ = parent;
    if (frame) frame->forget();
    frame = new CFrame(CRect(0, 0, width_, height_), this);
    frame->setPlatformWindow(makeWindow(parent, width_, height_));
    if (!frame->getPlatformWindow()) {
      // Without a platform window the new frame is given back at once. The null pointer then makes
      // idle, the key handlers and the dialogs return early.
      frame->forget();
      frame = nullptr;
      return false;
    }
  } else if (!frame) {
    return false;
  }
  // What the window's input leads to asks inside the window, and the synth says in its name
  // bar what could not be asked.
  frame->setDialogOwner(synth_);
  // Before anything is drawn at this size: the editor becomes its images' user, and the size
  // it leaves lets its images go unless another editor shows it.
  showImagesOfCurrentSize();
  mainFrame_ = new CModulFrameTw(0, 0, width_, height_, background_, "MainEditFrame");
  mainFrame_->remember();  // the editor's own reference; the window frame holds the other
  frame->addView(mainFrame_);
  frames_[kFramesInUse - 1] = mainFrame_;  // the last frame id names it in the rules
  buildPage();
  // Set only after the page is built, so marks and rule passes asked for meanwhile return early
  // instead of working on half-filled tables. The updateAll that follows fetches the current
  // values, so a change whose mark was refused still shows.
  open_.store(true);
  updateAll();
  frame->setDirty();
  return true;
}

void SynthEditor_c::closeFrame(bool destroy) {
  if (!frame) return;
  // New marks and idles stop here. A redraw already running then gets up to five waits of 50 ms,
  // 250 ms in all, before the teardown goes on.
  open_.store(false);
  if (synth_) synth_->forgetEditorIdle();
  for (int i = 0; i < 5 && updating_.load(); ++i) plat::sleepMs(50);
  // Frames sit inside one another, so they are first taken apart; removeFrame can then empty each
  // one and give back the table's reference. The main frame is left out of that loop because its
  // slot in frames_ holds no reference of its own.
  detachAllFrames();
  for (int i = 1; i < kFrameSlots; ++i)
    if (frames_[static_cast<size_t>(i)] != mainFrame_) removeFrame(i);
  if (mainFrame_) {
    mainFrame_->removeAll(true);
    frame->removeView(mainFrame_, true);
    // Two references end here: removeView gives back the window frame's, and this call the
    // editor's own, taken in openFrame.
    mainFrame_->forget();
    mainFrame_ = nullptr;
  }
  if (destroy) {
    frame->forget();
    frame = nullptr;
  } else {
    // The CFrame and its platform window stay alive for openFrame(nullptr), which fills them again
    // at the new size.
    frame->removeAll(true);
  }
  for (VisibilityRule& r : rules_) {
    // The id must go back to -1, because addVisibilityRule leaves a record with any other id
    // untouched and the next page would lose its rules.
    r.controllingId = -1;
    std::fill(std::begin(r.frames), std::end(r.frames), -1);
  }
  resetControlTable();
}

void SynthEditor_c::idle() {
  if (!synth_ || !open_.load() || !frame) return;
  synth_->noteEditorIdle();
  Synth::HostCallScope gui(*synth_);
  synth_->runIdle();
  runPendingRequests();
  // A size change or a command run just above may have closed the window, so both conditions are
  // tested again before drawing.
  if (!open_.load() || !frame) return;
  redrawMarked();
  frame->idle();
}

void SynthEditor_c::runPendingRequests() {
  // exchange takes the request and clears it in one step, so one made a moment later waits for the
  // next run; -1 means none. The size goes first because it rebuilds the window, and the rules and
  // menus below then act on the new one.
  const int size = pendingGuiSize_.exchange(-1);
  if (size >= 0) setGuiSize(size);
  if (pendingRules_.exchange(false)) applyVisibilityRules(-1);
  if (pendingCancel_.exchange(false)) cancelAllTracking();
  const bool all = pendingMenuRebuild_.exchange(false);
  for (int i = 0; i < kEntriesInUse; ++i) {
    CMenuWithSub* m = table_[static_cast<size_t>(i)].secondControl;
    if (!m) continue;
    if (all) m->rebuildEntries();
    if (m->runPendingRebuild()) m->invalid();
  }
}

void SynthEditor_c::rebuildMenus() {
  if (!open_.load()) return;
  pendingMenuRebuild_.store(true);
  // On the window's thread the rebuild happens at once, together with any other request that was
  // waiting.
  if (onGuiThread()) runPendingRequests();
}

void SynthEditor_c::redrawMarked() {
  if (!updatesEnabled_) return;
  const bool full = fullRedraw_.exchange(false);
  // Take every mark at once: a mark made meanwhile stays for the next idle.
  std::array<uint64_t, (kEntriesInUse + 63) / 64> taken{};
  int n = 0;
  for (size_t w = 0; w < dirtyBits_.size(); ++w) {
    taken[w] = dirtyBits_[w].exchange(0);
    n += std::popcount(taken[w]);
  }
  // Only the marks taken are subtracted. Storing 0 would also forget marks that other threads made
  // since the exchange, whose bits are still set.
  if (n) dirtyCount_.fetch_sub(n);
  if (!full && n == 0) return;
  updating_.store(true);
  if (full) {
    updateAll();
    if (mainFrame_) mainFrame_->setDirty();
  } else {
    // Words are visited from the highest down, and within a word the lowest set bit comes first:
    // bit 5 of word 2 is entry 133. The step bits &= bits - 1 clears the bit just handled.
    for (size_t w = taken.size(); w-- > 0;)
      for (uint64_t bits = taken[w]; bits; bits &= bits - 1) {
        updateControl(static_cast<int>(w * 64 + static_cast<size_t>(std::countr_zero(bits))), true);
        if (!open_.load()) break;  // a rule pass that rebuilt the window ends the list
      }
  }
  updating_.store(false);
}

bool SynthEditor_c::onKeyDown(VstKeyCode& key) {
  if (!synth_) return false;
  Synth::HostCallScope gui(*synth_);
  // The virtual key fills the low byte and the modifiers the next one: virt 0x0D with modifier
  // 0x02 gives 0x020D. The synth is offered the key first, and the window sees it only if the
  // synth did not take it.
  const int b = (key.virt & 0xff) | ((key.modifier & 0xff) << 8);
  if (synth_->handleCommand(cmd::kKeyDown, key.character, b, nullptr)) return true;
  return frame && frame->platformKeyDown(key);
}

bool SynthEditor_c::onKeyUp(VstKeyCode& key) {
  if (!synth_) return false;
  Synth::HostCallScope gui(*synth_);
  const int b = (key.virt & 0xff) | ((key.modifier & 0xff) << 8);
  if (synth_->handleCommand(cmd::kKeyUp, key.character, b, nullptr)) return true;
  return frame && frame->platformKeyUp(key);
}

bool SynthEditor_c::onWheel(float) { return false; }

// ---- Frames and rules -----------------------------------------------------------------------

CModulFrameTw* SynthEditor_c::createFrame(int id, int x, int y, const CBitmapRef& bitmap, const char* name) {
  // An id already in use gives null, since overwriting the slot would lose the table's reference
  // to the older frame. Only the position is scaled below; the size is the bitmap's own.
  if (id < 1 || id >= kFrameSlots || x < 0 || !bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0 ||
      frames_[static_cast<size_t>(id)])
    return nullptr;
  auto* f = new CModulFrameTw(scalePixels(x), scalePixels(y), bitmap->getWidth(), bitmap->getHeight(), bitmap, name);
  frames_[static_cast<size_t>(id)] = f;  // the table's reference
  return f;
}

void SynthEditor_c::addVisibilityRule(int controllingId, int parentId, const std::vector<int>& frameIds) {
  if (ruleCount_ >= kRules) return;
  VisibilityRule& r = rules_[static_cast<size_t>(ruleCount_++)];
  if (r.controllingId != -1) return;  // a record in use stays as it is
  r.controllingId = controllingId;
  r.parentId = parentId;
  std::fill(std::begin(r.frames), std::end(r.frames), -1);
  // A longer list is cut to kRuleArguments, 14 of the record's 22 places, so the places after it
  // stay -1 and showFrameOfList finds the end of the list.
  const size_t n = std::min<size_t>(frameIds.size(), kRuleArguments);
  for (size_t i = 0; i < n; ++i) r.frames[i] = frameIds[i];
}

void SynthEditor_c::showFrameIn(int parentId, int frameId) {
  CModulFrameTw* parent = frameById(parentId);
  CModulFrameTw* f = frameById(frameId);
  if (!parent || !f) return;
  if (parent->isChild(f)) parent->removeView(f, true);
  if (parent->isAttached()) {
    f->showIn(parent);  // also takes it out of any other parent
  }
}

void SynthEditor_c::showFrameOfList(CViewContainer* parent, const int32_t* list, int position, bool& changed) {
  if (!parent || !list || list[0] < 0) return;
  int n = 0;
  while (n < kRuleFrames && list[n] >= 0) ++n;
  // A position outside the list is held to its ends: with frames {12, 13, -1}, n is 2 and position
  // 5 picks frame 13. The test of list[0] above guarantees that n is at least 1.
  position = std::clamp(position, 0, n - 1);
  CModulFrameTw* target = frameById(list[position]);
  // Leaves changed alone when the right frame already shows; that is how runRulePasses learns that
  // the rules have settled.
  if (target && parent->isChild(target)) return;
  // Takes out the frame of this list that shows now. This happens even when the target id has no
  // frame, in which case the parent ends up showing none of the list.
  for (int i = 0; i < n; ++i) {
    CModulFrameTw* f = frameById(list[i]);
    if (f && parent->isChild(f)) {
      parent->removeView(f, true);
      changed = true;
      break;
    }
  }
  if (target && parent->isAttached()) {
    target->showIn(parent);
    target->setDirty();
    changed = true;
  }
}

int SynthEditor_c::rulePosition(int id) {
  const Parameter_c* p = synth_ ? synth_->getMappedParameter(id) : nullptr;
  if (!p) return 0;
  // Positions count from the parameter's minimum: with a minimum of 1, the value 3 is position 2.
  return p->value - (p->desc ? p->desc->min : 0);
}

void SynthEditor_c::runRulePasses() {
  // Frames are shown only in attached parents, so showing one can give effect to rules for frames
  // inside it. The passes repeat until one changes nothing, or until the limit is reached.
  for (int pass = 0; pass < kMaxRulePasses; ++pass) {
    bool changed = false;
    for (int i = 0; i < ruleCount_; ++i) {
      const VisibilityRule& r = rules_[static_cast<size_t>(i)];
      if (r.controllingId <= 0) continue;
      showFrameOfList(frameById(r.parentId), r.frames, rulePosition(r.controllingId), changed);
    }
    if (!changed) return;
    onFramesChanged();
    if (synth_->getHostKind() == HostFruity) fullRedraw_.store(true);
  }
}

void SynthEditor_c::applyVisibilityRules(int id) {
  if (!synth_ || !open_.load()) return;
  if (!onGuiThread()) {
    pendingRules_.store(true);
    return;
  }
  if (id != -1) {
    bool any = false;
    // redrawMarked comes through here for each marked entry, so an id that controls no rule
    // returns before the cost of a full pass.
    for (int i = 0; i < ruleCount_ && !any; ++i) any = rules_[static_cast<size_t>(i)].controllingId == id;
    if (!any) return;
  }
  runRulePasses();
}

void SynthEditor_c::removeFrame(int slot) {
  CModulFrameTw* f = frameById(slot);
  if (!f) return;
  f->removeAll(true);
  if (CViewContainer* p = f->getParentView()) p->removeView(f, true);
  // The slot is emptied before the reference is given back, so frameById cannot return a frame
  // that may be gone.
  frames_[static_cast<size_t>(slot)] = nullptr;
  f->forget();
}

void SynthEditor_c::detachSubFrames(int frameId, int frameCount) {
  CModulFrameTw* j = frameById(frameId);
  if (!j) return;
  frameCount = std::min(frameCount, kFrameSlots);
  for (int k = 1; k < frameCount; ++k) {
    CModulFrameTw* f = frameById(k);
    if (!f || !j->isChild(f)) continue;
    // Works depth first: the children of f leave it before f leaves its own parent.
    detachSubFrames(k, frameCount);
    j->removeView(f, true);
  }
}

void SynthEditor_c::detachAllFrames() {
  for (int i = 1; i < kFramesInUse; ++i) {
    CModulFrameTw* fi = frameById(i);
    if (!fi) continue;
    for (int j = 1; j < kFramesInUse; ++j) {
      CModulFrameTw* fj = frameById(j);
      if (!fj || !fi->isChild(fj)) continue;
      detachSubFrames(j, kFramesInUse);
      fi->removeView(fj, true);
    }
  }
  for (int i = 1; mainFrame_ && i < kFramesInUse; ++i)
    if (CModulFrameTw* f = frameById(i); f && mainFrame_->isChild(f)) mainFrame_->removeView(f, true);
}

// ---- Marks and updates ----------------------------------------------------------------------

void SynthEditor_c::markDirty(int id, bool immediate) {
  if (id < 0 || !open_.load()) return;
  id = clampEntry(id);
  // Entry 130 is bit 2 of word 2.
  const uint64_t bit = uint64_t{1} << (id % 64);
  // fetch_or returns the old word, so only the first mark of an entry raises the count. Once 64
  // entries are marked, the next new one asks for a full redraw. An immediate update leaves the
  // bit set, so the entry is refreshed again at the next idle.
  if ((dirtyBits_[static_cast<size_t>(id / 64)].fetch_or(bit) & bit) == 0 &&
      dirtyCount_.fetch_add(1) >= kDirtyCapacity)
    fullRedraw_.store(true);
  // Only the window's own thread draws; every other thread leaves the mark for the idle.
  if (immediate && onGuiThread()) updateControl(id, false);
}

void SynthEditor_c::requestFullRedraw() {
  if (open_.load()) fullRedraw_.store(true);
}

void SynthEditor_c::updateControl(int id, bool force) {
  if (!synth_) return;
  id = clampEntry(id);
  // bindControl and updateAll pass false: the first runs while the page is still being built, and
  // the second runs the rules once after its whole loop.
  if (force) applyVisibilityRules(id);
  Edit& e = edits_[static_cast<size_t>(id)];
  // An Edit with an index of its own takes over the entry, and the controls in the table are then
  // not touched.
  if (e.getIndex() >= 0) {
    e.refresh(synth_->getMappedValue(e.getIndex()));
    return;
  }
  const ControlTableEntry& entry = table_[static_cast<size_t>(id)];
  if (!entry.mainControl && !entry.secondControl) return;
  std::string text = "-";
  synth_->getMappedDisplay(id, text);
  const float value = unit(synth_->getMappedValue(id));
  if (entry.secondControl && entry.kind == kMenuKind) entry.secondControl->setValueNormalized(value);
  CControlTw* c = entry.mainControl;
  if (!c) return;
  c->setDisplayText(id, text);
  c->setValueForTag(id, value);
  // Only an update of the first tag refreshes the other bindings too; an update of another tag
  // sets that one value. This is why updateAll can skip the entries of the later tags.
  if (c->getKind() == CControlTw::kKindMulti && c->getBindingTag(0) == id) {
    for (int i = 1; i < c->getBindingCount(); ++i) {
      const int t = clampTable(c->getBindingTag(i));
      c->setValueForTag(t, unit(synth_->getMappedValue(t)));
    }
  }
}

void SynthEditor_c::updateAll() {
  for (int i = 0; i < kEntriesInUse; ++i) {
    const CControlTw* c = table_[static_cast<size_t>(i)].mainControl;
    // A control of several bindings is updated once, through its first tag.
    if (c && c->getKind() == CControlTw::kKindMulti && c->getBindingTag(0) != i) continue;
    updateControl(i, false);
  }
  if (open_.load() && onGuiThread()) runRulePasses();
  refreshMatrixRows();
}

void SynthEditor_c::cancelAllTracking() {
  if (!open_.load()) return;
  if (!onGuiThread()) {
    pendingCancel_.store(true);
    return;
  }
  for (int i = 0; i < kTableSize; ++i) {
    if (CMIKnob* k = edits_[static_cast<size_t>(i)].getKnob(); k && edits_[static_cast<size_t>(i)].getIndex() >= 0)
      static_cast<CControlTw*>(k)->cancelTracking();
    if (CControlTw* c = table_[static_cast<size_t>(i)].mainControl) c->cancelTracking();
  }
}

void SynthEditor_c::setControlFont(int id, const CFontRef& font) {
  const ControlTableEntry& e = table_[static_cast<size_t>(clampTable(id))];
  if (e.kind == kMenuKind && e.secondControl) e.secondControl->setFont(font ? font : normalFont());
  else if ((e.kind == 11 || e.kind == 12 || e.kind == 13) && e.mainControl) e.mainControl->setFont(font);
}

void SynthEditor_c::setControlTextAlign(int id, int align) {
  const ControlTableEntry& e = table_[static_cast<size_t>(clampTable(id))];
  if (e.kind == kMenuKind && e.secondControl) e.secondControl->setTextAlign(align);
  else if ((e.kind == 11 || e.kind == 12 || e.kind == 13) && e.mainControl) e.mainControl->setTextAlign(align);
}

// ---- Sizes ----------------------------------------------------------------------------------

void SynthEditor_c::setGuiSize(int size) {
  if (!synth_ || !open_.load()) return;
  if (!onGuiThread()) {
    pendingGuiSize_.store(size);
    return;
  }
  updatesEnabled_ = false;
  // The order matters: the old views go while the CFrame stays, adoptSize then takes the new
  // measures, and the window is resized before openFrame(nullptr) fills it.
  closeFrame(false);
  if (!adoptSize(size)) return;
  resize(width_, height_);
  loadBitmaps();
  openFrame(nullptr);
  updatesEnabled_ = true;
  if (frame) frame->setDirty();
}

void SynthEditor_c::resize(int width, int height) {
  width_ = width;
  height_ = height;
  sizeWindow(width, height);  // the host's window, the frame and the rectangle
  rect = ERect{0, 0, static_cast<VstInt16>(height), static_cast<VstInt16>(width)};
}

// ---- Controls -------------------------------------------------------------------------------

void SynthEditor_c::bindControl(CControlTw* control, int id, CViewContainer* parent, int kind) {
  if (!synth_ || !control || !parent) return;
  id = clampEntry(id);
  ControlTableEntry& e = table_[static_cast<size_t>(id)];
  e.mainControl = control;
  e.kind = kind;
  const Parameter_c* p = synth_->getMappedParameter(id);
  control->setBindingDefault(p ? p->defaultNormalized() : 0.0f, 0);
  // Needs the table entry filled in above, because updateControl finds the control through it.
  // Running it before addView lets the control join its parent with its value already set.
  updateControl(id, false);
  parent->addView(control);
}

CModDepthDisp* SynthEditor_c::addModDepthDisplayAt(CViewContainer* parent, int id, const CRect& r) {
  if (!parent || r.isEmpty()) return nullptr;
  auto* d = new CModDepthDisp(r, this, id, synth_);
  d->setFont(fontForSize(r.height()));
  d->setTextColor(textColor_);
  d->setTextAlign(1);
  bindControl(d, id, parent, CControlTw::kKindModDepth);
  return d;
}

CModDepthDisp* SynthEditor_c::addModDepthDisplay(CViewContainer* parent, int id, const CRect& design) {
  return addModDepthDisplayAt(parent, id, scaledRect(design.left, design.top, design.right, design.bottom));
}

// ---- Listener -------------------------------------------------------------------------------

void SynthEditor_c::valueChanged(CControl* control) {
  if (!synth_ || !control) return;
  Synth::HostCallScope gui(*synth_);
  if (auto* menu = dynamic_cast<CMenuWithSub*>(control)) {
    const int host = guiToHost_[static_cast<size_t>(clampEntry(menu->getTag()))];
    synth_->setParameterAutomated(host, unit(menu->takeChoice()));
    if (menu->wantsChoiceDone()) synth_->menuChoiceDone(host, 0);
    menu->invalid();
    return;
  }
  auto* c = dynamic_cast<CControlTw*>(control);
  if (!c || c->getKind() == kMenuKind) return;
  sendControlValue(c);
  c->setDirty();
}

void SynthEditor_c::sendControlValue(CControlTw* c) {
  Synth::HostCallScope gui(*synth_);
  const int host = guiToHost_[static_cast<size_t>(clampEntry(c->getTag()))];
  // A step click is sent as a change of +1 or -1 to the parameter's modulation, not as a value.
  if (c->isStepUp()) {
    synth_->addModulationToParameter(host, 1);
  } else if (c->isStepDown()) {
    synth_->addModulationToParameter(host, -1);
  } else if (c->isCustomMouse()) {
    synth_->setMappedText(host, c->getText());
  } else {
    int tag = 0;
    float v = 0.0f;
    // A control with several bindings can have more than one change waiting. Each is taken in turn
    // and sent under its own tag until none is left.
    while (c->takeChangedValue(tag, v))
      synth_->setParameterAutomated(guiToHost_[static_cast<size_t>(clampTable(tag))], unit(v));
  }
}

void SynthEditor_c::onControlMouseDown(CControlTw* c, bool) {
  // Uses the same mapping as onControlMouseUp, so touch and release name the same host parameter.
  if (synth_ && c) synth_->parameterTouched(guiToHost_[static_cast<size_t>(clampEntry(c->getTag()))]);
}

void SynthEditor_c::onControlMouseUp(CControlTw* c) {
  if (synth_ && c) synth_->parameterReleased(guiToHost_[static_cast<size_t>(clampEntry(c->getTag()))]);
}

void SynthEditor_c::onMenuMouseDown(CControl*, bool) {
  // The pop-up brackets the choice with begin and end edit itself; nothing is held open here.
}

void SynthEditor_c::onControlHover(CControlTw* c, const CPoint& where) {
  if (synth_ && c) synth_->onSpecialControl(c->getTag(), where.x, where.y);
}

// ---- Value entry ----------------------------------------------------------------------------

std::string SynthEditor_c::formatEntryValue(float value, bool semitoneMode) {
  char text[64];
  if (!std::isfinite(value)) value = 0.0f;
  if (semitoneMode) {
    // The value 1.0 stands for 48 semitones. 0.03125 gives x = 1.5, so w is 1 and h is 50, shown
    // as "1:50"; -0.03125 gives "-1:50".
    const double x = static_cast<double>(std::clamp(value, -1.0f, 1.0f)) * 48.0;
    const double d = value > 0 ? 1.0 : (value < 0 ? -1.0 : 0.0);
    const int w = static_cast<int>(d * 0.001 + x);
    const int h = static_cast<int>((x - w) * d * 100.0 + 0.49);
    // Below one semitone the whole part is 0, which has no sign of its own: "-0:25".
    std::snprintf(text, sizeof text, "%s%d:%02d", d < 0 && w == 0 ? "-" : "", w, h);
  } else {
    std::snprintf(text, sizeof text, "%1.4f", static_cast<double>(value));
  }
  return text;
}

bool SynthEditor_c::parseEntryValue(const std::string& text, bool semitoneMode, float& value) {
  // Numbers only, read whole: what does not parse, or parses to no finite number, sets nothing.
  const auto number = [](const std::string& s, double& out) {
    if (s.empty() || s.size() > 20) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // The end pointer must have moved and must stand on the terminator, so "12x" and text without
    // a number are both refused.
    return end && *end == '\0' && end != s.c_str() && std::isfinite(out);
  };
  double v = 0.0;
  if (semitoneMode) {
    const size_t colon = text.find(':');
    double a = 0.0, b = 0.0;
    if (colon != std::string::npos) {
      // Digits after the colon are hundredths of a semitone: "-1:50" reads as a = -1 and b = 50,
      // giving -1.5 / 48 = -0.03125, the reverse of formatEntryValue.
      if (!number(text.substr(0, colon), a) || !number(text.substr(colon + 1), b)) return false;
      // "-0:25" reads a as -0: the sign is the text's, not the number's.
      v = (a + (std::signbit(a) ? -1.0 : 1.0) * b * 0.01) / 48.0;
    } else {
      if (!number(text, a)) return false;
      // Without a colon the text is semitones with decimals, so "1.5" means the same as "1:50".
      // The result is not limited to 1 here: "60" gives 1.25.
      v = a / 48.0;
    }
  } else if (!number(text, v)) {
    return false;
  }
  // The largest float is about 3.4e38, so a number within this limit cannot become infinite in the
  // cast. value is written only on success.
  if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return false;
  value = static_cast<float>(v);
  return true;
}

void* SynthEditor_c::dialogWindow() {
  if (!frame || !open_.load() || !frame->getPlatformWindow()) return nullptr;
  return frame->getPlatformWindow()->nativeHandle();
}

bool SynthEditor_c::askInWindow(const plat::MessageBoxRequest& request, int& answer) {
  if (!frame || !open_.load() || !onGuiThread() || frame->isWindowClosed()) return false;
  return frame->runMessageBox(request, answer);
}

bool SynthEditor_c::askValue(float value, bool semitoneMode, ValueAnswer done) {
  // When this returns false, done is never called.
  if (!frame || !open_.load()) return false;
  frame->askValue(formatEntryValue(value, semitoneMode),
                  [semitoneMode, done = std::move(done)](bool ok, const std::string& text) {
                    float v = 0.0f;
                    // Cancelling and typing something unreadable look the same to done: read is
                    // false and v is 0.
                    const bool read = ok && parseEntryValue(text, semitoneMode, v);
                    if (done) done(read, v);
                  });
  return true;
}
