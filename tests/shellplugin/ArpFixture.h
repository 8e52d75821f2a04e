#pragma once
// The note product with an arpeggiator: slot 0's instrument passes played notes through the
// chord memory and one 'SEQ2' sequencer before they start the cosine voices, so the step
// grid, the gate and the picked pitches can be measured in the host output.
#include "NotesFixture.h"
#include "voice/InstrumentWithSeq2_c.h"

class ArpInstrument : public InstrumentWithSeq2_c {
 public:
  ArpInstrument();
  void setSampleRate(float rate) override;
};

class ArpSynth : public NotesSynth {
 public:
  explicit ArpSynth(audioMasterCallback audioMaster);
  void open() override;
  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

  ArpInstrument arp;

 protected:
  void renderInstrument(int slot, int n) override;
};

std::unique_ptr<Synth> makeArpSynth(audioMasterCallback audioMaster);

// Sequencer settings of the arpeggio product: effVendorSpecific index kArpParameter, value
// the sequencer's parameter index, opt the parameter's value (its own units, e.g. percent).
namespace arpfixture {
constexpr VstInt32 kArpParameter = vstFourCC('A', 'r', 'p', '2');
}  // namespace arpfixture
