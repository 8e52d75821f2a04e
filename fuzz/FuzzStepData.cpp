// Feeds arbitrary bytes as a sequencer's "StepData" and step texts, through the parameter
// as a loaded program would set them, and checks that only texts of the exact length are
// taken and that the transfer to the newer sequencer stays in range.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/SynthServices.h"
#include "voice/StepSeq_c.h"
#include "voice/StepString.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

struct QuietSynth : SynthServices {
  void updateInstanceOfPart(int copy, Part_c* part, int index) override { part->update(1, copy, index); }
  void notifyPartParameterChanged(Part_c*, int, int, int, int) override {}
  void fireAudioRoutesFor(Part_c*, int) override {}
  double noteLengthSeconds(int) override { return 0.125; }
};

struct NullHost : SequencerHost {
  int32_t instrumentIndex() const override { return 0; }
  void playNote(const NoteC_c&, const NoteC_c&) override {}
  void stopNote(const NoteC_c&) override {}
  void requestSequencerResync() override {}
  void moduleFileOperation(Part_c*, int, int, const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  // Exact-size copies, so a read past the text is caught.
  std::vector<char> raw(data, data + size);
  raw.push_back('\0');
  uint8_t notes[StepSeq_c::kMaxSteps], velocities[StepSeq_c::kMaxSteps];
  const size_t textLength = std::strlen(raw.data());
  check(StepSeq_c::parseStepData(raw.data(), notes, velocities) == (textLength == 258));
  StepFields f;
  check(StepString::parse(raw.data(), f) == (textLength == 7));

  static QuietSynth synth;
  static NullHost host;
  StepSeq_c seq;
  seq.attach(0, &host, 128);
  ParaSet_c* set = nullptr;
  seq.declareParameters(&set, 1);
  seq.attach(&synth, nullptr);
  seq.setSampleRate(44100.0f);
  seq.setText(0, StepSeq_c::kStepData, raw.data());
  StepSeqTransfer t;
  check(seq.exportTransfer(0, t));
  check(t.length >= 2 && t.length <= 32);
  for (const auto& step : t.steps) {
    check(std::strlen(step) == 7);
    StepFields g;
    check(StepString::parse(step, g));
    check(g.noteOffset >= -48 && g.noteOffset <= 48 && g.velocity >= 0 && g.velocity <= 128);
  }
  return 0;
}
