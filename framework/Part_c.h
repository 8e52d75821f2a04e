#pragma once
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/ParaSet_c.h"
#include "framework/Parameter_c.h"
#include "framework/SynthServices.h"

#include "framework/Note_c.h"

// A four-character part id whose numeric value spells the code from the most significant byte.
constexpr int32_t partId(const char (&c)[5]) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(c[3])));
}

class Part_c;
class PathName_c;
class InBuffer2_c;
class NoteFreqTable_c;

// Reasons passed to PartGroup_c::update. Copy -1 and parameter -1 mean all.
enum UpdateReason : int {
  UpdateParameterChanged = 1,  // one parameter of a copy changed
  UpdateCopyReplaced = 2,      // a copy's parameters were replaced (load, paste)
  UpdateReset = 3,             // reset or enable
  UpdateNoteStart = 4,         // a note starts
  UpdateRefresh = 5,           // refresh (tempo change)
  UpdateSampleRate = 6,        // the sample rate changed
};

// A node of the module tree: up to 128 children, to which it fans out the sample rate,
// clearing, resets, parameter resets, notes and the fade-out tick. Children are not owned.
class PartGroup_c {
public:
  static constexpr int kMaxChildren = 128;

  PartGroup_c() = default;
  PartGroup_c(const PartGroup_c&) = delete;
  PartGroup_c& operator=(const PartGroup_c&) = delete;
  virtual ~PartGroup_c() = default;

  virtual void setSampleRate(float rate);
  virtual void clear();
  virtual void reset();
  virtual void resetAllParameters();
  virtual void update(int reason, int copy, int index);
  virtual void allParametersChanged(int copy);
  virtual void noteOn(int copy, Note_c note, bool retrigger, bool legato);
  virtual void noteOff(int copy, Note_c note);
  virtual void tick();
  virtual void addChild(int index, Part_c* child);
  virtual void removeChild(int index);
  virtual void resetState();
  virtual void updateActive(int reason);
  virtual void activate(int reason);

  SynthServices* getSynth() const { return synth; }
  float getSampleRate() const { return sampleRate; }
  float getInverseRate() const { return inverseRate; }
  int getChildCount() const { return childCount; }
  Part_c* getChild(int index) const;
  bool isResetPending() const { return resetPending; }
  void clearResetPending() { resetPending = false; }

protected:
  SynthServices* synth = nullptr;
  float sampleRate = -1.0f;
  float inverseRate = -1.0f;          // 1 / rate; 1e9 for a rate of 0
  float twiceInverseRate = -1.0f;     // 2 / rate (voices render at twice the rate)
  bool resetPending = false;
  std::atomic<bool> active{false};
  Part_c* children[kMaxChildren] = {};
  int32_t childCount = 0;
};

// Linked parameter pair: A drives B over B's range above its minimum (minimum = off).
struct ParameterLink {
  int32_t a = -1;
  int32_t b = -1;
  bool inverted = false;
};

// The module base every engine object derives from: a parameter set (owned or shared)
// with the copy being played, the synth services, note and rate factors, enable and
// processing flags, linked and paired parameters, bus pointers and modulation inputs.
class Part_c : public PartGroup_c {
public:
  static constexpr int kMaxCopy = 439;
  static constexpr int kLinkPairs = 4;
  static constexpr int kModInputs = 16;

  Part_c() = default;
  ~Part_c() override;

  // Tree fan-out with the module's own additions.
  void setSampleRate(float rate) override;
  void clear() override;
  void resetAllParameters() override;
  void noteOn(int copy, Note_c note, bool retrigger, bool legato) override;
  void noteOff(int copy, Note_c note) override;

