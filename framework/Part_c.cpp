/*
 * Forms a tree of parts in which sample rate, reset, notes and ticks pass from a group to its
 * children, and gives a part access to its parameter set. Single-parameter setters run
 * parameterWillChange, the change itself and then parameterChanged, which tells the synth and
 * carries the new position to linked parameters. Copies are parallel sets of the same parameters:
 * startNote selects the one a note uses and computes its key and velocity factors. Buses are set
 * at any time but picked up by beginBlock, and endBlock releases the flag that disable waits for.
 */
#include "framework/Part_c.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/os/Sleep.h"

#include "framework/PathName_c.h"

// ---- PartGroup_c ----------------------------------------------------------------------

Part_c* PartGroup_c::getChild(int index) const {
  if (index < 0 || index >= kMaxChildren) return nullptr;
  return children[index];
}

void PartGroup_c::setSampleRate(float rate) {
  sampleRate = rate;
  // A rate of 0 gives a large finite number in place of a division by zero.
  inverseRate = rate == 0.0f ? 1e9f : 1.0f / rate;
  twiceInverseRate = rate == 0.0f ? 2e9f : 2.0f / rate;
  for (int i = 0; i < childCount; ++i)
    if (children[i] != nullptr) children[i]->setSampleRate(rate);
}

void PartGroup_c::clear() {
  for (int i = 0; i < childCount; ++i)
    if (children[i] != nullptr) children[i]->clear();
}

// Children are reset first, so this group's own update runs on children that are already in their
// reset state.
void PartGroup_c::reset() {
  for (int i = 0; i < childCount; ++i)
    if (children[i] != nullptr) children[i]->reset();
  resetState();
  activate(UpdateReset);
}

void PartGroup_c::resetAllParameters() {
  for (int i = 0; i < childCount; ++i)
    if (children[i] != nullptr) children[i]->resetAllParameters();
}

void PartGroup_c::update(int, int, int) {}

// Index -1 stands for all parameters. A child that is a Part_c answers by calling this on its own
// children, so the message reaches the whole subtree.
void PartGroup_c::allParametersChanged(int copy) {
  for (int i = 0; i < childCount; ++i)
    if (children[i] != nullptr) children[i]->parameterChanged(copy, -1);
}

// Only enabled children receive notes and ticks, whereas sample rate, clear and reset reach
// disabled ones too.
void PartGroup_c::noteOn(int copy, Note_c n, bool retrigger, bool legato) {
  for (int i = 0; i < childCount; ++i)
    if (children[i] != nullptr && children[i]->isEnabled()) children[i]->noteOn(copy, n, retrigger, legato);
}

void PartGroup_c::noteOff(int copy, Note_c n) {
  for (int i = 0; i < childCount; ++i)
    if (children[i] != nullptr && children[i]->isEnabled()) children[i]->noteOff(copy, n);
}

void PartGroup_c::tick() {
  for (int i = 0; i < childCount; ++i)
    if (children[i] != nullptr && children[i]->isEnabled()) children[i]->tick();
}

// The group stores the pointer without taking ownership: a child already at that index is
// replaced, not deleted. childCount is the highest used index plus one, so there may be gaps; that
// is why the loops test for null.
void PartGroup_c::addChild(int index, Part_c* child) {
  if (child == nullptr) return;
  if (index < 0) index = 0;
  if (index > kMaxChildren - 1) index = kMaxChildren - 1;
  children[index] = child;
  if (childCount < index + 1) childCount = index + 1;
  child->setParent(this);
}

void PartGroup_c::removeChild(int index) {
  if (index < 0) index = 0;
  if (index > kMaxChildren - 1) index = kMaxChildren - 1;
  children[index] = nullptr;
  if (index < childCount) childCount = index;
}

void PartGroup_c::resetState() { resetPending = true; }

void PartGroup_c::updateActive(int) { active = true; }

// updateActive decides first whether the group is active, and update runs only if it is. The
// version above always says yes.
void PartGroup_c::activate(int reason) {
  updateActive(reason);
  if (active) update(reason, 0, -1);
}

// ---- Part_c: tree, binding, declaration -------------------------------------------------

Part_c::~Part_c() {
  // A set taken over from a slot belongs to someone else and must survive this part.
  if (ownsSet) delete paraSet;
  paraSet = nullptr;
  delete[] pairedList;
  delete[] savedPairValues;
}

