// Settings the store cannot take: a setup change and a learned controller assignment, made as the
// host and the player make them while the settings folder cannot be written, are told in one
// box each at the next idle (what, where, why), once for the whole run of failed writes; they
// stay in the plug-in meanwhile and are stored by the first write that succeeds again. Writes
// that succeed tell nothing.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/Veltrane_c.h"
#include "platform/os/Dialogs.h"
#include "platform/os/Files.h"
#include "shell/SysGlo_c.h"
#include "tests/framework/UtilTestSupport.h"
#include "tests/shell/QuietHost.h"
#include "voice/ECS3_c.h"

namespace unsaved_settings_test {

namespace {

namespace fs = std::filesystem;

constexpr int kEcsMode = 1290, kSaveToMySounds = 1497, kAcceptMidiVolume = 1494;
// Controls to learn controllers for (one assignment each): main volume, glide time and bend,
// arpeggiator velocity.
constexpr int kTargets[] = {1234, 1205, 1222, 1239};

const std::string kSetupNotSaved = "Save Setup: The setup was not saved: ";
const std::string kTableNotSaved = "Save Controller Assignments: The controller assignment table was not saved: ";

class UnsavedSettings : public utiltest::IsolatedSettings {
 protected:
  void SetUp() override {
    IsolatedSettings::SetUp();
#ifdef _WIN32
    GTEST_SKIP() << "the settings are the registry there, which a test cannot make unwritable";
#else
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      boxes.push_back(r.title + ": " + r.text);
      return plat::kAnswerOk;
    });
    synth = std::make_unique<Veltrane_c>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->setSampleRate(44100.0f);
    synth->resume();
    dispatch.emplace(*synth);
    synth->runIdle();
    ASSERT_TRUE(boxes.empty()) << boxes[0];
#endif
  }
  void TearDown() override {
    plat::files::setWriteFaultForTesting(plat::files::WriteFault::None);
    dispatch.reset();
    synth.reset();
    IsolatedSettings::TearDown();
  }
  // As the host sets a parameter (in its units), then the idle that follows.
  void setEntry(int entry, int value) {
    const Parameter_c* p = synth->getMappedParameter(entry);
    ASSERT_NE(p, nullptr) << entry;
    const int lo = p->desc->min, hi = p->desc->max;
    {
      Synth::HostCallScope host(*synth);
      synth->setParameterAutomated(entry, static_cast<float>(value - lo) / static_cast<float>(hi - lo));
    }
    synth->runIdle();
  }
  // The learn mode on, the k-th target touched, controller 21 + k moved, the mode off (which
  // saves).
  void learn(int k) {
    setEntry(kEcsMode, ECS3_c::ModeLearn);
    synth->parameterTouched(kTargets[k]);
    synth->handleSpecialController(0, 0, 21 + k, 64);
    setEntry(kEcsMode, ECS3_c::ModeOff);
  }
  std::vector<int> learnedControllers() const {
    std::vector<int> found;
    ECS3_c* table = synth->controllerTable();
    for (int i = 0; i < table->usedEntries(); ++i) {
      ControllerAssignment a;
      table->readEntry(i, a);
      found.push_back(a.controller);
    }
    return found;
  }
  // What another instance opened now would read.
  static std::vector<int> storedControllers() {
    ECS3_c stored;
    ParaSet_c* set = nullptr;
    stored.declareGlobalParameters(&set);
    std::vector<int> found;
    if (!stored.loadFromRegistry()) return found;
    for (int i = 0; i < stored.usedEntries(); ++i) {
      ControllerAssignment a;
      stored.readEntry(i, a);
      found.push_back(a.controller);
    }
    return found;
  }
  static int32_t storedSetting(int index) {
    SysGlo_c stored;
    ParaSet_c* set = nullptr;
    stored.declareGlobalParameters(&set);
    stored.load();
    return stored.getValue(0, index);
  }
  int32_t setting(int index) { return synth->sysGlo().getValue(0, index); }
  std::string location(const char* valueName) const {
    return utiltest::sys(fs::path(userRoot) / "Software" / "Tarnwel" / valueName);
  }

