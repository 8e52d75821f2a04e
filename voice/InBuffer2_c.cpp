/*
 * Holds one audio bus for a block of samples and tracks how wide its content is: empty, mono,
 * stereo or six channels. beginBlock opens a block and clears what the last one used; a writer is
 * then given slots to fill, its commit folds any scratch data into the content and settles the
 * layout, and readers follow that layout. content_, touched_ and the scratch flags tell later
 * writers and the next beginBlock what must be cleared. In external mode the channels belong to
 * the caller, and only the two scratch slots are owned here.
 */
#include "voice/InBuffer2_c.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

alignas(16) float SharedZeroBlock[64] = {};

namespace {

constexpr float kInputSilence = 1e-5f;  // inputs this quiet are not written at all
constexpr float kBusSilence = 1e-4f;    // isSilent's bound

// Scans from the last sample backwards: a loud tail is the common case of a decaying
// voice, so the scan usually stops at once.
bool inputIsSilent(const float* samples, int32_t n) {
  // The negated comparison makes a NaN count as sound, so such an input is not skipped as silence.
  for (int32_t i = n - 1; i >= 0; --i)
    if (!(std::fabs(samples[i]) <= kInputSilence)) return false;
  return true;
}

bool spanIsSilent(const float* samples, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!(std::fabs(samples[i]) <= kBusSilence)) return false;
  return true;
}

void addSamples(float* dst, const float* src, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] += src[i];
}

}  // namespace

InBuffer2_c::~InBuffer2_c() { freeBuffers(); }

// Channel 1 is slot 0, channel 2 slot 2, channels 3..6 slots 4..7; slots 1 and 3 are the
// scratch buffers, so that a stereo bus needs only three.
int InBuffer2_c::channelSlot(int channel) {
  static constexpr int kSlots[kMaxChannels] = {0, 2, 4, 5, 6, 7};
  return kSlots[channel];
}

// Ownership decides what is allocated, cleared as a whole and freed: every slot of an internal
// bus, but only the scratch slots of an external one.
bool InBuffer2_c::isOwnSlot(int slot) const {
  if (slot < 0 || slot >= bufferCount_) return false;
  return !external_ || slot == kScratch1 || slot == kScratch2;
}

// A caller's channel may have a different length from the scratch buffers, so limits must be taken
// per slot and not from length_ alone.
int32_t InBuffer2_c::slotSize(int slot) const {
  const bool callerChannel = external_ && slot != kScratch1 && slot != kScratch2;
  return callerChannel ? externalSamples_ : length_;
}

int32_t InBuffer2_c::room(int slot) const { return std::max(0, slotSize(slot) - offset_); }

// The whole block must fit from the current offset, not just part of it: with 64 samples and
// offset 32, a block of 32 fits and one of 48 does not. The 64-bit sum cannot overflow.
bool InBuffer2_c::spanFits(int slot) const {
  if (slot < 0 || slot >= bufferCount_ || !buffers_[slot]) return false;
  return offset_ >= 0 && int64_t(offset_) + blockLength_ <= slotSize(slot);
}

int32_t InBuffer2_c::blockSpan(int slot) const { return std::max(0, std::min(blockLength_, room(slot))); }

// Copies zeros in pieces of up to 64 floats, so the zero block given at setup must hold at least
// 64. The range is cut to the slot's own size, and a slot without a buffer is passed over.
void InBuffer2_c::clearSlot(int slot, int32_t from, int32_t count) {
  if (slot < 0 || slot >= bufferCount_ || !buffers_[slot] || !zeroBlock_) return;
  const int32_t size = slotSize(slot);
  from = std::clamp(from, 0, size);
  count = std::min(count, size - from);
  float* p = buffers_[slot] + from;
  while (count > 0) {
    const int32_t part = std::min(count, 64);
    std::memcpy(p, zeroBlock_, sizeof(float) * size_t(part));
    p += part;
    count -= part;
  }
}

// Remembers the widest layout handed out and how far into the buffers the block reached,
// so that the next beginBlock clears everything a writer may have touched.
void InBuffer2_c::noteTouched(Content width) {
  if (width > touched_) touched_ = width;
  // The offset counts too: a block of 32 written at offset 32 leaves 64 samples to clear.
  const int32_t end = int32_t(std::min<int64_t>(int64_t(offset_) + blockLength_, length_));
  clearLength_ = std::max(clearLength_, end);
}