void Part_c::setSampleRate(float rate) {
  PartGroup_c::setSampleRate(rate);
  // At lower rates the three factors keep their previous values, but the update below still runs.
  if (rate >= 11000.0f) {
    // Limited to 1 for rates under 44100: 88200 gives 0.5, while 22050 would give 2 and becomes 1.
    const float f = 44100.0f / rate;
    rateFactor = f < 1.0f ? f : 1.0f;
    // The constant is 1 / 44100, so this ratio is not limited: 88200 gives 2.
    rateRatio = rate * 2.2675737e-5f;
    rateFactorPow = std::pow(rateFactor, 0.93f);
  }
  // Last, so that update already sees the new rate and factors.
  activate(UpdateSampleRate);
}

void Part_c::clear() {
  PartGroup_c::clear();
  // The children are cleared in any case; an inactive part skips its own buffers.
  if (active) clearBuffers();
}

void Part_c::resetAllParameters() {
  if (paraSet != nullptr) paraSet->resetAll();
}

void Part_c::noteOn(int copy, Note_c n, bool retrigger, bool legato) {
  // Children start before this part does, so they have the note when startNote runs here.
  PartGroup_c::noteOn(copy, n, retrigger, legato);
  startNote(copy, n, retrigger);
}

void Part_c::noteOff(int copy, Note_c n) {
  PartGroup_c::noteOff(copy, n);
  noteActive = false;
}

void Part_c::setSynth(SynthServices* s) { synth = s; }

void Part_c::setParent(PartGroup_c* p) { parent = p; }

void Part_c::attach(SynthServices* s, NoteFreqTable_c* tuningTable) {
  // A null synth leaves the earlier synth, tuning table and id text as they were.
  if (s == nullptr) return;
  synth = s;
  tuning = tuningTable;
  updateIdText();
}

// Spells the id as four characters, highest byte first: 0x41424344 becomes "ABCD".
void Part_c::updateIdText() {
  const uint32_t id = static_cast<uint32_t>(getId());
  idText[0] = static_cast<char>(id >> 24);
  idText[1] = static_cast<char>(id >> 16);
  idText[2] = static_cast<char>(id >> 8);
  idText[3] = static_cast<char>(id);
  idText[4] = '\0';
}

// Connects this part to a parameter set, either the one already in the slot or a new one that is
// then stored there, so the next part declared with the same slot shares it. ownsSet records which
// part has to delete it.
void Part_c::createParaSet(ParaSet_c** slot, int copies, int count) {
  ParaSet_c* existing = slot != nullptr ? *slot : nullptr;
  if (existing == paraSet && existing != nullptr) {
    // Declared again into the slot holding its own set (a plug-in opened a second time):
    // the set stays this part's to delete.
  } else if (existing != nullptr) {
    // Here existing differs from paraSet, so deleting the old set cannot hit the one being taken
    // over.
    if (ownsSet) delete paraSet;
    paraSet = existing;
    ownsSet = false;
  } else {
    // Created before the old set is deleted: if the allocation fails, the part keeps working with
    // what it had.
    ParaSet_c* set = new (std::nothrow) ParaSet_c(getId(), copies, count);
    if (set == nullptr) return;
    if (ownsSet) delete paraSet;
    paraSet = set;
    ownsSet = true;
    if (slot != nullptr) *slot = set;
  }
  copyParams = paraSet->getCopy(0);  // effects read copy 0 until a note selects another
}

// Returns true only when it has created a new set, so a caller can tell the first declaration from
// later ones. A filled slot goes through createParaSet and returns false.
bool Part_c::createParaSetMCFACT(ParaSet_c** slot, int copies, int count) {
  if (slot != nullptr && *slot != nullptr) {
    createParaSet(slot, copies, count);
    return false;
  }
  ParaSet_c* set = new (std::nothrow) ParaSetMCFACT_c(getId(), copies, count);
  if (set == nullptr) return false;
  if (ownsSet) delete paraSet;
  paraSet = set;
  ownsSet = false;  // the slot's holder deletes it
  if (slot != nullptr) *slot = set;
  copyParams = paraSet->getCopy(0);
  return true;
}

