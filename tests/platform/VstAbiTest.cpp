// The numbers of the binary interface: hosts and plug-ins built elsewhere agree on these.
// Sizes and field offsets of the records are checked where they are declared.
#include <gtest/gtest.h>

#include "platform/vst/AEffect.h"

namespace vst_abi_test {

// Every check here runs at compile time, so a changed number stops the build of this test before
// anything is run. The expected values are written as literals, since comparing a constant with
// another name from the same header would prove nothing.
static_assert(kEffectMagic == 0x56737450);
static_assert(kVstVersion == 2400);
static_assert(effOpen == 0 && effClose == 1 && effGetChunk == 23 && effSetChunk == 24);
static_assert(effMainsChanged == 12 && effEditGetRect == 13 && effEditIdle == 19);
static_assert(effProcessEvents == 25 && effGetProgramNameIndexed == 29 && effGetOutputProperties == 34);
static_assert(effGetPlugCategory == 35 && effSetBlockSizeAndSampleRate == 43 && effGetEffectName == 45);
static_assert(effGetVendorString == 47 && effGetVendorVersion == 49 && effVendorSpecific == 50 && effCanDo == 51);
static_assert(effIdle == 53 && effGetVstVersion == 58 && effEditKeyDown == 59 && effEditKeyUp == 60);
static_assert(effGetNumMidiInputChannels == 78 && effGetNumMidiOutputChannels == 79);
// Requests from the plug-in to the host are numbered apart from those above, and the two sets
// overlap: 1 is effClose in one direction and audioMasterVersion in the other.
static_assert(audioMasterAutomate == 0 && audioMasterVersion == 1 && audioMasterPinConnected == 4);
static_assert(audioMasterWantMidi == 6 && audioMasterGetTime == 7 && audioMasterProcessEvents == 8);
static_assert(audioMasterIOChanged == 13 && audioMasterGetSampleRate == 16 && audioMasterGetCurrentProcessLevel == 23);
static_assert(audioMasterGetVendorString == 32 && audioMasterGetProductString == 33);
static_assert(audioMasterGetVendorVersion == 34 && audioMasterCanDo == 37);
static_assert(audioMasterUpdateDisplay == 42 && audioMasterBeginEdit == 43 && audioMasterEndEdit == 44);
// Flags are single bits that get combined in one word, so each must stay a distinct power of two:
// 256 is bit 8 and 4096 is bit 12.
static_assert(effFlagsHasEditor == 1 && effFlagsCanReplacing == 16 && effFlagsProgramChunks == 32);
static_assert(effFlagsIsSynth == 256 && effFlagsCanDoubleReplacing == 4096);
static_assert(kPlugCategSynth == 2 && kPlugCategShell == 10);
static_assert(kVstTransportChanged == 1 && kVstTransportPlaying == 2 && kVstPpqPosValid == 0x200);
static_assert(kVstTempoValid == 0x400 && kVstBarsValid == 0x800 && kVstTimeSigValid == 0x2000);
static_assert(kVstMidiType == 1 && kVstSysExType == 6);
static_assert(kVstPinIsActive == 1 && kVstPinIsStereo == 2);

TEST(VstAbi, FourCharacterCodesSpellFromTheHighByte) {
  EXPECT_EQ(vstFourCC('T', 'W', 'V', '1'), 0x54575631);
  // With the top bit set the code is a negative VstInt32, -16777215 here. The literal 0xff000001
  // does not fit a signed 32-bit value, hence the cast on the expected side.
  EXPECT_EQ(vstFourCC('\xff', 0, 0, 1), static_cast<VstInt32>(0xff000001u));
}

}  // namespace vst_abi_test
