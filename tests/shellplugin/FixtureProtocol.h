#pragma once
// What the shell's test product answers, shared by the product and the tests that drive it.
#include "platform/vst/AEffect.h"

namespace fixture {

// effVendorSpecific with index kProbe reads a counter or state (value = Probe); kCommand
// runs a test action (value = Command, opt = its argument).
constexpr VstInt32 kProbe = vstFourCC('P', 'r', 'o', 'b');
constexpr VstInt32 kCommand = vstFourCC('C', 'm', 'n', 'd');

enum Probe {
  kOpened, kReady, kRateKnown, kHostKind, kTempoChanges, kTransportStarts, kTransportStops,
  kBufferChanges, kMarkDirtyCount, kLastDirtyEntry, kFullRedraws, kRenders, kInverseRateTimes1e6,
  kStereoPairs, kMonoOutputs, kOutputCount, kRenderCsr, kRegistryCount, kTinyValue, kResets,
  kSongBarLength, kSongBarOffset, kSongBarIndex, kSongPlaying, kSongNumerator, kSongDenominator,
  kOpenAttempts, kWheelDistanceTimes100, kSampleRateTimes1, kHostCallDepthInRender,
  kMessageCount,       // message boxes shown since kRecordMessages
  kLastMessage,        // ptr: char[512] gets "title|text" of the last box
  kEventLog,           // ptr: an EventLog the instrument of slot 0 copies its log into
  kIdleTimerRunning,
};

enum Command {
  kFailNextOpens,      // opt: the number of open calls whose tables fail to allocate
  kOutputConfig,       // opt: stereo pairs * 100 + mono outputs (before the first block)
  kSongPosition,       // runs getSongPosition; read the result with the kSong... probes
  kSetPacking,         // opt: 1 packs program chunks, 0 not
  kRecordMessages,     // message boxes are recorded (and answered OK) instead of shown
  kSetTinyValue,       // opt: the tiny part's Cutoff value of copy 0
  kMidiCcMode,         // opt: the MIDI CC mode (0 receive only, 1 receive+send)
  kClearEventLog,
  kUseControllerTable, // opt 1: the feedback reads the synth's own assignment table
  kResendFeedback,     // what a program load does: feedback for every assignment (89, -1)
  kGlobalSoundPart,    // opt 1: the tiny part stands in for the product's global sound part
  kHoldRenderLock,     // opt 1: a thread of the product takes slot 0's render lock and keeps
                       // it (as a long program load) until opt 0 releases it
};

// Map entries of the product (host indices of slot 0).
enum Entry {
  kEntryInteger = 0,   // "Tiny 1 Cutoff": integer 20..20000, unit "Hz"
  kEntryDecimals = 1,  // integer with 2 decimals
  kEntryEnum = 2,
  kEntryChannel = 3,
  kEntryNote = 4,
  kEntryLevel = 5,
  kEntryOnOff = 6,
  kEntryPan = 7,
  kEntryCurve = 8,
  kEntryMute = 10,     // SYG1 "Mute" of the edit instrument
  kEntrySolo = 11,
  kEntryDash = 12,     // named "-"
  kEntryLongText = 13, // a text parameter holding 30 characters
  kEntryHidden = 14,   // hidden: writes are ignored
  kEntryFixedCopy = 15,// copy 0 fixed, same target as kEntryInteger
  kEntryUnmapped = 16,
  kEntryFxCutoff0 = 20,  // the effect product only: fxTiny "Cutoff" of effect slot 0
  kEntryFxCutoff1 = 21,  // ... and of effect slot 1
  kEntryReserved = 1240,
  kEntryEditorTag = 1241,  // an editor tag on the integer target
  kEntryLinkedA = 1300,
  kEntryLinkedB = 1301,
};

constexpr int32_t kTinyPartId = 0x544E5931;  // 'TNY1'

// What the instrument of slot 0 decoded (render position at the decode and the bytes) and
// how far it rendered, since the log was last cleared.
struct EventLog {
  static constexpr int kCapacity = 64;
  int32_t count = 0;
  int32_t position[kCapacity] = {};
  unsigned char bytes[kCapacity][3] = {};
  int32_t blocks = 0;            // blocks processed
  int32_t lastBlockLength = 0;
  int32_t furthestRendered = 0;  // largest render position reached inside a block
  int32_t renderedInLastBlock = 0;
};

// Controller assignments of the product: entry kEntryInteger on channels 1 and 2 (the
// second with a negative target), controller 74; kEntryPan on channel 0, controller 10.
constexpr int kFeedbackController = 74;

}  // namespace fixture