void InBuffer2_c::copySlot(int from, int to) {
  const int32_t n = std::min(blockSpan(from), blockSpan(to));
  if (n > 0 && from != to) std::memmove(at(to), at(from), sizeof(float) * size_t(n));
}

void InBuffer2_c::addSlot(int from, int to) {
  const int32_t n = std::min(blockSpan(from), blockSpan(to));
  if (n > 0) addSamples(at(to), at(from), n);
}

// ---- setup -------------------------------------------------------------------------------

void InBuffer2_c::configure(const char* name, int32_t length, int32_t channels, const float* zeroBlock,
                            bool voiceBus, bool subBlockBus) {
  // Bad arguments are turned away before anything is freed, so the present setup stays usable.
  if (length <= 0 || channels < 1 || channels > kMaxChannels || !zeroBlock) return;
  // Must run while external_ still describes the old setup, because it decides which buffers may
  // be deleted. Wiping the pointers next drops any caller channels, which a later freeBuffers
  // would otherwise delete as if they were owned.
  freeBuffers();
  std::fill(std::begin(buffers_), std::end(buffers_), nullptr);
  external_ = false;
  externalSamples_ = 0;
  name_ = name ? name : "unnamed";
  length_ = length;
  channels_ = channels;
  // Slots are numbered with the scratch buffers in between, so the count is the highest slot in
  // use plus one: a mono bus has no scratch, stereo uses slots 0 to 2, six channels use 0 to 7.
  bufferCount_ = channels == 1 ? 1 : channels == 2 ? 3 : channels + 2;
  zeroBlock_ = zeroBlock;
  allocateBuffers();
  voiceBus_ = voiceBus;
  subBlockBus_ = subBlockBus;
  updateReady();
  clearAll();
}

void InBuffer2_c::attachExternal(const char* name, int32_t length, int32_t channels, const float* zeroBlock) {
  if (channels < 1 || channels > kMaxChannels || length < 0 || !zeroBlock) return;
  freeBuffers();
  std::fill(std::begin(buffers_), std::end(buffers_), nullptr);
  external_ = true;
  externalSamples_ = 0;
  name_ = name ? name : "unnamed";
  length_ = length;
  channels_ = channels;
  bufferCount_ = channels == 1 ? 1 : channels == 2 ? 3 : channels + 2;
  zeroBlock_ = zeroBlock;
  allocateBuffers();  // only the scratch slots are own in external mode
  voiceBus_ = false;
  subBlockBus_ = true;
  // Readiness covers only the owned scratch slots here. The caller's channels are still null, and
  // spanFits refuses them until setChannelPointers has supplied them.
  updateReady();
  clearAll();
}

void InBuffer2_c::setChannelPointers(float* const* pointers, int32_t samplesPerChannel) {
  if (!external_ || !pointers) return;
  // The array must have an entry for each configured channel. The buffers are only borrowed:
  // freeBuffers leaves them alone in external mode.
  for (int c = 0; c < channels_; ++c) buffers_[channelSlot(c)] = pointers[c];
  externalSamples_ = std::max(0, samplesPerChannel);
}

void InBuffer2_c::setExternalSamples(int32_t samplesPerChannel) {
  if (external_) externalSamples_ = std::max(0, samplesPerChannel);
}

void InBuffer2_c::resize(int32_t length) {
  // A resize to 0 leaves the bus not ready, so later resizes stop here too and the bus has to be
  // set up again with configure or attachExternal.
  if (!ready_) return;
  freeBuffers();
  length_ = std::max(0, length);
  allocateBuffers();
  updateReady();
  clearAll();
  // The old content is gone with the old buffers.
  blockLength_ = clearLength_ = offset_ = 0;
  content_ = touched_ = Content::Empty;
  scratch1InUse_ = scratch2InUse_ = writerOnScratch_ = false;
  writeState_ = 0;
}

void InBuffer2_c::allocateBuffers() {
  if (length_ <= 0) return;
  for (int slot = 0; slot < bufferCount_; ++slot) {
    if (!isOwnSlot(slot)) continue;
    // Failure gives a null pointer instead of an exception; updateReady finds it and keeps the bus
    // closed to readers and writers.
    buffers_[slot] = new (std::nothrow) float[size_t(length_) + kSpareSamples]();
  }
}