void Part_c::resetCopies(int first, int end) {
  if (paraSet == nullptr) return;
  // The range is half open: first = 0 and end = 4 covers copies 0 to 3. All the announcements come
  // before the first reset, and all the change messages follow once every copy is done, so nobody
  // reacts to a half-reset set.
  for (int c = first; c < end; ++c) parameterWillChange(c, -1);
  for (int i = 0; i < childCount; ++i)
    if (children[i] != nullptr) children[i]->resetAllParameters();
  paraSet->resetCopies(first, end);
  for (int c = first; c < end; ++c) parameterChanged(c, -1);
}

void Part_c::declareParameters(ParaSet_c**, int) {}
void Part_c::declareGlobalParameters(ParaSet_c**) {}
void Part_c::setInstanceIndex(int i) { instanceIndex = i; }
int Part_c::getInstanceIndex() const { return instanceIndex; }
void Part_c::clearBuffers() {}

// ---- Part_c: parameter access ---------------------------------------------------------

int32_t Part_c::copyChunkSize(int copy) const { return paraSet ? paraSet->copyChunkSize(copy) : 0; }

int32_t Part_c::writeCopyChunk(void* dest, int32_t capacity, int copy) const {
  return paraSet ? paraSet->writeCopyChunk(dest, capacity, copy) : 0;
}

Parameter_c* Part_c::getParameter(int copy, int index) const {
  if (paraSet == nullptr) return nullptr;
  Parameter_c* base = paraSet->getCopy(copy);
  // The parameters of one copy lie side by side, so the index must be checked before it is added
  // to the pointer.
  if (base == nullptr || index < 0 || index >= paraSet->getCount()) return nullptr;
  return base + index;
}

void Part_c::setNormalizedValue(int copy, int index, float x) {
  if (paraSet == nullptr) return;
  // Announced while the old value is still stored and reported once the new one is in place; the
  // other value setters keep this order.
  parameterWillChange(copy, index);
  paraSet->setNormalizedValue(copy, index, x);
  parameterChanged(copy, index);
}

float Part_c::getNormalizedValue(int copy, int index) const {
  return paraSet ? paraSet->getNormalizedValue(copy, index) : 0.0f;
}

void Part_c::setValue(int copy, int index, int32_t v) {
  if (paraSet == nullptr) return;
  parameterWillChange(copy, index);
  paraSet->setValue(copy, index, v);
  parameterChanged(copy, index);
}

void Part_c::setMaxValue(int copy, int index, int32_t m) {
  // Range overrides go straight to the set, without the two change calls around them.
  if (paraSet != nullptr) paraSet->setMaxValue(copy, index, m);
}

void Part_c::setMinValue(int copy, int index, int32_t m) {
  if (paraSet != nullptr) paraSet->setMinValue(copy, index, m);
}

float Part_c::getScaledValue(int copy, int index) const { return paraSet ? paraSet->getScaledValue(copy, index) : 0.0f; }
int32_t Part_c::getValue(int copy, int index) const { return paraSet ? paraSet->getValue(copy, index) : 0; }
bool Part_c::getBool(int copy, int index) const { return paraSet ? paraSet->getBool(copy, index) : false; }

void Part_c::setBool(int copy, int index, bool flag) {
  if (paraSet == nullptr) return;
  parameterWillChange(copy, index);
  paraSet->setBool(copy, index, flag);
  parameterChanged(copy, index);
}

float Part_c::getDefaultNormalized(int copy, int index) const {
  return paraSet ? paraSet->getDefaultNormalized(copy, index) : 0.0f;
}

int32_t Part_c::findEnumValue(int copy, int index, const char* text) const {
  return paraSet ? paraSet->findEnumValue(copy, index, text) : 0;
}

float Part_c::getGain(int copy, int index) const { return paraSet ? paraSet->getGain(copy, index) : 0.0f; }

void Part_c::setText(int copy, int index, const char* text) {
  if (paraSet == nullptr) return;
  // Copied first, because the pointer may lead into this set's own text buffer, which setting the
  // text can replace. A null pointer is still passed on as null.
  const std::string own = text != nullptr ? std::string(text) : std::string();
  parameterWillChange(copy, index);
  paraSet->setText(copy, index, text != nullptr ? own.c_str() : nullptr);
  parameterChanged(copy, index);
}

void Part_c::setString(int copy, int index, const std::string& s) {
  if (paraSet == nullptr) return;
  const std::string own = s;  // the caller's string may live in this set
  parameterWillChange(copy, index);
  paraSet->setString(copy, index, own);
  parameterChanged(copy, index);
}