  virtual void setSynth(SynthServices* s);
  virtual void setParent(PartGroup_c* p);
  virtual void attach(SynthServices* s, NoteFreqTable_c* tuningTable);
  virtual void createParaSet(ParaSet_c** slot, int copies, int count);
  virtual bool createParaSetMCFACT(ParaSet_c** slot, int copies, int count);
  virtual void resetCopies(int first, int end);
  virtual void declareParameters(ParaSet_c** slot, int copies);
  virtual void declareGlobalParameters(ParaSet_c** slot);
  virtual void setInstanceIndex(int i);
  virtual int getInstanceIndex() const;
  virtual void clearBuffers();
  virtual int32_t copyChunkSize(int copy) const;
  virtual int32_t writeCopyChunk(void* dest, int32_t capacity, int copy) const;
  virtual Parameter_c* getParameter(int copy, int index) const;
  virtual void setNormalizedValue(int copy, int index, float x);
  virtual float getNormalizedValue(int copy, int index) const;
  virtual void setValue(int copy, int index, int32_t v);
  virtual void setMaxValue(int copy, int index, int32_t m);
  virtual void setMinValue(int copy, int index, int32_t m);
  virtual float getScaledValue(int copy, int index) const;
  virtual int32_t getValue(int copy, int index) const;
  virtual bool getBool(int copy, int index) const;
  virtual void setBool(int copy, int index, bool flag);
  virtual float getDefaultNormalized(int copy, int index) const;
  virtual int32_t findEnumValue(int copy, int index, const char* text) const;
  virtual float getGain(int copy, int index) const;
  virtual void setText(int copy, int index, const char* text);
  virtual void setString(int copy, int index, const std::string& s);
  void setPath(int copy, int index, const PathName_c& path);
  virtual void getText(int copy, int index, std::string& out) const;
  virtual void getString(int copy, int index, std::string& out) const;
  void getPath(int copy, int index, PathName_c& out) const;
  virtual void getUnit(int copy, int index, std::string& out) const;
  virtual void formatNormalized(int copy, int index, float x, std::string& out) const;
  virtual void getDisplayText(int copy, int index, std::string& out) const;
  virtual void getName(int copy, int index, std::string& out) const;
  virtual float getStep(int index, int direction);
  virtual void copyParameterTo(int copy, int filterIndex, int index, Part_c* target, int targetIndex);
  virtual int linkParameters(int pair, int a, int b);
  virtual int linkParametersInverted(int pair, int a, int b);
  virtual int32_t getId() const;
  virtual float getOutputValue(int index);
  virtual bool isTempoSynced() const;
  virtual bool isActive() const;
  virtual void restart();
  virtual void parameterWillChange(int copy, int index);
  virtual void parameterChanged(int copy, int index);
  virtual void propagateLinked(int copy, int changed, int a, int b, bool inverted);
  virtual void setPairedParameters(const int32_t* list);
  virtual void copyPairedValues(int copy, int flag);
  virtual void savePairedValues(int copy, int flag);
  virtual void restorePairedValues(int copy, int flag);
  virtual void startNote(int copy, Note_c note, bool retrigger);
  virtual void spareHook();
  virtual void spareNoteHook(int copy, int flag, Note_c note);
  virtual void enable();
  virtual void disable();
  virtual void refresh();
  virtual float applyKeyTracking(float& value, float amount) const;
  virtual float applyVelocity(float& value, float amount) const;
  virtual void setInputBus(InBuffer2_c* bus);
  virtual void setSecondInputBus(InBuffer2_c* bus);
  virtual void setOutputBuses(InBuffer2_c* busA, InBuffer2_c* busB);
  virtual void setOutputBusesForCopy(int copy, InBuffer2_c* busA, InBuffer2_c* busB);
  virtual InBuffer2_c* getInputBus(int selector) const;
  virtual InBuffer2_c* getOutputBus(int selector) const;
  virtual float* addSample(float*& cursor, float x);
  virtual float* putSample(float*& cursor, float x);
  virtual void beginBlock();
  virtual void endBlock();
  virtual int32_t delaySamples(const Parameter_c* params, int timeIndex, int syncIndex, int32_t maximum) const;

  // Longest wait of disable() for a block in progress before it gives up.
  static constexpr uint32_t kDisableWaitMs = 5000;
  static constexpr uint32_t kDisablePollMs = 5;