void InBuffer2_c::freeBuffers() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const bool own = !external_ || slot == kScratch1 || slot == kScratch2;
    if (!own) continue;
    delete[] buffers_[slot];
    buffers_[slot] = nullptr;
  }
}

void InBuffer2_c::updateReady() {
  bool ok = length_ > 0 && channels_ > 0 && zeroBlock_ != nullptr;
  for (int slot = 0; ok && slot < bufferCount_; ++slot)
    if (isOwnSlot(slot) && !buffers_[slot]) ok = false;
  ready_ = ok;
}

void InBuffer2_c::clearAll() {
  for (int slot = 0; slot < bufferCount_; ++slot)
    if (isOwnSlot(slot)) clearSlot(slot, 0, length_);
}

// ---- block cycle -------------------------------------------------------------------------

void InBuffer2_c::clearWritten() {
  // touched_ can be wider than content_, for instance when a writer was handed out and never
  // committed, so the wider of the two decides what is cleared.
  const Content w = std::max(content_, touched_);
  if (w == Content::Empty) return;
  clearSlot(channelSlot(0), 0, clearLength_);
  if (w >= Content::Stereo) {
    clearSlot(channelSlot(1), 0, clearLength_);
    if (scratch1InUse_ || scratch2InUse_) clearSlot(kScratch1, 0, clearLength_);
  }
  if (w == Content::Six) {
    for (int c = 2; c < kMaxChannels; ++c) clearSlot(channelSlot(c), 0, clearLength_);
    if (scratch2InUse_) clearSlot(kScratch2, 0, clearLength_);
  }
}

// The external counterpart of clearWritten: it clears just the scratch buffers, as the channels
// hold the caller's data.
void InBuffer2_c::clearExtraChannels() {
  const Content w = std::max(content_, touched_);
  if (w < Content::Stereo) return;
  if (scratch1InUse_ || scratch2InUse_) clearSlot(kScratch1, 0, clearLength_);
  if (w == Content::Six && scratch2InUse_) clearSlot(kScratch2, 0, clearLength_);
}

void InBuffer2_c::beginBlock(int32_t n) {
  if (!ready_ || n < 0 || n > length_) return;
  blockLength_ = n;
  if (external_)
    clearExtraChannels();
  else if (writeState_ != 0 || touched_ != Content::Empty)
    clearWritten();
  // Set only after the clearing above, which still needs to know how far the previous block
  // reached.
  clearLength_ = n;
  content_ = touched_ = Content::Empty;
  scratch1InUse_ = scratch2InUse_ = writerOnScratch_ = false;
  writeState_ = 0;
  offset_ = 0;
}

// Moves the position for writers and readers within the block. Voice and sub-block buses return
// false, and of these only an external bus moves; the cap at half the integer range keeps later
// sums with the offset from overflowing.
bool InBuffer2_c::advanceOffset(int32_t n) {
  const bool free = !voiceBus_ && !subBlockBus_;
  if ((external_ || free) && n > 0) offset_ = int32_t(std::min<int64_t>(int64_t(offset_) + n, INT32_MAX / 2));
  return free;
}

// Leaves content_ as it is and only records that channel 2 was written, so that the next
// beginBlock clears it even under mono content.
void InBuffer2_c::duplicateLeft(int32_t count) {
  const int l = channelSlot(0), r = channelSlot(1);
  if (channels_ < 2 || !spanFits(l) || !spanFits(r)) return;
  const int32_t n = std::min({count, blockSpan(l), blockSpan(r)});
  if (n <= 0) return;
  std::memmove(at(r), at(l), sizeof(float) * size_t(n));
  noteTouched(Content::Stereo);
}

// ---- writers -----------------------------------------------------------------------------

bool InBuffer2_c::monoWriteSlot(int& slot, bool direct) {
  if (!ready_ || (direct && !external_) || channels_ < 1) return false;
  if (direct || content_ == Content::Empty || content_ == Content::Mono) {
    if (!spanFits(channelSlot(0))) return false;
    slot = channelSlot(0);
    writerOnScratch_ = false;
  } else {
    if (!spanFits(kScratch1)) return false;
    // With six-channel content a stereo write may have left its left half in scratch 1.
    if (scratch1InUse_ || (content_ == Content::Six && scratch2InUse_)) clearSlot(kScratch1, 0, clearLength_);
    scratch1InUse_ = true;
    slot = kScratch1;
    writerOnScratch_ = true;
  }
  // States 1, 2 and 3 mean that a mono, stereo or six-channel writer is out, and 4 that it was
  // committed; addMono and addStereo refuse to start while one is out.
  writeState_ = 1;
  noteTouched(Content::Mono);
  return true;
}

