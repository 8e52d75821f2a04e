/*
 * Declares the data layouts and numbers that a plug-in and its host share across a binary
 * boundary. The plug-in fills an AEffect and hands it over; the host then calls through its
 * function pointers, with the dispatcher taking an AEffectOpcodes number, and the plug-in calls
 * back through an audioMasterCallback with an AudioMasterOpcodes number. The opcode decides what
 * index, value, ptr and opt mean. Field order, field types and enum values are a contract with
 * separately built binaries, so they must not be reordered or renumbered; the assertions at the
 * end stop the build when a checked size or offset moves.
 */
#pragma once
// The VST 2.4 binary interface: the effect record, events, time information, pins and the
// opcode numbers of both directions, laid out exactly as hosts expect them on x64 and x86.
#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// 32-bit Windows has several calling conventions, and both sides must agree on who cleans up the
// stack, whatever default the compiler is set to.
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

using VstInt16 = int16_t;
using VstInt32 = int32_t;
using VstInt64 = int64_t;
using VstIntPtr = intptr_t;

// A four-character code whose numeric value spells the text from the most significant byte.
constexpr VstInt32 vstFourCC(char a, char b, char c, char d) {
  // Going through unsigned char keeps a character of 0x80 or more from sign-extending over the
  // higher bytes. 'V', 's', 't', 'P' are 0x56, 0x73, 0x74, 0x50 and give 0x56737450.
  return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                               static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

constexpr VstInt32 kEffectMagic = vstFourCC('V', 's', 't', 'P');
// The form in which a plug-in answers effGetVstVersion: 2400 stands for 2.4.
constexpr VstInt32 kVstVersion = 2400;

// Declared ahead because the function types take an AEffect* and the record itself holds pointers
// of those types.
struct AEffect;

using audioMasterCallback = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                    VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                      VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void(VSTCALLBACK*)(AEffect* effect, float** inputs, float** outputs,
                                              VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void(VSTCALLBACK*)(AEffect* effect, double** inputs, double** outputs,
                                                    VstInt32 sampleFrames);
using AEffectSetParameterProc = void(VSTCALLBACK*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float(VSTCALLBACK*)(AEffect* effect, VstInt32 index);

// The record the plug-in entry hands to the host.
struct AEffect {
  VstInt32 magic;                   // kEffectMagic
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;       // deprecated accumulating process
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 numInputs;
  VstInt32 numOutputs;
  // VstAEffectFlags bits ORed together.
  VstInt32 flags;
  // On x64 flags ends at 60 and padding brings this to 64; on x86 it follows directly at 40.
  VstIntPtr resvd1;                 // owned by the host
  VstIntPtr resvd2;
  // Latency in samples, which the host uses to line this plug-in up with other tracks.
  VstInt32 initialDelay;
  VstInt32 realQualities;           // deprecated
  VstInt32 offQualities;            // deprecated
  float ioRatio;                    // deprecated
  // Lets the plain callback functions find their C++ object from the AEffect* they receive.
  void* object;                     // the plug-in's own object
  void* user;
  // Hosts store this number in projects to find the plug-in again, so changing it breaks saved
  // sessions.
  VstInt32 uniqueID;
  VstInt32 version;
  // Overwrites the outputs, where process adds to them; announced by effFlagsCanReplacing.
  AEffectProcessProc processReplacing;
  // Called only when effFlagsCanDoubleReplacing is set and the host has chosen 64-bit processing.
  AEffectProcessDoubleProc processDoubleReplacing;
  // Reserved space that fixes the record's size: 136 + 56 = 192 bytes on x64, 88 + 56 = 144 on
  // x86.
  char future[56];
};

// Single bits, so they combine: a synth with an editor and replacing processing has 1 + 16 + 256 =
// 273. Bits 6 and 7 have no name here.
enum VstAEffectFlags : VstInt32 {
  effFlagsHasEditor = 1 << 0,
  effFlagsHasClip = 1 << 1,     // deprecated
  effFlagsHasVu = 1 << 2,       // deprecated
  effFlagsCanMono = 1 << 3,     // deprecated
  effFlagsCanReplacing = 1 << 4,
  // The plug-in's state is saved through effGetChunk and effSetChunk instead of as separate
  // parameter values.
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsExtIsAsync = 1 << 10,   // deprecated
  effFlagsExtHasBuffer = 1 << 11, // deprecated
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Host -> plug-in dispatcher opcodes.
enum AEffectOpcodes : VstInt32 {
  effOpen = 0,
  // The last call for an instance; the plug-in may free its object here, so the record must not be
  // used afterwards.
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  // This and the next two write text to ptr for the parameter in index: its unit, its current
  // value and its name.
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effGetVu = 9,  // deprecated
  // The rate arrives in opt as a float, while effSetBlockSize uses value.
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  // value is 1 when processing is switched on and 0 when it is switched off.
  effMainsChanged = 12,
  // ptr is an ERect**: the plug-in stores the address of its own rectangle there, which must stay
  // valid after the call.
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditDraw = 16,   // deprecated
  effEditMouse = 17,  // deprecated
  effEditKey = 18,    // deprecated
  effEditIdle = 19,
  effEditTop = 20,    // deprecated
  effEditSleep = 21,  // deprecated
  effIdentify = 22,   // deprecated
  // The plug-in puts the address of its own data in *ptr and returns the size in bytes; index is 0
  // for the whole bank, 1 for the current program.
  effGetChunk = 23,
  effSetChunk = 24,
  // ptr is a VstEvents* for the coming block, sent before that block is processed.
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effString2Parameter = 27,
  effGetNumProgramCategories = 28,  // deprecated
  effGetProgramNameIndexed = 29,
  effCopyProgram = 30,    // deprecated
  effConnectInput = 31,   // deprecated
  effConnectOutput = 32,  // deprecated
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  effGetCurrentPosition = 36,     // deprecated
  effGetDestinationBuffer = 37,   // deprecated
  effOfflineNotify = 38,
  effOfflinePrepare = 39,
  effOfflineRun = 40,
  effProcessVarIo = 41,
  effSetSpeakerArrangement = 42,
  effSetBlockSizeAndSampleRate = 43,  // deprecated
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetErrorText = 46,  // deprecated
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  // ptr names a feature; 1 means yes, -1 no and 0 not known.
  effCanDo = 51,
  effGetTailSize = 52,
  effIdle = 53,          // deprecated
  effGetIcon = 54,       // deprecated
  effSetViewPosition = 55,  // deprecated
  effGetParameterProperties = 56,
  effKeysRequired = 57,  // deprecated
  effGetVstVersion = 58,
  // The key arrives spread over the arguments: character in index, virtual key in value, modifier
  // bits in opt.
  effEditKeyDown = 59,
  effEditKeyUp = 60,
  effSetEditKnobMode = 61,
  effGetMidiProgramName = 62,
  effGetCurrentMidiProgram = 63,
  effGetMidiProgramCategory = 64,
  effHasMidiProgramsChanged = 65,
  effGetMidiKeyName = 66,
  effBeginSetProgram = 67,
  effEndSetProgram = 68,
  effGetSpeakerArrangement = 69,
  // Called repeatedly on a shell: each call returns the next sub-plug-in's ID and writes its name
  // to ptr, until 0 ends the list.
  effShellGetNextPlugin = 70,
  effStartProcess = 71,
  effStopProcess = 72,
  effSetTotalSampleToProcess = 73,
  effSetPanLaw = 74,
  effBeginLoadBank = 75,
  effBeginLoadProgram = 76,
  effSetProcessPrecision = 77,
  effGetNumMidiInputChannels = 78,
  effGetNumMidiOutputChannels = 79,
};

// Plug-in -> host callback opcodes.
enum AudioMasterOpcodes : VstInt32 {
  // Reports a parameter change made by the plug-in: index is the parameter, opt its new value.
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterPinConnected = 4,  // deprecated; the answer 0 means connected
  // Number 5 has no entry here, and the later numbers keep their places.
  audioMasterWantMidi = 6,      // deprecated
  // The answer is a VstTimeInfo* returned as an integer, or 0 if the host has none; value carries
  // the VstTimeInfoFlags wanted.
  audioMasterGetTime = 7,
  audioMasterProcessEvents = 8,
  audioMasterSetTime = 9,        // deprecated
  audioMasterTempoAt = 10,       // deprecated
  audioMasterGetNumAutomatableParameters = 11,  // deprecated
  audioMasterGetParameterQuantization = 12,     // deprecated
  audioMasterIOChanged = 13,
  audioMasterNeedIdle = 14,      // deprecated
  // Width goes in index and height in value.
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetInputLatency = 18,
  audioMasterGetOutputLatency = 19,
  audioMasterGetPreviousPlug = 20,  // deprecated
  audioMasterGetNextPlug = 21,      // deprecated
  audioMasterWillReplaceOrAccumulate = 22,  // deprecated
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetAutomationState = 24,
  audioMasterOfflineStart = 25,
  audioMasterOfflineRead = 26,
  audioMasterOfflineWrite = 27,
  audioMasterOfflineGetCurrentPass = 28,
  audioMasterOfflineGetCurrentMetaPass = 29,
  audioMasterSetOutputSampleRate = 30,       // deprecated
  audioMasterGetOutputSpeakerArrangement = 31,  // deprecated
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterVendorSpecific = 35,
  audioMasterSetIcon = 36,       // deprecated
  audioMasterCanDo = 37,
  audioMasterGetLanguage = 38,
  audioMasterOpenWindow = 39,    // deprecated
  audioMasterCloseWindow = 40,   // deprecated
  audioMasterGetDirectory = 41,
  audioMasterUpdateDisplay = 42,
  // Brackets one gesture, such as a knob drag, with audioMasterEndEdit; the audioMasterAutomate
  // calls go between them.
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
  audioMasterOpenFileSelector = 45,
  audioMasterCloseFileSelector = 46,
  audioMasterEditFile = 47,      // deprecated
  audioMasterGetChunkFile = 48,  // deprecated
  audioMasterGetInputSpeakerArrangement = 49,  // deprecated
};

enum VstPlugCategory : VstInt32 {
  kPlugCategUnknown = 0,
  kPlugCategEffect = 1,
  kPlugCategSynth = 2,
  kPlugCategAnalysis = 3,
  kPlugCategMastering = 4,
  kPlugCategSpacializer = 5,
  kPlugCategRoomFx = 6,
  kPlugSurroundFx = 7,
  kPlugCategRestoration = 8,
  kPlugCategOfflineProcess = 9,
  kPlugCategShell = 10,
  kPlugCategGenerator = 11,
  // A count, not a category to report.
  kPlugCategMaxCount = 12,
};

// The answers to audioMasterGetCurrentProcessLevel, which tell the kind of thread the call was
// made on.
enum VstProcessLevels : VstInt32 {
  kVstProcessLevelUnknown = 0,
  kVstProcessLevelUser = 1,
  kVstProcessLevelRealtime = 2,
  kVstProcessLevelPrefetch = 3,
  kVstProcessLevelOffline = 4,
};

enum VstAutomationStates : VstInt32 {
  kVstAutomationUnsupported = 0,
  kVstAutomationOff = 1,
  kVstAutomationRead = 2,
  kVstAutomationWrite = 3,
  kVstAutomationReadWrite = 4,
};

// Text sizes the host's buffers are guaranteed to hold (including the terminator).
enum VstStringLengths : VstInt32 {
  // With the terminator counted, 24 leaves room for 23 characters.
  kVstMaxProgNameLen = 24,
  kVstMaxParamStrLen = 8,
  kVstMaxVendorStrLen = 64,
  kVstMaxProductStrLen = 64,
  kVstMaxEffectNameLen = 32,
  kVstMaxNameLen = 64,
  kVstMaxLabelLen = 64,
  kVstMaxShortLabelLen = 8,
};

// ---- Events -------------------------------------------------------------------------------

enum VstEventTypes : VstInt32 {
  kVstMidiType = 1,
  kVstAudioType = 2,      // deprecated
  kVstVideoType = 3,      // deprecated
  kVstParameterType = 4,  // deprecated
  kVstTriggerType = 5,    // deprecated
  kVstSysExType = 6,
};

// The common head of the events: a reader checks type first and then casts to the matching struct.
struct VstEvent {
  VstInt32 type;
  VstInt32 byteSize;     // size of the event after these two fields
  VstInt32 deltaFrames;  // sample offset inside the current block
  VstInt32 flags;
  char data[16];
};

enum VstMidiEventFlags : VstInt32 { kVstMidiEventIsRealtime = 1 << 0 };

struct VstMidiEvent {
  VstInt32 type;  // kVstMidiType
  // By the rule in VstEvent this is 32 - 8 = 24.
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  VstInt32 noteLength;
  VstInt32 noteOffset;
  // Up to three raw MIDI bytes. Where char is signed, a note-on status of 0x90 reads as -112, so
  // mask with 0xFF before comparing.
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};

struct VstMidiSysexEvent {
  VstInt32 type;  // kVstSysExType
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  // The length of sysexDump in bytes.
  VstInt32 dumpBytes;
  VstIntPtr resvd1;
  // The data lies outside the event and belongs to the sender, so a receiver that needs it later
  // must copy it.
  char* sysexDump;
  VstIntPtr resvd2;
};

// A block of events; the array really holds numEvents pointers.
struct VstEvents {
  VstInt32 numEvents;
  VstIntPtr reserved;
  // A larger block is allocated past the declared end: on x64 five events need 16 + 5 * 8 = 56
  // bytes, not sizeof's 32.
  VstEvent* events[2];
};

// ---- Time information ---------------------------------------------------------------------

enum VstTimeInfoFlags : VstInt32 {
  kVstTransportChanged = 1,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstTransportRecording = 1 << 3,
  kVstAutomationWriting = 1 << 6,
  kVstAutomationReading = 1 << 7,
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
  kVstSmpteValid = 1 << 14,
  kVstClockValid = 1 << 15,
};

// Apart from samplePos and sampleRate, a field holds meaningful data only when its valid bit is
// set in flags, so check the bit before reading.
struct VstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  // Counted in quarter notes: at a tempo of 120 and 48000 Hz a quarter is 24000 samples, so sample
  // 96000 is 4.0.
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  VstInt32 timeSigNumerator;
  VstInt32 timeSigDenominator;
  VstInt32 smpteOffset;
  VstInt32 smpteFrameRate;
  // The distance to the nearest MIDI clock, at 24 clocks a quarter; negative when that clock has
  // passed.
  VstInt32 samplesToNextClock;
  VstInt32 flags;
};

// ---- Pins, editor rectangle, keys ---------------------------------------------------------

enum VstPinPropertiesFlags : VstInt32 {
  kVstPinIsActive = 1 << 0,
  kVstPinIsStereo = 1 << 1,
  kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties {
  char label[kVstMaxLabelLen];
  VstInt32 flags;
  VstInt32 arrangementType;
  char shortLabel[kVstMaxShortLabelLen];
  char future[48];
};

// The order differs from the Windows RECT, which begins with left: {0, 0, 300, 400} here is 400
// wide and 300 high.
struct ERect {
  VstInt16 top;
  VstInt16 left;
  VstInt16 bottom;
  VstInt16 right;
};

// A key as the host reports it with effEditKeyDown / effEditKeyUp.
struct VstKeyCode {
  VstInt32 character;
  unsigned char virt;
  unsigned char modifier;
};

// Virtual keys (VstKeyCode::virt) and modifier bits (VstKeyCode::modifier) the editor uses.
enum VstVirtualKey : unsigned char {
  // The values are the host's numbers with gaps between them, so they can't be renumbered in
  // sequence.
  VKEY_BACK = 1, VKEY_TAB = 2, VKEY_RETURN = 4, VKEY_ESCAPE = 6, VKEY_SPACE = 7, VKEY_END = 9,
  VKEY_HOME = 10, VKEY_LEFT = 11, VKEY_UP = 12, VKEY_RIGHT = 13, VKEY_DOWN = 14, VKEY_PAGEUP = 15,
  VKEY_PAGEDOWN = 16, VKEY_ENTER = 19, VKEY_DELETE = 22,
};
// These are bits, so shift with control arrives as 1 + 8 = 9; test with & and not ==.
enum VstModifierKey : unsigned char {
  MODIFIER_SHIFT = 1, MODIFIER_ALTERNATE = 2, MODIFIER_COMMAND = 4, MODIFIER_CONTROL = 8,
};

// ---- Layout checks ------------------------------------------------------------------------

static_assert(sizeof(VstEvent) == 32);
// Equal in size to VstEvent, whose four leading fields it shares.
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24 && offsetof(VstMidiEvent, detune) == 28);
// Eight doubles and six 32-bit integers: 64 + 24 = 88.
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstTimeInfo, tempo) == 32 && offsetof(VstTimeInfo, timeSigNumerator) == 64 &&
              offsetof(VstTimeInfo, flags) == 84);
static_assert(sizeof(VstPinProperties) == 128 && offsetof(VstPinProperties, flags) == 64 &&
              offsetof(VstPinProperties, shortLabel) == 72);
static_assert(sizeof(ERect) == 8);
// Four bytes and two single bytes, padded from 6 to 8.
static_assert(sizeof(VstKeyCode) == 8);
#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, dispatcher) == 8 && offsetof(AEffect, process) == 16 &&
              offsetof(AEffect, setParameter) == 24 && offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40 && offsetof(AEffect, numParams) == 44 &&
              offsetof(AEffect, numInputs) == 48 && offsetof(AEffect, numOutputs) == 52 &&
              offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64 && offsetof(AEffect, resvd2) == 72 &&
              offsetof(AEffect, initialDelay) == 80 && offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96 && offsetof(AEffect, user) == 104 &&
              offsetof(AEffect, uniqueID) == 112 && offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120 && offsetof(AEffect, processDoubleReplacing) == 128 &&
              offsetof(AEffect, future) == 136);
