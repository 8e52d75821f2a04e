#pragma once
#include <string>
#include <vector>

#include "framework/Part_c.h"
#include "framework/SynthServices.h"
#include "voice/SequencerHost.h"

// A synth that plays the parameter-changed hub: every change reaches the part's update,
// and every notification is counted.
struct HubSynth : SynthServices {
  int notifications = 0;
  void updateInstanceOfPart(int copy, Part_c* part, int index) override {
    if (part != nullptr) part->update(UpdateParameterChanged, copy, index);
  }
  void notifyPartParameterChanged(Part_c*, int, int, int, int) override { ++notifications; }
  void fireAudioRoutesFor(Part_c*, int) override {}
  double noteLengthSeconds(int) override { return 0.125; }
};

// An instrument that records what a sequencer asks of it.
struct RecordingHost : SequencerHost {
  struct FileOp {
    Part_c* part;
    int copy;
    int operation;
    std::string name;
  };
  std::vector<NoteC_c> played, stopped;
  std::vector<FileOp> fileOps;
  int resyncs = 0;
  int32_t instrumentIndex() const override { return 3; }
  void playNote(const NoteC_c& n, const NoteC_c&) override { played.push_back(n); }
  void stopNote(const NoteC_c& n) override { stopped.push_back(n); }
  void requestSequencerResync() override { ++resyncs; }
  void moduleFileOperation(Part_c* part, int copy, int operation, const char* name) override {
    fileOps.push_back({part, copy, operation, name != nullptr ? name : ""});
  }
};