bool InBuffer2_c::stereoWriteSlots(int& left, int& right) {
  if (!ready_ || channels_ < 2) return false;
  // The stereo pair must reach four channels of a six-channel bus, so it is collected in scratch
  // until commitStereo adds it.
  if (content_ == Content::Six) {
    if (!spanFits(kScratch1) || !spanFits(kScratch2)) return false;
    if (scratch1InUse_ || scratch2InUse_) clearSlot(kScratch1, 0, clearLength_);
    if (scratch2InUse_) clearSlot(kScratch2, 0, clearLength_);
    scratch1InUse_ = scratch2InUse_ = true;
    left = kScratch1;
    right = kScratch2;
    writerOnScratch_ = true;
  } else {
    const int l = channelSlot(0), r = channelSlot(1);
    if (!spanFits(l) || !spanFits(r)) return false;
    // Mono content is copied to the right channel first, so that it is heard on both sides once
    // the writer adds to the pair.
    if (content_ == Content::Mono) {
      copySlot(l, r);
      content_ = Content::Stereo;
    }
    left = l;
    right = r;
    writerOnScratch_ = false;
  }
  writeState_ = 2;
  noteTouched(Content::Stereo);
  return true;
}

bool InBuffer2_c::sixWriteSlots(int out[6]) {
  if (!ready_ || channels_ < kMaxChannels) return false;
  // All channels are checked before the first copy, so a refused call leaves the content
  // unchanged.
  for (int c = 0; c < kMaxChannels; ++c)
    if (!spanFits(channelSlot(c))) return false;
  const int c1 = channelSlot(0), c2 = channelSlot(1), c5 = channelSlot(4), c6 = channelSlot(5);
  // Widens the content in place: mono spreads to channels 2, 5 and 6, stereo is repeated on 5 and
  // 6, and channels 3 and 4 get nothing. Six being the widest layout, this writer needs no
  // scratch.
  if (content_ == Content::Mono) {
    copySlot(c1, c2);
    copySlot(c1, c5);
    copySlot(c1, c6);
    content_ = Content::Six;
  } else if (content_ == Content::Stereo) {
    copySlot(c1, c5);
    copySlot(c2, c6);
    content_ = Content::Six;
  }
  for (int c = 0; c < kMaxChannels; ++c) out[c] = channelSlot(c);
  writerOnScratch_ = false;
  writeState_ = 3;
  noteTouched(Content::Six);
  return true;
}

bool InBuffer2_c::monoWritePointer(float** out, bool direct) {
  int slot;
  if (!out || !monoWriteSlot(slot, direct)) return false;
  *out = at(slot);
  return true;
}

bool InBuffer2_c::stereoWritePointers(float** left, float** right) {
  int l, r;
  if (!left || !right || !stereoWriteSlots(l, r)) return false;
  *left = at(l);
  *right = at(r);
  return true;
}

bool InBuffer2_c::sixChannelWritePointers(float* out[6]) {
  int slots[6];
  if (!out || !sixWriteSlots(slots)) return false;
  for (int c = 0; c < kMaxChannels; ++c) out[c] = at(slots[c]);
  return true;
}

// A commit folds what the writer left in the scratch buffers into the wider content; a
// commit without a scratch writer out has nothing to fold.
void InBuffer2_c::commitMono() {
  if (writeState_ == 1 && writerOnScratch_) {
    if (content_ == Content::Stereo) {
      addSlot(kScratch1, channelSlot(0));
      addSlot(kScratch1, channelSlot(1));
    } else if (content_ == Content::Six) {
      for (int c = 0; c < kMaxChannels; ++c) addSlot(kScratch1, channelSlot(c));
    }
  }
  writerOnScratch_ = false;
  writeState_ = 4;
  // Only empty content changes its layout. Wider content has just taken in the scratch data and
  // must keep its width.
  if (content_ == Content::Empty && channels_ >= 1) content_ = Content::Mono;
}