void Part_c::setPath(int copy, int index, const PathName_c& path) {
  if (paraSet == nullptr) return;
  const PathName_c own = path;
  parameterWillChange(copy, index);
  paraSet->setPath(copy, index, own);
  parameterChanged(copy, index);
}

void Part_c::getPath(int copy, int index, PathName_c& out) const {
  if (paraSet != nullptr) paraSet->getPath(copy, index, out);
}

void Part_c::getText(int copy, int index, std::string& out) const {
  if (paraSet != nullptr) paraSet->getText(copy, index, out);
}

void Part_c::getString(int copy, int index, std::string& out) const {
  if (paraSet != nullptr) paraSet->getString(copy, index, out);
}

void Part_c::getUnit(int copy, int index, std::string& out) const {
  if (paraSet != nullptr) paraSet->getUnit(copy, index, out);
}

void Part_c::formatNormalized(int copy, int index, float x, std::string& out) const {
  if (paraSet != nullptr) paraSet->formatNormalized(copy, index, x, out);
}

void Part_c::getDisplayText(int copy, int index, std::string& out) const {
  if (paraSet != nullptr) paraSet->getDisplayText(copy, index, out);
}

void Part_c::getName(int copy, int index, std::string& out) const {
  if (paraSet != nullptr) paraSet->getName(copy, index, out);
}

float Part_c::getStep(int index, int direction) { return paraSet ? paraSet->getStep(index, direction) : 0.0f; }

void Part_c::copyParameterTo(int copy, int filterIndex, int index, Part_c* target, int targetIndex) {
  // A filter of -1 lets every index through; any other filter copies only the parameter it names.
  if (target == nullptr || (filterIndex != -1 && filterIndex != index)) return;
  // The position is handed over, not the integer, so a target with another range lands at the same
  // relative place.
  target->setNormalizedValue(copy, targetIndex, getNormalizedValue(copy, index));
}

// ---- Part_c: links and pairs ----------------------------------------------------------

static int clampPair(int pair) { return pair < 0 ? 0 : (pair > Part_c::kLinkPairs - 1 ? Part_c::kLinkPairs - 1 : pair); }

// An out-of-range pair is moved to the nearest slot, replacing the link there; the return value
// tells which slot was used.
int Part_c::linkParameters(int pair, int a, int b) {
  pair = clampPair(pair);
  links[pair] = ParameterLink{a, b, false};
  return pair;
}

int Part_c::linkParametersInverted(int pair, int a, int b) {
  pair = clampPair(pair);
  links[pair] = ParameterLink{a, b, true};
  return pair;
}

const ParameterLink& Part_c::getLink(int pair) const { return links[clampPair(pair)]; }

int32_t Part_c::getId() const { return 0; }
float Part_c::getOutputValue(int) { return 0.0f; }
bool Part_c::isTempoSynced() const { return false; }
bool Part_c::isActive() const { return active; }
void Part_c::restart() {}
void Part_c::parameterWillChange(int, int) {}

void Part_c::parameterChanged(int copy, int index) {
  // Children are told even when this part is inactive or has no synth, since the next line returns
  // in those cases.
  if (index == -1) allParametersChanged(copy);
  if (!active || synth == nullptr) return;
  synth->updateInstanceOfPart(copy, this, index);
  // A change of everything does not run the links: each linked parameter already has its own new
  // value.
  if (index < 0) return;
  for (int k = 0; k < kLinkPairs; ++k) {
    // Held by value, so calls made during the propagation cannot alter the link in use.
    const ParameterLink l = links[k];
    if (l.a == index || l.b == index) propagateLinked(copy, index, l.a, l.b, l.inverted);
  }
}

// Reports the other half of a link. It does not go through parameterChanged, which would follow
// the link back to the first parameter and start over.
void Part_c::notifyChanged(int copy, int index) {
  if (synth == nullptr) return;
  synth->notifyPartParameterChanged(this, index, copy, 0, 1);
  synth->updateInstanceOfPart(copy, this, index);
}

