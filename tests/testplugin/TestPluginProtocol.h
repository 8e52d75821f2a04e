#pragma once
// What the test-only plug-in answers, shared with the tests that drive it through a host.
#include "platform/vst/AEffect.h"

namespace testplugin {

constexpr VstInt32 kUniqueId = vstFourCC('V', 'T', 's', 't');
constexpr int kNumParams = 3;
constexpr int kNumPrograms = 4;
constexpr int kNumOutputs = 2;
constexpr int kVoices = 8;
constexpr int kMaxEvents = 256;
constexpr const char* kEffectName = "Veltrane Test";
constexpr const char* kVendor = "Tarnwel";
constexpr const char* kProduct = "Veltrane Test Plugin";
constexpr VstInt32 kVendorVersion = 1310;
constexpr short kEditorWidth = 300;
constexpr short kEditorHeight = 200;

// Parameters: "Gain" (display percent, label "%"), "Tune" (-12..+12 semitones, label "semi"),
// "Release" (0..1000 ms, label "ms").
enum Param { kGain = 0, kTune = 1, kRelease = 2 };

// Chunks: a bank is 'VTbk', count, then per program a 24-byte name and the three values;
// a program chunk is 'VTpg' followed by one program. All integers little-endian.
constexpr VstInt32 kBankTag = vstFourCC('V', 'T', 'b', 'k');
constexpr VstInt32 kProgramTag = vstFourCC('V', 'T', 'p', 'g');
constexpr int kProgramBytes = 24 + 4 * kNumParams;
constexpr int kBankBytes = 8 + kNumPrograms * kProgramBytes;

// effVendorSpecific with index kProbe reads a counter (value = Counter); with index kCall the
// plug-in makes one host call (value = HostCall) so tests see the host-call helpers at work.
constexpr VstInt32 kProbe = vstFourCC('P', 'r', 'o', 'b');
constexpr VstInt32 kCall = vstFourCC('C', 'a', 'l', 'l');

enum Counter {
  kOpens, kCloses, kResumes, kSuspends, kBlockSize, kSampleRateHz, kEventsReceived,
  kEditorIdles, kLastKeyChar, kLastKeyVirt, kLastKeyModifier, kKeyUps, kBypass, kStartProcess,
  kBeginSetProgram, kTailSize, kLastProcessFrames,
};

enum HostCall {
  kCallAutomate,      // beginEdit / setParameterAutomated(kTune, opt) / endEdit of "Tune"
  kCallUpdateDisplay, // updateDisplay; answers its result
  kCallHostStrings,   // ptr: char[256] receives "vendor|product|version"
  kCallOutputPins,    // answers the bit mask of connected outputs
  kCallTimeInfo,      // ptr: VstTimeInfo* receives the host record (filter = opt); answers 1 when present
  kCallSendMidi,      // sends one control change B0 07 64 to the host; answers 1 when it accepted
  kCallMasterVersion, // answers getMasterVersion
  kCallWantEvents,    // wantEvents(1)
  kCallCanHostDo,     // ptr: the text; answers canHostDo
  kCallProcessLevel,  // answers getCurrentProcessLevel
};

}  // namespace testplugin