void InBuffer2_c::commitStereo() {
  if (writeState_ == 2 && writerOnScratch_ && content_ == Content::Six) {
    // Left goes to channels 1 and 5, right to 2 and 6, the same spread that sixWriteSlots uses
    // when it widens stereo.
    addSlot(kScratch1, channelSlot(0));
    addSlot(kScratch1, channelSlot(4));
    addSlot(kScratch2, channelSlot(1));
    addSlot(kScratch2, channelSlot(5));
  }
  writerOnScratch_ = false;
  writeState_ = 4;
  // Mono content needs no case here, since stereoWriteSlots has already widened it.
  if (content_ == Content::Empty && channels_ >= 2) content_ = Content::Stereo;
}

void InBuffer2_c::commitSixChannel() {
  writerOnScratch_ = false;
  writeState_ = 4;
  if (channels_ >= kMaxChannels) content_ = Content::Six;
}

// ---- readers -----------------------------------------------------------------------------

bool InBuffer2_c::monoReadSlot(int& slot, bool allowDownmix) {
  if (!ready_ || channels_ < 1) return false;
  const int c1 = channelSlot(0);
  if (content_ == Content::Empty || content_ == Content::Mono) {
    if (!spanFits(c1)) return false;
    slot = c1;
    return true;
  }
  const int c2 = channelSlot(1);
  // The downmix overwrites scratch 1, so it must not be asked for while a writer still has
  // uncommitted data there.
  if (!allowDownmix || !spanFits(c1) || !spanFits(c2) || !spanFits(kScratch1)) return false;
  const int32_t n = std::min({blockSpan(c1), blockSpan(c2), blockSpan(kScratch1)});
  const float* a = at(c1);
  const float* b = at(c2);
  float* d = at(kScratch1);
  // Averages channels 1 and 2 only, also for six-channel content: 0.8 and 0.4 give 0.6.
  for (int32_t i = 0; i < n; ++i) d[i] = (a[i] + b[i]) * 0.5f;
  // Scratch 1 now holds data: mark it so that the next writer and beginBlock clear it.
  scratch1InUse_ = true;
  noteTouched(content_);
  slot = kScratch1;
  return true;
}

// Mono content returns the same slot for both sides, so the two pointers may be equal and a change
// through one shows in the other. Six-channel content is refused, not folded down.
bool InBuffer2_c::stereoReadSlots(int& left, int& right) {
  if (!ready_ || channels_ < 2 || content_ == Content::Six) return false;
  const int c1 = channelSlot(0), c2 = channelSlot(1);
  if (content_ == Content::Mono) {
    if (!spanFits(c1)) return false;
    left = right = c1;
    return true;
  }
  if (!spanFits(c1) || !spanFits(c2)) return false;
  left = c1;
  right = c2;
  return true;
}

bool InBuffer2_c::sixReadSlots(int out[6]) {
  if (!ready_ || channels_ < kMaxChannels) return false;
  // Which channel (1-based) each of the six readers sees, per content layout.
  static constexpr int kMono[6] = {1, 1, 3, 4, 1, 1};
  static constexpr int kStereo[6] = {1, 2, 3, 4, 1, 2};
  static constexpr int kSix[6] = {1, 2, 3, 4, 5, 6};
  // Readers see mono and stereo spread just as sixWriteSlots would spread them, but without
  // copying. Empty content takes the plain one-to-one map.
  const int* map = content_ == Content::Mono ? kMono : content_ == Content::Stereo ? kStereo : kSix;
  for (int c = 0; c < kMaxChannels; ++c) {
    out[c] = channelSlot(map[c] - 1);
    if (!spanFits(out[c])) return false;
  }
  return true;
}

bool InBuffer2_c::monoReadPointer(float** out, bool allowDownmix) {
  int slot;
  if (!out || !monoReadSlot(slot, allowDownmix)) return false;
  *out = at(slot);
  return true;
}

bool InBuffer2_c::stereoReadPointers(float** left, float** right) {
  int l, r;
  if (!left || !right || !stereoReadSlots(l, r)) return false;
  *left = at(l);
  *right = at(r);
  return true;
}

bool InBuffer2_c::sixChannelReadPointers(float* out[6]) {
  int slots[6];
  if (!out || !sixReadSlots(slots)) return false;
  for (int c = 0; c < kMaxChannels; ++c) out[c] = at(slots[c]);
  return true;
}

// ---- inputs and mixing -------------------------------------------------------------------