  // Plain accessors.
  ParaSet_c* getParaSet() const { return paraSet; }
  bool ownsParaSet() const { return ownsSet; }
  const char* getIdText() const { return idText; }
  PartGroup_c* getParent() const { return parent; }
  NoteFreqTable_c* getTuning() const { return tuning; }
  int getCurrentCopy() const { return currentCopy; }
  const Note_c& getNote() const { return note; }
  Parameter_c* getCopyParameters() const { return copyParams; }
  float getKeyFactor() const { return keyFactor; }
  float getVelocityFactor() const { return velocityFactor; }
  float getRateFactor() const { return rateFactor; }
  float getRateRatio() const { return rateRatio; }
  float getRateFactorPow() const { return rateFactorPow; }
  bool isEnabled() const { return enabled.load(); }
  bool isProcessing() const { return processing.load(); }
  bool isNoteActive() const { return noteActive; }
  bool areBusesBound() const { return busesBound; }
  void setAutoBindBuses(bool on) { autoBindBuses = on; }
  const ParameterLink& getLink(int pair) const;
  float getModInput(int i) const { return (i >= 0 && i < kModInputs) ? modInputs[i] : 0.0f; }
  void setModInput(int i, float v) { if (i >= 0 && i < kModInputs) modInputs[i] = v; }
  // Where an owner's modulation writes input i; null outside 0..15.
  float* modInputPointer(int i) { return (i >= 0 && i < kModInputs) ? &modInputs[i] : nullptr; }

protected:
  char idText[5] = {0, 0, 0, 0, 0};
  // Spells getId() into idText (most significant byte first).
  void updateIdText();
  InBuffer2_c* inputA = nullptr;    // latched by beginBlock
  InBuffer2_c* inputB = nullptr;
  InBuffer2_c* outputA = nullptr;
  InBuffer2_c* outputB = nullptr;
  InBuffer2_c* input1 = nullptr;    // set by the bus setters
  InBuffer2_c* input2 = nullptr;
  InBuffer2_c* output1 = nullptr;
  InBuffer2_c* output2 = nullptr;
  PartGroup_c* parent = nullptr;
  ParaSet_c* paraSet = nullptr;
  Parameter_c* copyParams = nullptr; // first parameter of the copy being played
  int32_t instanceIndex = -1;
  int32_t currentCopy = -1;
  Note_c note;
  float rateFactor = 1.0f;           // min(44100 / rate, 1)
  float rateRatio = 1.0f;            // rate / 44100
  float rateFactorPow = 1.0f;        // rateFactor^0.93
  float keyFactor = 1.0f;            // (note - 60) / 96 at note start
  float velocityFactor = 1.0f;       // velocity curve at note start, about 0.25..4.0
  int32_t* savedPairValues = nullptr;
  int32_t savedPairCount = 0;
  bool noteActive = false;
  bool ownsSet = false;
  bool busesBound = false;
  bool autoBindBuses = false;
  std::atomic<bool> processing{false};
  NoteFreqTable_c* tuning = nullptr;
  float modInputs[kModInputs] = {};
  int32_t* pairedList = nullptr;     // ended by a negative entry
  std::atomic<bool> enabled{true};
  ParameterLink links[kLinkPairs];

private:
  void notifyChanged(int copy, int index);
};

// The largest n allocFloatBuffer serves: the n + 17 floats must be countable in an int (users
// index the buffer's tail with ints) and their bytes in a size_t (the tighter bound in the
// 32-bit build).
constexpr int kMaxFloatBufferLength = SIZE_MAX / sizeof(float) - 17 < static_cast<size_t>(INT_MAX - 17)
                                          ? static_cast<int>(SIZE_MAX / sizeof(float) - 17)
                                          : INT_MAX - 17;

// n + 17 floats, the first n + 16 zeroed; null when n is negative or above
// kMaxFloatBufferLength, or when allocation fails. Free with freeFloatBuffer.
float* allocFloatBuffer(int n);
void freeFloatBuffer(float* buffer);