// When one half of a link moves, sets the other half to the matching position. Both are set
// directly on the parameter and reported through notifyChanged.
void Part_c::propagateLinked(int copy, int changed, int a, int b, bool inverted) {
  if (paraSet == nullptr || changed < 0 || b < 0) return;
  Parameter_c* p = paraSet->getCopy(copy);
  if (p == nullptr || b >= paraSet->getCount() || a >= paraSet->getCount()) return;
  Parameter_c& pb = p[b];
  const int32_t minB = pb.desc ? pb.desc->min : 0;
  // Judged on B's present value, so turning B down to its minimum switches the link off and leaves
  // A where it was.
  const bool bOn = pb.value > minB;  // B at its minimum means the link is off
  if (!bOn) return;
  if (changed == a && a >= 0) {
    const int32_t maxB = pb.desc ? pb.desc->max : 0;
    const float span = static_cast<float>(static_cast<int64_t>(maxB) - minB + 1);
    // One step of B's range as a position. For 0..100 this is 1 / 101 = 0.0099.
    const float s = span == 0.0f ? 1e9f : 1.0f / span;
    float pos = p[a].normalized;
    if (inverted) pos = 1.0f - pos;
    // Squeezes A's position into the part of B's range above the minimum. At position 0 this gives
    // 0.0099, which is value 1 for an uncurved 0..100; without the offset A could move B to its
    // minimum and break the link. Position 1 stays 1.
    pb.setNormalized((1.0f - s) * pos + s);
    notifyChanged(copy, b);
  } else if (changed == b && a >= 0) {
    float pos = pb.normalized;
    if (inverted) pos = 1.0f - pos;
    // No offset in this direction, so A can reach its minimum. An inverted link mirrors the
    // position: B at 0.25 puts A at 0.75.
    p[a].setNormalized(pos);
    notifyChanged(copy, a);
  }
}

// Takes a list of parameter indices that ends with a negative number. The list is copied, so the
// caller need not keep it. Saved values are dropped, since they are matched to the list by place.
void Part_c::setPairedParameters(const int32_t* list) {
  delete[] pairedList;
  pairedList = nullptr;
  delete[] savedPairValues;
  savedPairValues = nullptr;
  savedPairCount = 0;
  if (list == nullptr) return;
  constexpr int kMaxList = 1024;  // a list without its negative end stops here
  int n = 0;
  while (n < kMaxList && list[n] >= 0) ++n;
  // One element more for the -1 that ends the list in the loops below.
  pairedList = new (std::nothrow) int32_t[static_cast<size_t>(n) + 1];
  if (pairedList == nullptr) return;
  std::memcpy(pairedList, list, sizeof(int32_t) * static_cast<size_t>(n));
  pairedList[n] = -1;
}

// Parameter_c::setValue does not check the range, and the two halves of a pair may have different
// ones.
static int32_t clampToDesc(const Parameter_c& p, int32_t v) {
  if (p.desc == nullptr) return v;
  if (v < p.desc->min) return p.desc->min;
  if (v > p.desc->max) return p.desc->max;
  return v;
}

// Each list entry k pairs parameter k with k + 1. A non-zero flag copies k to k + 1, zero copies
// back. The values are set directly, without change calls.
void Part_c::copyPairedValues(int copy, int flag) {
  if (paraSet == nullptr || pairedList == nullptr) return;
  Parameter_c* p = paraSet->getCopy(copy);
  if (p == nullptr) return;
  const int count = paraSet->getCount();
  for (const int32_t* k = pairedList; *k >= 0; ++k) {
    // A pair whose second half lies past the end of the set is skipped.
    if (*k + 1 >= count) continue;
    Parameter_c& from = flag ? p[*k] : p[*k + 1];
    Parameter_c& to = flag ? p[*k + 1] : p[*k];
    to.setValue(clampToDesc(to, from.value));
  }
}

void Part_c::savePairedValues(int copy, int flag) {
  if (paraSet == nullptr || pairedList == nullptr) return;
  Parameter_c* p = paraSet->getCopy(copy);
  if (p == nullptr) return;
  // The flag picks the half of each pair: 0 takes parameter k itself, otherwise k + 1.
  const int off = flag ? 1 : 0;
  const int count = paraSet->getCount();
  int n = 0;
  while (pairedList[n] >= 0) ++n;
  delete[] savedPairValues;
  savedPairValues = new (std::nothrow) int32_t[static_cast<size_t>(n) + 1];
  // A failed allocation leaves a count of 0, and restorePairedValues then does nothing.
  savedPairCount = savedPairValues ? n : 0;
  for (int i = 0; i < savedPairCount; ++i) {
    const int idx = pairedList[i] + off;
    // An index outside the set still stores a 0, so that saved value i keeps belonging to list
    // entry i.
    savedPairValues[i] = idx < count ? p[idx].value.load() : 0;
  }
}