// Adds the inputs into the writer handed out for them. Onto empty content the input is
// copied instead: an external bus's channels hold whatever the caller left there.
void InBuffer2_c::addInput(const float* const* inputs, int inputCount, int32_t n) {
  const bool wasEmpty = content_ == Content::Empty;
  int slots[2];
  if (inputCount == 1) {
    if (!monoWriteSlot(slots[0], false)) return;
  } else {
    if (!stereoWriteSlots(slots[0], slots[1])) return;
  }
  for (int k = 0; k < inputCount; ++k) {
    // Input beyond the end of the current block is dropped.
    const int32_t m = std::min(n, blockSpan(slots[k]));
    if (m <= 0) continue;
    if (wasEmpty && !writerOnScratch_)
      std::memcpy(at(slots[k]), inputs[k], sizeof(float) * size_t(m));
    else
      addSamples(at(slots[k]), inputs[k], m);
  }
  if (inputCount == 1)
    commitMono();
  else
    commitStereo();
}

void InBuffer2_c::addMono(const float* samples, int32_t n) {
  // Refuses while another writer is out, as both would be handed the same slots and the first
  // commit would close the other's write.
  if (!samples || n < 1 || !ready_ || channels_ < 1 || (writeState_ >= 1 && writeState_ <= 3)) return;
  // Skipping quiet input leaves an empty bus empty, so nothing has to be cleared or mixed for it
  // later.
  if (inputIsSilent(samples, n)) return;
  addInput(&samples, 1, n);
}

void InBuffer2_c::addStereo(const float* left, const float* right, int32_t n) {
  if (!left || !right || n < 1 || !ready_ || channels_ < 1 || (writeState_ >= 1 && writeState_ <= 3)) return;
  // Both sides must be quiet; if one carries sound, the pair is written whole.
  if (inputIsSilent(left, n) && inputIsSilent(right, n)) return;
  const float* inputs[2] = {left, right};
  addInput(inputs, 2, n);
}

void InBuffer2_c::transferFrom(InBuffer2_c* source, int32_t n, bool forceStereo, const float* gains, Mix mode) {
  if (!ready_ || !source) return;
  n = std::max(n, 0);
  // Each move is limited by both buses, as they may differ in length and offset.
  auto move = [&](int dst, int src) {
    const int32_t m = std::min({n, blockSpan(dst), source->blockSpan(src)});
    if (m <= 0) return;
    // Copy replaces what is in the slot handed out. Where that is a scratch slot, the commit still
    // adds the result to the wider content.
    if (mode == Mix::Add)
      addWithGainSteps(at(dst), source->at(src), m, gains);
    else
      copyWithGainSteps(at(dst), source->at(src), m, gains);
  };
  const Content from = source->content_;
  if (forceStereo || from == Content::Stereo) {
    int l, r, sl, sr;
    if (stereoWriteSlots(l, r)) {
      if (source->stereoReadSlots(sl, sr)) {
        move(l, sl);
        move(r, sr);
      }
      // Runs even when the source could not be read, because a writer left open would make addMono
      // and addStereo refuse.
      commitStereo();
    }
  } else if (from == Content::Six) {
    int d[6], s[6];
    if (sixWriteSlots(d)) {
      if (source->sixReadSlots(s))
        for (int c = 0; c < kMaxChannels; ++c) move(d[c], s[c]);
      commitSixChannel();
    }
  } else if (from == Content::Mono) {
    int d, s;
    if (monoWriteSlot(d, false)) {
      if (source->monoReadSlot(s, false)) move(d, s);
      commitMono();
    }
  }
  // Reached with state 0 when no writer was opened, as with an empty source; the bus then takes
  // over the source's state.
  if (writeState_ == 0) writeState_ = source->writeState_;
}

void InBuffer2_c::mixFrom(InBuffer2_c* source, int32_t n, bool forceStereo, const float* gains) {
  transferFrom(source, n, forceStereo, gains, Mix::Add);
}

void InBuffer2_c::copyFrom(InBuffer2_c* source, int32_t n, bool forceStereo, const float* gains) {
  transferFrom(source, n, forceStereo, gains, Mix::Copy);
}

