#pragma once
#include <cstdint>

// 64 samples of 0.0 shared by every bus of the process: the source of every bus clear
// and the neutral input of additive modulation. Nobody writes into it.
alignas(16) extern float SharedZeroBlock[64];

// An audio bus of up to six channels of float samples for one block. The bus remembers
// what its content really is (nothing, mono, stereo or six-channel) and widens it only
// when a writer or reader needs more channels; narrower writes into wider content go
// through two scratch buffers and are folded in at commit.
//
// Every pointer handed out points at the buffer start plus the sub-block offset, and the
// caller may use blockLength() samples from it: a pointer is refused when that span does
// not fit in the buffer. Operations that take a sample count clamp it to what fits, so no
// caller can make the bus read or write past its buffers.
class InBuffer2_c {
 public:
  enum class Content : uint8_t { Empty = 0, Mono = 1, Stereo = 2, Six = 3 };
  static constexpr int32_t kMaxChannels = 6;
  static constexpr int32_t kSlotCount = 8;
  static constexpr int32_t kSpareSamples = 5;  // own buffers hold length + 5 samples

  InBuffer2_c() = default;
  InBuffer2_c(const InBuffer2_c&) = delete;
  InBuffer2_c& operator=(const InBuffer2_c&) = delete;
  virtual ~InBuffer2_c();

  // Setup.
  // External mode: the channel buffers belong to the caller (bound with setChannelPointers);
  // only the scratch buffers are the bus's own.
  virtual void attachExternal(const char* name, int32_t length, int32_t channels, const float* zeroBlock);
  virtual void configure(const char* name, int32_t length, int32_t channels, const float* zeroBlock,
                         bool voiceBus, bool subBlockBus);
  virtual void resize(int32_t length);
  // Binds the caller's channel buffers (external mode), pointer i for channel i + 1.
  // samplesPerChannel is how many samples each of them holds; accesses never go past it.
  virtual void setChannelPointers(float* const* pointers, int32_t samplesPerChannel);
  // The count of the caller's buffers for this block, the pointers kept (external mode).
  // Hosts reuse their output arrays with block sizes that vary: a count kept from the block
  // that bound the pointers would refuse the later sub-blocks of a longer block.
  virtual void setExternalSamples(int32_t samplesPerChannel);
  virtual int32_t channelCount() const { return channels_; }

  // Block cycle.
  virtual void duplicateLeft(int32_t count);
  virtual void beginBlock(int32_t n);
  virtual bool advanceOffset(int32_t n);
  virtual void resetOffset() { offset_ = 0; }

  // Inputs and mixing. gains: one value per 8 samples, or null for unity.
  virtual void addMono(const float* samples, int32_t n);
  virtual void addStereo(const float* left, const float* right, int32_t n);
  virtual void mixFrom(InBuffer2_c* source, int32_t n, bool forceStereo, const float* gains);
  virtual void copyFrom(InBuffer2_c* source, int32_t n, bool forceStereo, const float* gains);
  virtual void addScaled(InBuffer2_c* source, int32_t n, float gain);
  virtual void addInto(float* left, float* right, int32_t n);
  virtual void foldToMono(bool average);
  virtual bool isSilent();

  // Writer and reader access.
  virtual bool monoWritePointer(float** out, bool direct);
  virtual bool stereoWritePointers(float** left, float** right);
  virtual bool sixChannelWritePointers(float* out[6]);
  virtual bool monoReadPointer(float** out, bool allowDownmix);
  virtual bool stereoReadPointers(float** left, float** right);
  virtual bool sixChannelReadPointers(float* out[6]);
  virtual void commitMono();
  virtual void commitStereo();
  virtual void commitSixChannel();

  virtual void setOptionFlag(uint8_t value) { mark_ = value; }

  // Kernels: dst[i] (+)= gains[i / 8] * src[i] for i below n; unity gain without gains.
  virtual void addWithGainSteps(float* dst, const float* src, int32_t n, const float* gains);
  virtual void copyWithGainSteps(float* dst, const float* src, int32_t n, const float* gains);

  // State, for owners and tests.
  const char* name() const { return name_; }
  bool isReady() const { return ready_; }
  bool isExternal() const { return external_; }
  bool voiceBus() const { return voiceBus_; }
  bool subBlockBus() const { return subBlockBus_; }
  uint8_t optionFlag() const { return mark_; }
  Content content() const { return content_; }
  int32_t writeState() const { return writeState_; }
  int32_t length() const { return length_; }
  int32_t blockLength() const { return blockLength_; }
  int32_t clearLength() const { return clearLength_; }
  int32_t offset() const { return offset_; }

 protected:
  virtual void allocateBuffers();
  virtual void freeBuffers();
  virtual void clearAll();
  virtual void clearExtraChannels();
  virtual void clearWritten();
  virtual void updateReady();

 private:
  static constexpr int kScratch1 = 1;
  static constexpr int kScratch2 = 3;
  static int channelSlot(int channel);  // channel 0..5 -> buffer slot
  bool isOwnSlot(int slot) const;
  int32_t slotSize(int slot) const;     // samples the buffer in this slot holds
  int32_t room(int slot) const;         // samples from the offset to the buffer end
  bool spanFits(int slot) const;        // buffer present and offset + block inside it
  int32_t blockSpan(int slot) const;    // block length clamped to the room of the slot
  float* at(int slot) const { return buffers_[slot] + offset_; }
  void clearSlot(int slot, int32_t from, int32_t count);
  void noteTouched(Content width);
  void copySlot(int from, int to);      // over the block span
  void addSlot(int from, int to);       // over the block span

  // Slot-level accessors behind the pointer operations.
  bool monoWriteSlot(int& slot, bool direct);
  bool stereoWriteSlots(int& left, int& right);
  bool sixWriteSlots(int out[6]);
  bool monoReadSlot(int& slot, bool allowDownmix);
  bool stereoReadSlots(int& left, int& right);
  bool sixReadSlots(int out[6]);

  enum class Mix { Add, Copy };
  void transferFrom(InBuffer2_c* source, int32_t n, bool forceStereo, const float* gains, Mix mode);
  void addInput(const float* const* inputs, int inputCount, int32_t n);

  const char* name_ = "unnamed";
  bool voiceBus_ = false;
  bool subBlockBus_ = false;
  uint8_t mark_ = 1;
  const float* zeroBlock_ = nullptr;
  int32_t channels_ = 0;
  int32_t bufferCount_ = 0;
  int32_t length_ = 0;
  int32_t externalSamples_ = 0;  // size of the caller's channel buffers
  int32_t writeState_ = 0;
  bool ready_ = false;
  bool external_ = false;
  Content content_ = Content::Empty;
  Content touched_ = Content::Empty;  // widest layout handed to a writer this block
  bool scratch1InUse_ = false;
  bool scratch2InUse_ = false;
  bool writerOnScratch_ = false;      // the writer out was given scratch buffers
  int32_t blockLength_ = 0;
  int32_t clearLength_ = 0;
  int32_t offset_ = 0;
  float* buffers_[kSlotCount] = {};
};
