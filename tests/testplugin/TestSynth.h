/*
 * Keeps programs, voices, queued events and counters in fixed-size arrays, so queueing and
 * rendering notes allocates no memory. Events wait in pending between processEvents and the next
 * block, then act on voices through handleMidi. Sound, parameters and chunks all work on the same
 * programs, picked by the inherited curProgram.
 */
#pragma once
// A small instrument built on our VST layer: a sine per note, three parameters, four
// programs, chunks and an editor frame, so tests can prove the layer through the binary interface.
#include <array>

#include "platform/vst/AudioEffectX.h"
#include "TestPluginProtocol.h"

class TestSynth : public AudioEffectX {
 public:
  explicit TestSynth(audioMasterCallback audioMaster);

  void open() override;
  void close() override;
  void suspend() override;
  void resume() override;
  void setSampleRate(float rate) override;
  void setBlockSize(VstInt32 size) override;

  void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
  void process(float** inputs, float** outputs, VstInt32 frames) override;
  VstInt32 processEvents(VstEvents* events) override;

  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void getParameterLabel(VstInt32 index, char* label) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;

  void setProgram(VstInt32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  VstInt32 getChunk(void** data, bool isPreset) override;
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  VstPlugCategory getPlugCategory() override { return kPlugCategSynth; }
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override { return testplugin::kVendorVersion; }
  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
  VstInt32 canDo(char* text) override;
  VstInt32 getNumMidiInputChannels() override { return 16; }
  VstInt32 getNumMidiOutputChannels() override { return 1; }
  bool setBypass(bool onOff) override;
  VstInt32 getGetTailSize() override;
  bool beginSetProgram() override;
  VstInt32 startProcess() override;

  // Counters the editor and tests read back (vendorSpecific kProbe).
  void count(testplugin::Counter c, VstIntPtr value) { counters[c] = value; }
  // Adds to a running total such as kOpens, where count replaces a last-seen value such as
  // kBlockSize.
  void bump(testplugin::Counter c) { ++counters[c]; }

 private:
  // The 24 name bytes, terminator included, match the chunk layout, and the values are the
  // normalized 0..1 parameters in Param order.
  struct Program {
    char name[24];
    float values[testplugin::kNumParams];
  };
  // A note of -1 marks a free voice. A released one stays taken until its envelope, which starts
  // at 1, has dropped to 0.
  struct Voice {
    int note = -1;
    bool released = false;
    double phase = 0.0;
    double step = 0.0;
    float amplitude = 0.0f;
    float envelope = 0.0f;
  };
  // The frame counts from the start of the next block and is never negative, because processEvents
  // raises it to 0.
  struct PendingEvent {
    VstInt32 frame;
    unsigned char bytes[3];
  };

  void handleMidi(const unsigned char* bytes);
  void noteOn(int note, int velocity);
  void noteOff(int note);
  void render(float* left, float* right, VstInt32 frames, bool accumulate);
  void renderSpan(float* left, float* right, VstInt32 from, VstInt32 to, bool accumulate);
  double noteStep(int note) const;
  // Returns a reference, so setParameter and setChunk change the stored program itself.
  Program& current() { return programs[static_cast<size_t>(curProgram)]; }

  std::array<Program, testplugin::kNumPrograms> programs{};
  std::array<Voice, testplugin::kVoices> voices{};
  std::array<PendingEvent, testplugin::kMaxEvents> pending{};
  // Only the slots below this count are valid; render and suspend reset it without clearing the
  // array.
  int pendingCount = 0;
  // Has more slots than Counter has names; the spare ones stay 0.
  std::array<VstIntPtr, 32> counters{};
  // Sized for a bank, the larger of the two chunk kinds.
  unsigned char chunkBuffer[testplugin::kBankBytes] = {};
};