void Part_c::restorePairedValues(int copy, int flag) {
  if (paraSet == nullptr || pairedList == nullptr || savedPairValues == nullptr) return;
  Parameter_c* p = paraSet->getCopy(copy);
  if (p == nullptr) return;
  // The flag is independent of the one used for saving: a different flag writes the saved values
  // to the other half of each pair.
  const int off = flag ? 1 : 0;
  const int count = paraSet->getCount();
  for (int i = 0; i < savedPairCount && pairedList[i] >= 0; ++i) {
    const int idx = pairedList[i] + off;
    if (idx < count) p[idx].setValue(clampToDesc(p[idx], savedPairValues[i]));
  }
}

// ---- Part_c: notes, blocks, factors ---------------------------------------------------

void Part_c::startNote(int copy, Note_c n, bool) {
  if (copy < 0) copy = 0;
  if (copy > kMaxCopy) copy = kMaxCopy;
  n.clampAll();
  // Set before the routing call below: setOutputBusesForCopy accepts buses only for the current
  // copy.
  currentCopy = copy;
  note = n;
  // The constant is 1 / 96: note 60 gives 0, note 72 gives 0.125 and note 48 gives -0.125.
  keyFactor = static_cast<float>(n.note - 60) * 0.010416667f;
  // Maps velocity 0 to -2 and 127 to about +2. The polynomial approximates 2^(v/4) and its fourth
  // power 2^v, so the factor is about 0.25 at velocity 0, about 1 at 64 and about 4 at 127.
  const float v = static_cast<float>(n.velocity) * 0.031496f - 2.0f;
  const double vd = v;
  const double p = 1.0 + 0.173804692740267 * vd + 0.0155045803798573 * vd * vd + 0.000837907344980747 * vd * vd * vd;
  velocityFactor = static_cast<float>(p * p * p * p);
  // From here on copyParams points to the parameters of the note's copy, no longer to the copy 0
  // that createParaSet chose.
  copyParams = paraSet != nullptr ? paraSet->getCopy(copy) : nullptr;
  // Asks for routing only while no buses were bound through setOutputBuses.
  if (!busesBound && autoBindBuses && synth != nullptr) synth->fireAudioRoutesFor(this, currentCopy);
  // Modulation left over from the previous note must not reach the new one.
  for (float& m : modInputs) m = 0.0f;
  noteActive = true;
}

void Part_c::spareHook() {}
void Part_c::spareNoteHook(int, int, Note_c) {}

void Part_c::enable() {
  enabled = true;
  // Called directly and not through activate, so it runs whatever the active flag says.
  update(UpdateReset, -1, -1);
}

void Part_c::disable() {
  // Cleared before the wait, so refresh no longer updates the part. The wait itself watches
  // processing, which beginBlock raises and endBlock lowers.
  enabled = false;
  // Wait for a block in progress on the audio thread; a stopped audio thread must not
  // hang the caller, so give up after kDisableWaitMs.
  for (uint32_t waited = 0; processing.load() && waited < kDisableWaitMs; waited += kDisablePollMs)
    plat::sleepMs(kDisablePollMs);
}

void Part_c::refresh() {
  if (enabled && active) update(UpdateRefresh, -1, -1);
}

float Part_c::applyKeyTracking(float& value, float amount) const {
  // keyFactor * 8 is the distance from note 60 in octaves. With amount 1, note 72 gives 0.125 * 8
  // = 1, which doubles the value; amount 0.5 gives a factor of 1.414.
  const float e = amount * keyFactor * 8.0f;
  const float factor = static_cast<float>(std::pow(2.0, static_cast<double>(e)));
  value = value * factor;
  return factor;
}

// Scales value in place by the note's velocity. With a velocity factor of 4, amount 0.5 multiplies
// by 1 + 3 * 0.5 = 2.5, and amount -1 divides by 1 + 3 = 4. Amount 0 divides by 1 and changes
// nothing.
float Part_c::applyVelocity(float& value, float amount) const {
  const float a = (velocityFactor - 1.0f) * amount;
  if (amount > 0.0f) {
    value = value * (1.0f + a);
  } else {
    const float d = 1.0f - a;
    value = d == 0.0f ? 1e9f : value / d;
  }
  // Tested first, because NaN would pass both limits below unnoticed.
  if (std::isnan(value)) value = 0.0f;
  if (value < 0.0f) value = 0.0f;
  if (value > 1e9f) value = 1e9f;
  return value;
}