// On x64 four bytes of padding follow dumpBytes, moving resvd1 to 24 and sysexDump to 32.
static_assert(sizeof(VstMidiSysexEvent) == 48 && offsetof(VstMidiSysexEvent, sysexDump) == 32);
static_assert(sizeof(VstEvents) == 32 && offsetof(VstEvents, events) == 16);
#elif INTPTR_MAX == INT32_MAX
// With 4-byte pointers the fields up to future need no padding, so dispatcher directly follows
// magic.
static_assert(sizeof(AEffect) == 144);
static_assert(offsetof(AEffect, dispatcher) == 4 && offsetof(AEffect, process) == 8 &&
              offsetof(AEffect, setParameter) == 12 && offsetof(AEffect, getParameter) == 16);
static_assert(offsetof(AEffect, numPrograms) == 20 && offsetof(AEffect, numParams) == 24 &&
              offsetof(AEffect, numInputs) == 28 && offsetof(AEffect, numOutputs) == 32 &&
              offsetof(AEffect, flags) == 36);
static_assert(offsetof(AEffect, resvd1) == 40 && offsetof(AEffect, resvd2) == 44 &&
              offsetof(AEffect, initialDelay) == 48 && offsetof(AEffect, ioRatio) == 60);
static_assert(offsetof(AEffect, object) == 64 && offsetof(AEffect, user) == 68 &&
              offsetof(AEffect, uniqueID) == 72 && offsetof(AEffect, version) == 76);
static_assert(offsetof(AEffect, processReplacing) == 80 && offsetof(AEffect, processDoubleReplacing) == 84 &&
              offsetof(AEffect, future) == 88);
static_assert(sizeof(VstMidiSysexEvent) == 32 && offsetof(VstMidiSysexEvent, sysexDump) == 24);
static_assert(sizeof(VstEvents) == 16 && offsetof(VstEvents, events) == 8);
#else
#error "Unsupported pointer width"
#endif
