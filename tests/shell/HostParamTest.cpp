// The host-parameter map through the binary interface: names, labels, displays, reads by
// raw index, writes by index mod 4096, automation towards the host and editor notices.
#include <cstring>

#include "ShellHost.h"

namespace host_param_test {

using namespace fixture;

class HostParams : public ShellHost {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load());
    host.open();
  }
};

TEST_F(HostParams, NamesLabelsAndDisplays) {
  EXPECT_EQ(host.parameterName(kEntryInteger), "Tiny 1 Cutoff");
  EXPECT_EQ(host.parameterName(4096 + kEntryInteger), "Tiny 1 Cutoff");
  EXPECT_EQ(host.parameterName(kEntryDash), "hidden/reserved");
  EXPECT_EQ(host.parameterName(kEntryEditorTag), "hidden/reserved");
  // A negative index must get the placeholder too, not a lookup in front of the map.
  EXPECT_EQ(host.parameterName(-5), "hidden/reserved");
  EXPECT_EQ(host.parameterLabel(kEntryInteger), "Hz");
  EXPECT_EQ(host.parameterLabel(kEntryUnmapped), "-");
  EXPECT_EQ(host.parameterDisplay(kEntryInteger), "1000");
  EXPECT_EQ(host.parameterDisplay(kEntryUnmapped), "-");
  EXPECT_EQ(host.parameterDisplay(kEntryMute), "Off");
  // A display text of 30 characters reaches the host cut to 23.
  EXPECT_EQ(host.parameterDisplay(kEntryLongText), "abcdefghijklmnopqrstuvw");
}

// The text takes 23 characters and the terminator lands at index 23. The fill character surviving
// at index 24 proves that nothing was written past those 24 bytes.
TEST_F(HostParams, DisplayIsTerminatedWithinItsBound) {
  char text[64];
  std::memset(text, 'x', sizeof text);
  host.dispatch(effGetParamDisplay, kEntryLongText, 0, text);
  EXPECT_EQ(text[23], '\0');
  EXPECT_EQ(text[24], 'x');
}

TEST_F(HostParams, ReadsUseTheRawIndexWritesTheIndexMod4096) {
  host.setParameter(kEntryInteger, 1.0f);
  // The parameter runs from 20 to 20000, so a normalized 1 reads back as 20000 and 0 as 20.
  EXPECT_EQ(probe(kTinyValue), 20000);
  EXPECT_FLOAT_EQ(host.getParameter(kEntryInteger), 1.0f);
  EXPECT_FLOAT_EQ(host.getParameter(4096 + kEntryInteger), 0.0f);  // no mod on reads
  EXPECT_FLOAT_EQ(host.getParameter(5000), 0.0f);
  host.setParameter(4096 + kEntryInteger, 0.0f);  // the slot part is clamped to the one slot
  EXPECT_EQ(probe(kTinyValue), 20);
  // The map has 1241 entries, so 1241 is the first index past its end, and 4096 + 1300 wraps to
  // 1300, also past it. Writing 1 would move the value from 20 to 20000 if either reached the
  // parameter.
  host.setParameter(1241, 1.0f);
  host.setParameter(4096 + 1300, 1.0f);
  EXPECT_EQ(probe(kTinyValue), 20);
  host.setParameter(kEntryHidden, 1.0f);
  EXPECT_EQ(probe(kTinyValue), 20);
  // This entry drives the same parameter as kEntryInteger, so the write shows up in the same
  // value.
  host.setParameter(kEntryFixedCopy, 1.0f);
  EXPECT_EQ(probe(kTinyValue), 20000);
}

TEST_F(HostParams, ReservedEntryIsNeverWrittenThroughTheMap) {
  EXPECT_EQ(host.parameterName(kEntryReserved), "Saved or Loaded Presets");
  // Zero is what the entry reads anyway, so the test writes 1 to make a write that got through
  // visible.
  host.setParameter(kEntryReserved, 1.0f);
  EXPECT_FLOAT_EQ(host.getParameter(kEntryReserved), 0.0f);
}

TEST_F(HostParams, EditsReachTheHostOnlyForHostParameters) {
  host.clearCalls();
  VstIntPtr marks = probe(kMarkDirtyCount);
  // The host made this change itself: the editor has to hear of it, but sending it back as
  // automation would echo the host's own write. The dirty count is compared with its earlier value
  // because opening may already have marked entries.
  host.setParameter(kEntryLevel, 0.5f);
  EXPECT_GT(probe(kMarkDirtyCount), marks);
  EXPECT_EQ(probe(kLastDirtyEntry), kEntryLevel);
  EXPECT_EQ(host.countCalls(audioMasterAutomate), 0u);
}

TEST_F(HostParams, MouseWheelReachesTheEditor) {
  // The wheel distance travels in the float argument, and 1.5 is probed as 150 hundredths. The
  // second call differs in its value argument, is not taken as a wheel message and returns 0.
  EXPECT_EQ(host.dispatch(effVendorSpecific, 0x73744341, 0x57686565, nullptr, 1.5f), 1);
  EXPECT_EQ(probe(kWheelDistanceTimes100), 150);
  EXPECT_EQ(host.dispatch(effVendorSpecific, 0x73744341, 1, nullptr, 2.0f), 0);
}

TEST_F(HostParams, ProgramNamesAreBoundedAndTerminated) {
  bool ok = false;
  EXPECT_EQ(host.programNameIndexed(0, &ok), "unknown");
  EXPECT_TRUE(ok);
  // Index 200 lies beyond the 160 programs, so the query must report failure instead of handing
  // out a name.
  host.programNameIndexed(200, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(host.programName(), "unknown");
}

}  // namespace host_param_test
