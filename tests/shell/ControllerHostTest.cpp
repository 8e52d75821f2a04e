// Controller assignments through the binary interface: a table stored in the settings is
// loaded at resume; a host parameter change of its target sends one controller back in the
// next block, and the resend after a program load sends every assignment.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ShellHost.h"
#include "platform/os/Settings.h"
#include "tests/framework/UtilTestSupport.h"
#include "voice/ECS3_c.h"

namespace controller_host_test {

using namespace fixture;

namespace {

class ControllerHost : public ShellHost {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the plug-in's settings are redirected through XDG_CONFIG_HOME";
#else
    dir = utiltest::freshFolder("ecs-host");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadXdg = old != nullptr;
    if (hadXdg) oldXdg = old;
    // The plug-in reads its settings below XDG_CONFIG_HOME; this process writes them there.
    setenv("XDG_CONFIG_HOME", dir.string().c_str(), 1);
    plat::settings::setRootsForTesting((dir / "Tarnwel").string(), (dir / "machine").string());
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    plat::settings::setRootsForTesting("", "");
    if (hadXdg)
      setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
#endif
  }
  // Stores a table whose first entry sends controller 21 on channel 4 for the integer
  // parameter of slot 0.
  static void storeTable() {
    ECS3_c table;
    ParaSet_c* set = nullptr;
    table.declareGlobalParameters(&set);
    ControllerAssignment a;
    a.mode = 1;
    a.controller = 21;
    a.channel = 3;
    a.mapEntry = kEntryInteger;
    a.slot = 0;
    table.writeEntry(0, a);
    ASSERT_TRUE(table.saveToRegistry());
  }
  std::filesystem::path dir;
  bool hadXdg = false;
  std::string oldXdg;
};

TEST_F(ControllerHost, StoredAssignmentSendsOneControllerAfterAHostChangeAndAllOnResend) {
  storeTable();
  ASSERT_TRUE(load());
  host.start(48000.0f, 64);
  command(kUseControllerTable, 1.0f);
  command(kMidiCcMode, 1.0f);
  host.processBlock({}, 64);  // audio has started
  ASSERT_TRUE(host.eventsFromPlugin().empty());

  host.setParameter(kEntryInteger, 1.0f);
  EXPECT_TRUE(host.eventsFromPlugin().empty());
  host.processBlock({}, 64);
  auto sent = host.eventsFromPlugin();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(static_cast<unsigned char>(sent[0].midiData[0]), 0xB3);
  EXPECT_EQ(sent[0].midiData[1], 21);
  EXPECT_EQ(sent[0].midiData[2], 127);
  host.processBlock({}, 64);
  EXPECT_EQ(host.eventsFromPlugin().size(), 1u);  // once

  host.setParameter(kEntryDecimals, 0.3f);  // no assignment: nothing
  host.processBlock({}, 64);
  EXPECT_EQ(host.eventsFromPlugin().size(), 1u);

  host.setParameter(kEntryInteger, 0.0f);
  ASSERT_EQ(command(kResendFeedback), 1);
  host.processBlock({}, 64);
  sent = host.eventsFromPlugin();
  ASSERT_EQ(sent.size(), 3u);  // the change, then the resend of the one assignment
  EXPECT_EQ(sent[1].midiData[2], 0);
  EXPECT_EQ(sent[2].midiData[1], 21);
  EXPECT_EQ(sent[2].midiData[2], 0);
}

TEST_F(ControllerHost, AProgramSetChunkResendsEveryAssignment) {
  storeTable();
  ASSERT_TRUE(load());
  host.start(48000.0f, 64);
  command(kUseControllerTable, 1.0f);
  command(kMidiCcMode, 1.0f);
  host.processBlock({}, 64);
  command(kGlobalSoundPart, 1.0f);  // a program load then runs the part-state resets
  host.setParameter(kEntryInteger, 0.5f);
  host.processBlock({}, 64);
  ASSERT_EQ(host.eventsFromPlugin().size(), 1u);
  const std::vector<uint8_t> program = host.getChunk(true);
  ASSERT_FALSE(program.empty());
  EXPECT_GT(host.setChunk(program, true), 0);
  host.processBlock({}, 64);
  const auto sent = host.eventsFromPlugin();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(sent[1].midiData[0]), 0xB3);
  EXPECT_EQ(sent[1].midiData[1], 21);
  EXPECT_EQ(sent[1].midiData[2], 64);
}

TEST_F(ControllerHost, WithoutAStoredTableNothingIsSent) {
  ASSERT_TRUE(load());
  host.start(48000.0f, 64);
  command(kUseControllerTable, 1.0f);
  command(kMidiCcMode, 1.0f);
  host.processBlock({}, 64);
  host.setParameter(kEntryInteger, 1.0f);
  command(kResendFeedback);
  host.processBlock({}, 64);
  EXPECT_TRUE(host.eventsFromPlugin().empty());
}

TEST_F(ControllerHost, AStoredControllerMovesItsTargetFromMidi) {
  storeTable();
  ASSERT_TRUE(load());
  host.start(48000.0f, 64);
  host.processBlock({}, 64);
  vhost::TimedMidi m;
  m.frame = 3;
  m.bytes[0] = 0xB3;
  m.bytes[1] = 21;
  m.bytes[2] = 64;
  host.processBlock({m}, 64);
  EXPECT_NEAR(host.getParameter(kEntryInteger), 0.5f, 1e-4f);
  m.bytes[0] = 0xB0;  // another channel: no change
  m.bytes[2] = 127;
  host.processBlock({m}, 64);
  EXPECT_NEAR(host.getParameter(kEntryInteger), 0.5f, 1e-4f);
}

}  // namespace

}  // namespace controller_host_test
