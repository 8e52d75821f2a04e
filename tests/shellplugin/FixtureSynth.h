#pragma once
// A small product on the shell for tests: a tiny part with one parameter of each type, a
// stand-in instrument per slot that renders a sine, a filled host-parameter map and an
// editor link that counts what it is told.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/Lock_c.h"
#include "platform/vst/AEffEditor.h"
#include "shell/EditorLink.h"
#include "shell/Synth.h"
#include "voice/Instrument_c.h"
#include "FixtureProtocol.h"

class TinyPart : public Part_c {
 public:
  enum Param { Version, Cutoff, Decimals, Mode, Channel, Key, Gain, Switch, Pan, Curved, Label, Count };
  int32_t getId() const override { return fixture::kTinyPartId; }
  void declareParameters(ParaSet_c** slot, int copies) override;
  void update(int reason, int copy, int index) override;
  std::atomic<int> updates{0};
};

// The tiny part's parameters, declared into a part's set (the effect stand-in has them too).
void declareTinyParameters(Part_c& part, ParaSet_c** slot, int copies);

// Stands in for an instrument: counts resets and clears, and logs what its event queue
// decodes and how far each block renders.
class StubInstrument : public Instrument_c {
 public:
  void handleMidiMessage(const unsigned char bytes[3], bool checkChannel) override;
  void processEvents(int n) override;
  void renderSubBlock(int n) override;
  fixture::EventLog log;

  void reset() override {
    ++resets;
    if (inRender != nullptr && inRender->load()) ++resetsInsideBlock;
    Part_c::reset();
  }
  int resets = 0;
  std::atomic<int> resetsInsideBlock{0};
  const std::atomic<bool>* inRender = nullptr;
  Lock_c lock;
};

// Stands in for the object of an effect slot: one row of the registry for all slots, each
// slot's object an instance of it with the tiny part's parameters.
class StubEffect : public StubInstrument {
 public:
  int32_t getId() const override { return fixture::kTinyPartId; }
  void declareParameters(ParaSet_c** slot, int copies) override { declareTinyParameters(*this, slot, copies); }
};

class FixtureEditor : public AEffEditor, public EditorLink {
 public:
  explicit FixtureEditor(AudioEffect* e) : AEffEditor(e) {}
  void markDirty(int entry, bool immediate) override;
  void requestFullRedraw() override { ++fullRedraws; }
  void setGuiSize(int size) override { guiSize = size; }
  int getGuiSize() override { return guiSize; }
  void applyVisibilityRules(int) override {}
  void editInstrumentChanged(int slot) override { lastEditInstrument = slot; }
  void cancelAllTracking() override { ++cancels; }
  bool onWheel(float distance) override {
    lastWheel = distance;
    return true;
  }

  int markDirtyCount = 0;
  int lastDirty = -1;
  std::vector<int> dirty;  // these three are read when no other thread tells changes
  std::mutex dirtyLock;
  int fullRedraws = 0;
  int guiSize = 0;
  int lastEditInstrument = -1;
  int cancels = 0;
  float lastWheel = 0.0f;
};

class FixtureSynth : public Synth {
 public:
  // With effect slots, each gets a stand-in effect object (map entries kEntryFxCutoff0 and 1
  // address the "Cutoff" of the first two).
  explicit FixtureSynth(audioMasterCallback audioMaster, int instrumentSlots = 1, int effectSlots = 0);
  ~FixtureSynth() override;

  void open() override;
  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
  void tempoChanged() override {
    ++tempoChanges;
    Synth::tempoChanged();
  }
  void transportStarted() override { ++transportStarts; }
  void transportStopped() override { ++transportStops; }
  void outputBuffersChanged() override { ++bufferChanges; }
  void onGlobalParameterChanged(int copy, Part_c* part, int parameter) override;
  void setLockWait(uint32_t ms) { programLockWaitMs_ = ms; }
  bool controllerAssignment(int i, ControllerAssignment& out) override;

  TinyPart tiny;
  std::vector<StubEffect*> fxStubs;
  FixtureEditor* editorObject = nullptr;
  std::vector<StubInstrument*> stubs;
  int tempoChanges = 0;
  int transportStarts = 0;
  int transportStops = 0;
  int bufferChanges = 0;
  int renders = 0;
  int openAttempts = 0;
  int failOpens = 0;
  uint32_t renderCsr = 0;
  int hostCallDepthInRender = -1;
  int32_t song[6] = {};  // bar length, offset, index, playing, numerator, denominator
  std::vector<std::string> hubCalls;  // read when no other thread runs
  std::mutex hubLock;
  double phase = 0.0;
  std::atomic<bool> inRender{false};
  bool useControllerTable = false;
  // Takes slot 0's render lock on a thread of its own and keeps it until released.
  void holdRenderLock(bool on);

 protected:
  bool allocateOpenTables() override;
  void renderInstrument(int slot, int n) override;
  Lock_c* instrumentLock(int slot) override;
  Lock_c* fxLock(int slot) override;

 private:
  std::thread lockHolder_;
  std::atomic<bool> lockHeld_{false}, lockRelease_{false};
};

std::unique_ptr<Synth> makeFixtureSynth(audioMasterCallback audioMaster);
// The same product with two effect slots.
std::unique_ptr<Synth> makeFxFixtureSynth(audioMasterCallback audioMaster);