void InBuffer2_c::addScaled(InBuffer2_c* source, int32_t n, float gain) {
  if (!ready_ || !source || source->content_ != Content::Stereo) return;
  int sl, sr, l, r;
  // The source is checked before a writer is requested, so a failure here leaves this bus
  // untouched.
  if (!source->stereoReadSlots(sl, sr)) return;
  if (!stereoWriteSlots(l, r)) return;
  const int32_t m = std::min({n, blockSpan(l), blockSpan(r), source->blockSpan(sl), source->blockSpan(sr)});
  float* dl = at(l);
  float* dr = at(r);
  const float* srcL = source->at(sl);
  const float* srcR = source->at(sr);
  for (int32_t i = 0; i < m; ++i) {
    dl[i] += gain * srcL[i];
    dr[i] += gain * srcR[i];
  }
  commitStereo();
}

// Adds the bus to plain sample arrays: mono goes to both sides, stereo side by side, and a null
// side is left out. Empty and six-channel content add nothing.
void InBuffer2_c::addInto(float* left, float* right, int32_t n) {
  if (content_ == Content::Mono) {
    int s;
    if (!monoReadSlot(s, false)) return;
    const int32_t m = std::min(n, blockSpan(s));
    if (m <= 0) return;
    if (left) addSamples(left, at(s), m);
    if (right) addSamples(right, at(s), m);
  } else if (content_ == Content::Stereo) {
    int l, r;
    if (!stereoReadSlots(l, r)) return;
    const int32_t m = std::min({n, blockSpan(l), blockSpan(r)});
    if (m <= 0) return;
    if (left) addSamples(left, at(l), m);
    if (right) addSamples(right, at(r), m);
  }
}

void InBuffer2_c::foldToMono(bool average) {
  if (!ready_ || content_ != Content::Stereo) return;
  const int c1 = channelSlot(0), c2 = channelSlot(1);
  if (!spanFits(c1) || !spanFits(c2)) return;
  const int32_t n = std::min(blockSpan(c1), blockSpan(c2));
  // With 0.6 left and 0.2 right the average is 0.4; without averaging the left channel stays at
  // 0.6 and the right is discarded.
  if (average) {
    writeState_ = 1;
    float* a = at(c1);
    const float* b = at(c2);
    for (int32_t i = 0; i < n; ++i) a[i] = (a[i] + b[i]) * 0.5f;
    writeState_ = 4;
  }
  content_ = Content::Mono;
  // Cleared before the flag is dropped, since later writers and beginBlock clear scratch 1 only if
  // a flag says it was used.
  if (scratch1InUse_) {
    clearSlot(kScratch1, 0, clearLength_);
    scratch1InUse_ = false;
  }
  // On an external bus only the current span of channel 2 is cleared, as the rest of that buffer
  // is the caller's.
  if (external_)
    clearSlot(c2, offset_, n);
  else
    clearSlot(c2, 0, clearLength_);
}

bool InBuffer2_c::isSilent() {
  if (content_ == Content::Mono) {
    const int c1 = channelSlot(0);
    // A channel whose span does not fit cannot be read and counts as silent.
    return !spanFits(c1) || spanIsSilent(at(c1), blockSpan(c1));
  }
  if (content_ == Content::Stereo) {
    const int c1 = channelSlot(0), c2 = channelSlot(1);
    if (!spanFits(c1) || !spanFits(c2)) return true;
    return spanIsSilent(at(c1), blockSpan(c1)) && spanIsSilent(at(c2), blockSpan(c2));
  }
  return true;
}

// ---- kernels -----------------------------------------------------------------------------

void InBuffer2_c::addWithGainSteps(float* dst, const float* src, int32_t n, const float* gains) {
  if (!dst || !src) return;
  if (!gains) {
    addSamples(dst, src, n);
    return;
  }
  // One gain serves eight samples, so n samples need n / 8 entries, rounded up: 20 samples read
  // gains[0] to gains[2]. The first gain applies to the first sample of this call, whatever the
  // bus offset.
  for (int32_t i = 0; i < n; ++i) dst[i] += gains[i / 8] * src[i];
}

void InBuffer2_c::copyWithGainSteps(float* dst, const float* src, int32_t n, const float* gains) {
  if (!dst || !src) return;
  // No gain table means unity gain: a plain copy that tolerates overlapping ranges and does
  // nothing when source and target are the same.
  if (!gains) {
    if (n > 0 && dst != src) std::memmove(dst, src, sizeof(float) * size_t(n));
    return;
  }
  for (int32_t i = 0; i < n; ++i) dst[i] = gains[i / 8] * src[i];
}