  std::unique_ptr<Veltrane_c> synth;
  std::optional<Synth::DispatchScope> dispatch;
  std::vector<std::string> boxes;
};

// Two ways the store fails: a settings folder that cannot be made because a file holds its
// parent's name (which fails for root too; reading fails with it), and a full disk (reading
// still works, so the stored values are there to be read back in place of the session's).
struct Blocking {
  const char* what;
  const char* reason;
  void (*block)(const fs::path& userRoot);
  void (*unblock)(const fs::path& userRoot);
};

const Blocking kBlockings[] = {
    {"a file in the folder's place", "the file could not be written",
     [](const fs::path& root) {
       fs::rename(root, fs::path(root.string() + "-aside"));
       utiltest::writeFile(root);
     },
     [](const fs::path& root) {
       fs::remove(root);
       fs::rename(fs::path(root.string() + "-aside"), root);
     }},
    {"a full disk", "the disk is full",
     [](const fs::path&) { plat::files::setWriteFaultForTesting(plat::files::WriteFault::NoSpace); },
     [](const fs::path&) { plat::files::setWriteFaultForTesting(plat::files::WriteFault::None); }},
};

}  // namespace

TEST_F(UnsavedSettings, AFailedWriteIsToldOnceAndItsChangesStayUntilAWriteSucceeds) {
  for (const Blocking& b : kBlockings) {
    SCOPED_TRACE(b.what);
    const std::string setupBox = kSetupNotSaved + b.reason + ".\n" + location("VeltraneSysGlo") +
                                 "\nAn earlier file of that name is unchanged.";
    const std::string tableBox = kTableNotSaved + b.reason + ".\n" + location("VeltraneECS2") +
                                 "\nAn earlier file of that name is unchanged.";
    ECS3_c* table = synth->controllerTable();
    ASSERT_NE(table, nullptr);
    table->clearAll();
    table->saveToRegistry();  // as Clear All stores it: learning starts from the stored table
    boxes.clear();

    // Written: nothing to tell.
    setEntry(kSaveToMySounds, 1);
    setEntry(kAcceptMidiVolume, 1);
    learn(0);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_FALSE(table->hasUnsavedChanges());
    ASSERT_EQ(storedControllers(), std::vector<int>{21});
    ASSERT_EQ(storedSetting(SysGlo_c::SaveToMySounds), 1);

    // Not written: each told once, however often the writes fail meanwhile.
    b.block(userRoot);
    setEntry(kSaveToMySounds, 0);
    setEntry(kAcceptMidiVolume, 0);
    learn(1);
    learn(2);
    synth->runIdle();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], setupBox);
    EXPECT_EQ(boxes[1], tableBox);
    EXPECT_TRUE(table->hasUnsavedChanges());
    // The session keeps its changes: the next change does not read the old setup back, nor a
    // resume the old table.
    EXPECT_EQ(setting(SysGlo_c::SaveToMySounds), 0);
    EXPECT_EQ(setting(SysGlo_c::AcceptMidiVolume), 0);
    synth->resume();
    synth->runIdle();
    EXPECT_EQ(learnedControllers(), (std::vector<int>{21, 22, 23}));
    EXPECT_EQ(boxes.size(), 2u);

    // Writable again: the next save stores everything the failed ones did not, telling nothing.
    b.unblock(userRoot);
    learn(3);
    EXPECT_FALSE(table->hasUnsavedChanges());
    EXPECT_EQ(storedControllers(), (std::vector<int>{21, 22, 23, 24}));
    setEntry(kSaveToMySounds, 0);
    EXPECT_EQ(storedSetting(SysGlo_c::SaveToMySounds), 0);
    EXPECT_EQ(storedSetting(SysGlo_c::AcceptMidiVolume), 0);
    EXPECT_EQ(boxes.size(), 2u);

    // A failure after a write that succeeded is a new run: told again.
    b.block(userRoot);
    setEntry(kSaveToMySounds, 1);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2], setupBox);
    b.unblock(userRoot);
    setEntry(kSaveToMySounds, 1);
  }
}

}  // namespace unsaved_settings_test