void Part_c::setInputBus(InBuffer2_c* bus) { input1 = bus; }
void Part_c::setSecondInputBus(InBuffer2_c* bus) { input2 = bus; }

void Part_c::setOutputBuses(InBuffer2_c* busA, InBuffer2_c* busB) {
  output1 = busA;
  output2 = busB;
  // Stops startNote from asking for routes. setOutputBusesForCopy leaves this flag alone, so
  // routing is requested again for the next note.
  busesBound = true;
}

void Part_c::setOutputBusesForCopy(int copy, InBuffer2_c* busA, InBuffer2_c* busB) {
  if (copy != currentCopy) return;
  output1 = busA;
  output2 = busB;
}

// Returns the buses picked up by beginBlock, not those set since; a non-zero selector means the
// first one.
InBuffer2_c* Part_c::getInputBus(int selector) const { return selector != 0 ? inputA : inputB; }
InBuffer2_c* Part_c::getOutputBus(int selector) const { return selector != 0 ? outputA : outputB; }

// Mixes x into what the buffer holds and moves the caller's cursor on by one sample; putSample
// overwrites instead.
float* Part_c::addSample(float*& cursor, float x) {
  *cursor += x;
  return ++cursor;
}

float* Part_c::putSample(float*& cursor, float x) {
  *cursor = x;
  return ++cursor;
}

void Part_c::beginBlock() {
  // Raised before the buses are read, so disable waits for the whole block. Every beginBlock needs
  // its endBlock, or disable waits out its full limit.
  processing = true;
  // Taken over once per block: a bus changed while the block runs takes effect at the next
  // beginBlock.
  inputA = input1;
  inputB = input2;
  outputA = output1;
  outputB = output2;
}

void Part_c::endBlock() { processing = false; }

// Gives a delay length in samples, from a note length when sync is on or else from a time in
// milliseconds. A result above maximum is halved until it fits, which keeps a synced delay at a
// simple fraction of its note: 50000 with a maximum of 20000 becomes 25000, then 12500.
int32_t Part_c::delaySamples(const Parameter_c* params, int timeIndex, int syncIndex, int32_t maximum) const {
  // Written as a negated comparison so that a NaN rate is refused as well.
  if (params == nullptr || !(sampleRate > 11000.0f) || timeIndex < 0 || syncIndex < 0) return 0;
  if (paraSet != nullptr && (timeIndex >= paraSet->getCount() || syncIndex >= paraSet->getCount())) return 0;
  const Parameter_c& sync = params[syncIndex];
  const int32_t syncMin = sync.desc ? sync.desc->min : 0;
  double samples;
  // The minimum of the sync parameter means off, as with B in a link.
  if (sync.value > syncMin) {
    const double seconds = synth != nullptr ? synth->noteLengthSeconds(sync.value) : 0.0;
    samples = seconds * static_cast<double>(sampleRate) + 0.25;
  } else {
    // 10 ms at 44100 gives 441.25, cut to 441. The added 0.25 keeps a product just under a whole
    // number from losing a sample.
    samples = static_cast<double>(params[timeIndex].scaled * 0.001f * sampleRate + 0.25f);
  }
  if (std::isnan(samples)) return 0;
  // Truncation toward zero, saturated to the int range.
  int32_t n = samples >= 2147483647.0 ? INT32_MAX : (samples <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(samples));
  while (n > maximum && n > 0) n /= 2;
  return n;
}

// Returns null for a refused length or a failed allocation, so callers must test the result. The
// buffer is released with freeFloatBuffer.
float* allocFloatBuffer(int n) {
  // Refused before any arithmetic: past the limit n + 17 would not fit the size type.
  if (n < 0 || n > kMaxFloatBufferLength) return nullptr;
  // The 16 floats after the requested length are zeroed too, and one more follows that is not
  // initialised. A length of 0 still gives a real buffer.
  const size_t zeroed = static_cast<size_t>(n) + 16;
  float* b = new (std::nothrow) float[zeroed + 1];
  if (b == nullptr) return nullptr;
  std::fill(b, b + zeroed, 0.0f);
  return b;
}

// Matches the array new in allocFloatBuffer; deleting a null pointer does nothing.
void freeFloatBuffer(float* buffer) { delete[] buffer; }
