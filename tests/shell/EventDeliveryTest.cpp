// MIDI delivery through the binary interface: events reach the instrument's queue and are
// decoded in frame order inside the block; events beyond the block; controller feedback.
#include <vector>

#include "ShellHost.h"

namespace event_delivery_test {

using namespace fixture;

namespace {

class Delivery : public ShellHost {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load());
    host.start(48000.0f, 64);
    host.processBlock({}, 64);  // audio has started
    // Clearing comes last, after the warm-up block, so that the counts and positions in a test
    // belong to its own events.
    command(kClearEventLog);
  }
  // The plug-in fills the caller's struct through the pointer argument, so test and plug-in must
  // be built with the same EventLog layout.
  EventLog log() {
    EventLog l;
    host.dispatch(effVendorSpecific, kProbe, kEventLog, &l);
    return l;
  }
  // Builds a control change on the first MIDI channel; frame is the offset from the start of the
  // block.
  static vhost::TimedMidi cc(int frame, int controller, int value) {
    vhost::TimedMidi m;
    m.frame = frame;
    m.bytes[0] = 0xB0;
    m.bytes[1] = static_cast<unsigned char>(controller);
    m.bytes[2] = static_cast<unsigned char>(value);
    return m;
  }
};

TEST_F(Delivery, EventsAreDecodedInFrameOrderAtTheirFrames) {
  // The events go in out of order. The third byte identifies each one: 1 was sent first but sits
  // at frame 10 and comes out last, while 2 and 3 share frame 5 and must keep their sending order.
  host.processBlock({cc(10, 20, 1), cc(5, 20, 2), cc(5, 20, 3), cc(0, 20, 4)}, 64);
  const EventLog l = log();
  ASSERT_EQ(l.count, 4);
  const int value[] = {4, 2, 3, 1};
  const int position[] = {0, 5, 5, 10};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(l.bytes[i][2], value[i]) << i;
    EXPECT_EQ(l.position[i], position[i]) << i;
  }
  // Splitting the block at frames 5 and 10 must still add up to 64 rendered frames.
  EXPECT_EQ(l.renderedInLastBlock, 64);
  EXPECT_EQ(l.furthestRendered, 64);
}

TEST_F(Delivery, AnEventBeyondTheBlockIsHandledAtItsEndAndRenderingStopsThere) {
  VstMidiEvent late{};
  late.type = kVstMidiType;
  late.byteSize = sizeof late;
  late.deltaFrames = 1000;
  late.midiData[0] = static_cast<char>(0xB0);
  late.midiData[1] = 21;
  late.midiData[2] = 9;
  // Laid out like VstEvents with room for one pointer, and dispatched directly so that the frame
  // of 1000 reaches the plug-in as written.
  struct {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[1];
  } list{1, 0, {reinterpret_cast<VstEvent*>(&late)}};
  EXPECT_EQ(host.dispatch(effProcessEvents, 0, 0, &list), 1);
  host.processBlock({}, 64);
  EventLog l = log();
  ASSERT_EQ(l.count, 1);
  // Frame 1000 is held at the block length of 64, so the event is decoded after the last rendered
  // frame instead of being lost or rendering past the buffers.
  EXPECT_EQ(l.position[0], 64);
  EXPECT_EQ(l.renderedInLastBlock, 64);
  EXPECT_EQ(l.furthestRendered, 64);
  host.processBlock({}, 64);  // nothing stays queued
  // The log is not cleared between the blocks, so a count still at 1 means that the event was not
  // decoded a second time.
  EXPECT_EQ(log().count, 1);
}

TEST_F(Delivery, ControllerFeedbackGoesToTheHostFromTheNextBlock) {
  command(kMidiCcMode, 1.0f);
  host.setParameter(kEntryInteger, 1.0f);
  EXPECT_TRUE(host.eventsFromPlugin().empty());  // not from the thread that changed it
  host.processBlock({}, 64);
  const std::vector<VstMidiEvent> sent = host.eventsFromPlugin();
  ASSERT_EQ(sent.size(), 2u);  // both assignments of the entry, channels 1 and 2
  for (size_t i = 0; i < sent.size(); ++i) {
    const VstMidiEvent& e = sent[i];
    EXPECT_EQ(e.type, kVstMidiType);
    // This is the full size of a VstMidiEvent, not the length of the MIDI message.
    EXPECT_EQ(e.byteSize, 32);
    EXPECT_EQ(e.deltaFrames, 0);
    EXPECT_EQ(e.flags, 0);
    // The low four bits hold the channel counted from 0, so the two messages carry 0xB1 and 0xB2
    // in that order.
    EXPECT_EQ(static_cast<unsigned char>(e.midiData[0]), 0xB1 + i);
    EXPECT_EQ(e.midiData[1], kFeedbackController);
    EXPECT_EQ(e.midiData[2], 127);
    EXPECT_EQ(e.midiData[3], 0);
  }
}

TEST_F(Delivery, NoFeedbackWhileTheModeIsReceiveOnly) {
  command(kMidiCcMode, 0.0f);
  host.setParameter(kEntryInteger, 0.5f);
  // Feedback leaves with a block, as the test above shows, so without this one the check would
  // pass even if a message were waiting.
  host.processBlock({}, 64);
  EXPECT_TRUE(host.eventsFromPlugin().empty());
}

}  // namespace

}  // namespace event_delivery_test
