/*
 * Builds the arpeggio product on top of the note product by giving slot 0 an instrument with a
 * step sequencer and a chord memory. Opening runs the base first, then puts the instrument in its
 * slot, registers its parts and attaches it; blocks for slot 0 then go to it. Tests adjust the
 * sequencer through a vendor call.
 */
#include "ArpFixture.h"

#include <cmath>
#include <new>

#include "framework/AllocationShortage.h"

ArpInstrument::ArpInstrument() {
  auto* s = new StepSeq2_c;
  s->attach(0, this, StepSeq2_c::kSteps);  // before its parameters are declared
  setSequencer(0, s);
}

void ArpInstrument::setSampleRate(float rate) {
  InstrumentWithSeq2_c::setSampleRate(rate);
  for (StepSeq2_c* s : seq_)
    if (s != nullptr) s->setSampleRate(rate);
  chordMem_.setSampleRate(rate);
}

ArpSynth::ArpSynth(audioMasterCallback audioMaster) : NotesSynth(audioMaster) {
  setUniqueID(vstFourCC('T', 'W', 'A', '1'));
}

void ArpSynth::open() {
  if (isOpened()) return;
  NotesSynth::open();
  // The base open can fail; the slot is then left alone and a later open can try again.
  if (!isOpened()) return;
  initialising_.fetch_add(1);
  instruments_[0] = &arp;
  // Registered, so parameter changes reach the parts; never stored in programs.
  int row = -1;
  registerPart(&row, arp.sequencer(0), 0x7001, 1, 1);
  registerPart(&row, &arp.chordMemory(), 0x7002, 1, 1);
  arp.attachToSynth(this, 0, kVoiceCount, false);
  initialising_.fetch_sub(1);
}

void ArpSynth::renderInstrument(int slot, int n) {
  setBlockLength(n);
  if (slot == 0) arp.renderBlock(n);
}

VstIntPtr ArpSynth::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (index != arpfixture::kArpParameter) return NotesSynth::vendorSpecific(index, value, ptr, opt);
  StepSeq2_c* s = arp.sequencer(0);
  // The value is used as a parameter index, so it is checked before the cast. The setting is
  // rounded to the nearest integer: 49.6 is stored as 50.
  if (s == nullptr || value < 0 || value >= StepSeq2_c::kParamCount) return 0;
  s->setValue(0, static_cast<int>(value), static_cast<int>(std::lround(opt)));
  return 1;
}

std::unique_ptr<Synth> makeArpSynth(audioMasterCallback audioMaster) { return makeOwned<ArpSynth>(audioMaster); }
