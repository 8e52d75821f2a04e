// The volume tool through the editor's path: its buttons are posted into the idle ring and run
// by the idle, the test notes go through the audio ring into blocks rendered by the product, and
// the correction is computed from the peak of those blocks. The presets live in a temporary
// library; the questions are answered by the test.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/ParaSet_c.h"
#include "import/DumelornGlo_c.h"
#include "instrument/Veltrane_c.h"
#include "tests/import/SisterRecord.h"
#include "tests/framework/UtilTestSupport.h"
#include "tests/instrument/IdleCommand.h"
#include "tests/shell/QuietHost.h"

namespace veltrane_volume_tool_test {

namespace {

namespace fs = std::filesystem;

constexpr int kBlock = 256;
constexpr float kRate = 44100.0f;
constexpr const char* kCaption = "Adjust Volume and Save to Disk";

struct Box {
  plat::BoxKind kind;
  std::string title, text;
};

std::vector<uint8_t> fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VolumeTool : public utiltest::IsolatedSettings {
 protected:
  void SetUp() override {
    IsolatedSettings::SetUp();
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      boxes.push_back({r.kind, r.title, r.text});
      return r.kind == plat::BoxKind::YesNo ? (yes ? plat::kAnswerYes : plat::kAnswerNo) : plat::kAnswerOk;
    });
    synth = std::make_unique<Veltrane_c>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->soundIdDb().setFolders(PathName_c(utiltest::sys(dir / "plugin")), PathName_c(utiltest::sys(dir / "user")));
    dispatch.emplace(*synth);
    synth->setSampleRate(kRate);
    synth->setBlockSize(kBlock);
    synth->resume();
    render(1);
    ASSERT_TRUE(synth->isReady());
  }
  void TearDown() override {
    dispatch.reset();
    synth.reset();
    IsolatedSettings::TearDown();
  }
  // As the editor sends a button: into the idle ring, then the idle runs.
  void press(int code) { runIdleCommand(*synth, code); }
  // Blocks as the host renders them; the result is the largest absolute sample of both outputs.
  float render(int blocks) {
    float peak = 0.0f;
    std::vector<float> left(kBlock), right(kBlock);
    float* outs[2] = {left.data(), right.data()};
    for (int b = 0; b < blocks; ++b) {
      synth->processReplacing(nullptr, outs, kBlock);
      for (int i = 0; i < kBlock; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    return peak;
  }
  int32_t mainVol() { return synth->globals().getValue(0, VeltraneGlo_c::MainVol); }
  void setMainVol(int32_t v) { synth->globals().setValue(0, VeltraneGlo_c::MainVol, v); }
  float cents() { return synth->tone(0).generator.getParaSet()->getNormalizedValue(0, GenVeltrane_c::PCent); }
  void setCents(float v) { synth->tone(0).generator.getParaSet()->setNormalizedValue(0, GenVeltrane_c::PCent, v); }
  std::string loadPath() {
    std::string p;
    synth->synGloIns().getString(0, SynGloIns_c::PresetLoadPath, p);
    return p;
  }
  // The notes of the held voices with their velocities.
  std::multiset<std::pair<int, int>> heldNotes() {
    std::multiset<std::pair<int, int>> notes;
    const VoiceTable_c& t = synth->voiceTable();
    for (int i = 0; i < t.slotCount(); ++i)
      if (t.slot(i).state == VoiceHeld) notes.insert({t.slot(i).note.note, t.slot(i).note.velocity});
    return notes;
  }
  // A bank of two presets told apart by the first oscillator's cents, the first one loaded.
  void makeBank() {
    bank = dir / "Library" / "Bank 00";
    fs::create_directories(bank);
    setCents(0.3f);
    ASSERT_TRUE(synth->saveFxp(0, PathName_c(utiltest::sys(bank / "a.fxp"))));
    setCents(0.7f);
    ASSERT_TRUE(synth->saveFxp(0, PathName_c(utiltest::sys(bank / "b.fxp"))));
    synth->bankList(0)->scanFolder(PathName_c(utiltest::sys(dir / "Library")), true);
    ASSERT_TRUE(synth->selectListEntry(0, 0));
    ASSERT_TRUE(synth->loadPresetFromList(0, 0));
    ASSERT_FLOAT_EQ(cents(), 0.3f);
    ASSERT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::ProgramOnGui), 0);
    render(1);
    boxes.clear();
  }
  // A "Mono" measure of 40 blocks answered Yes: the peak measured.
  float measureAnsweredYes() {
    yes = true;
    press(48);
    const float peak = render(40);
    press(48);
    return peak;
  }
  // Once what sounded has died away, a "Mono" measure answered No: its peak in dB.
  double measureAgainDb() {
    yes = false;
    render(400);
    press(48);
    const float peak = render(40);
    press(48);
    return 20.0 * std::log10(static_cast<double>(peak));
  }
  static std::string question(const char* name, double db) {
    char text[96];
    std::snprintf(text, sizeof text, "Adjust %s from %2.1f dB ?", name, db);
    return text;
  }
  static int32_t expectedSteps(float peak) {
    return static_cast<int32_t>(std::trunc(20.0 * std::log10(static_cast<double>(peak)) * -5.0 - 15.0));
  }

  std::unique_ptr<Veltrane_c> synth;
  std::optional<Synth::DispatchScope> dispatch;
  std::vector<Box> boxes;
  bool yes = false;
  fs::path bank;
};

}  // namespace

// "Mono" plays note 57 at velocity 120, "Poly" 55, 60 and 64 at 100; the second press of the
// same button releases exactly those notes and asks about the measure.
TEST_F(VolumeTool, EachButtonStartsItsTestNotesAndTheSecondPressReleasesThem) {
  struct Case {
    int code;
    const char* name;
    std::multiset<std::pair<int, int>> notes;
  };
  const Case cases[] = {{48, "Mono", {{57, 120}}}, {49, "Poly", {{55, 100}, {60, 100}, {64, 100}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    press(c.code);
    EXPECT_NE(synth->volumeTestNotes(), 0);
    render(1);
    EXPECT_EQ(heldNotes(), c.notes);
    press(c.code);
    EXPECT_EQ(synth->volumeTestNotes(), 0);
    render(1);
    EXPECT_TRUE(heldNotes().empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, plat::BoxKind::YesNo);
    EXPECT_EQ(boxes[0].title, kCaption);
    EXPECT_EQ(boxes[0].text.rfind(std::string("Adjust ") + c.name + " from ", 0), 0u) << boxes[0].text;
    render(400);  // the release dies away before the next case
  }
}

// A second press on the other button finishes the set that sounds: "Poly" after "Mono" ends
// note 57 and asks about the "Mono" measure (releasing the chord instead left 57 hanging).
TEST_F(VolumeTool, TheOtherButtonFinishesTheSetThatSounds) {
  press(48);
  render(4);
  press(49);
  render(1);
  EXPECT_TRUE(heldNotes().empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("Adjust Mono from ", 0), 0u) << boxes[0].text;
}

// The peak of the blocks between the presses, in dB, is what the question shows, and "Main Vol."
// moves by trunc(P x -5 - 15) steps; the preset file is rewritten with it and the next preset
// comes up.
TEST_F(VolumeTool, YesCorrectsTheMainVolumeFromTheMeasuredPeakSavesAndStepsOn) {
  makeBank();
  const int32_t before = mainVol();
  const std::vector<uint8_t> fileBefore = fileBytes(bank / "a.fxp");
  yes = true;
  press(48);
  const float peak = render(40);
  ASSERT_GT(peak, 0.01f);
  EXPECT_EQ(synth->levelPeak(), peak);  // the meter saw the same samples
  press(48);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, question("Mono", 20.0 * std::log10(static_cast<double>(peak))));
  const int32_t steps = expectedSteps(peak);
  ASSERT_NE(steps, 0);  // the default sound is not already at -3 dB

  // Stepped on to the next preset.
  EXPECT_FLOAT_EQ(cents(), 0.7f);
  EXPECT_EQ(loadPath(), utiltest::sys(bank / "b.fxp"));
  EXPECT_EQ(synth->synGloIns().getValue(0, SynGloIns_c::ProgramOnGui), 1);
  // The first preset's file holds the corrected volume.
  EXPECT_NE(fileBytes(bank / "a.fxp"), fileBefore);
  ASSERT_TRUE(synth->loadFxp(0, PathName_c(utiltest::sys(bank / "a.fxp"))));
  EXPECT_FLOAT_EQ(cents(), 0.3f);
  EXPECT_EQ(mainVol(), before + steps);

  // Played again with the corrected volume, the peak lands within one step of -3 dB.
  EXPECT_NEAR(measureAgainDb(), -3.0, 0.25);
}

// "No" leaves the volume, the file and the preset as they are.
TEST_F(VolumeTool, NoChangesNothing) {
  makeBank();
  const int32_t before = mainVol();
  const std::vector<uint8_t> fileBefore = fileBytes(bank / "a.fxp");
  press(49);
  render(40);
  press(49);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, plat::BoxKind::YesNo);
  EXPECT_EQ(mainVol(), before);
  EXPECT_EQ(fileBytes(bank / "a.fxp"), fileBefore);
  EXPECT_FLOAT_EQ(cents(), 0.3f);
  EXPECT_EQ(loadPath(), utiltest::sys(bank / "a.fxp"));
}

// The step for a given peak, and its limits: the volume never leaves the range of "Main Vol."
// (a measure far below or above the range only reaches its end).
TEST_F(VolumeTool, TheCorrectionFollowsThePeakWithinTheVolumeRange) {
  const ParaDesc_c* d = synth->globals().getParaSet()->getDesc(VeltraneGlo_c::MainVol);
  ASSERT_NE(d, nullptr);
  struct Case {
    float peak;
    int32_t start;
    const char* text;
    int32_t after;
  };
  const Case cases[] = {
      {0.5f, -30, "Adjust Mono from -6.0 dB ?", -15},  // trunc(30.1 - 15) = 15 steps
      {1.0f, -30, "Adjust Mono from 0.0 dB ?", -45},
      {1e-6f, -30, "Adjust Mono from -120.0 dB ?", d->max},
      {1e6f, -30, "Adjust Mono from 120.0 dB ?", d->min},
  };
  yes = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    boxes.clear();
    setMainVol(c.start);
    press(48);
    const float level[1] = {c.peak};
    synth->meterPeaks(level, nullptr, 1);  // the shell's measure of one block
    press(48);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(mainVol(), c.after);
  }
}

// A measure that saw no sound has no level in dB: the tool says so and changes nothing
// (before, log10(0) was turned into an integer step). Without a block rendered between the
// presses, and with a sound whose oscillators are all off.
TEST_F(VolumeTool, ASilentMeasureIsRefusedAndChangesNothing) {
  makeBank();
  const std::vector<uint8_t> fileBefore = fileBytes(bank / "a.fxp");
  const int32_t start = mainVol();
  yes = true;
  for (int blocks : {0, 40}) {
    SCOPED_TRACE(blocks);
    if (blocks > 0)
      for (int k = 0; k < 4; ++k) synth->tone(0).generator.setValue(0, GenVeltrane_c::POn + k, 0);
    boxes.clear();
    press(48);
    EXPECT_EQ(render(blocks), 0.0f);
    press(48);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, plat::BoxKind::Error);  // a message, no question
    EXPECT_EQ(boxes[0].title, kCaption);
    EXPECT_EQ(boxes[0].text, "No sound was measured for Mono, so there is no level to adjust from. The volume is unchanged.");
    EXPECT_EQ(mainVol(), start);
    EXPECT_EQ(fileBytes(bank / "a.fxp"), fileBefore);
    EXPECT_EQ(loadPath(), utiltest::sys(bank / "a.fxp"));
    EXPECT_EQ(synth->volumeTestNotes(), 0);
    render(400);
  }
}

// A sound that was never loaded from a file has nowhere to be saved: the correction stays in it.
TEST_F(VolumeTool, ASoundWithoutAPresetFileKeepsTheCorrectionAndSaysSo) {
  ASSERT_EQ(loadPath(), "");
  const int32_t before = mainVol();
  const float peak = measureAnsweredYes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "The sound has no preset file to be saved to.\nThe new volume stays in the sound being edited.");
  EXPECT_EQ(mainVol(), before + expectedSteps(peak));
}

// A preset file that cannot be written: the tool says so and stays on the sound, which keeps the
// corrected volume (stepping on would have thrown the correction away unsaved).
TEST_F(VolumeTool, ASaveThatFailsKeepsTheCorrectedSoundAndSaysSo) {
  makeBank();
  const int32_t before = mainVol();
  // The preset's folder is replaced by a file of that name: nothing can be written there.
  fs::rename(bank, dir / "moved");
  utiltest::writeFile(bank);
  const float peak = measureAnsweredYes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].title, kCaption);
  EXPECT_EQ(boxes[1].text, "The preset could not be saved to\n" + utiltest::sys(bank / "a.fxp") +
                               "\nThe new volume stays in the sound being edited.");
  EXPECT_EQ(mainVol(), before + expectedSteps(peak));
  EXPECT_FLOAT_EQ(cents(), 0.3f);
  EXPECT_EQ(loadPath(), utiltest::sys(bank / "a.fxp"));
  // The sound plays with the correction at once: its peak now lands within a step of -3 dB.
  EXPECT_NEAR(measureAgainDb(), -3.0, 0.25);
}

// A preset of the sister format, taken in through the import: saved over with the corrected
// volume it would lose what the import could not take over. The tool leaves the file, says so,
// and keeps the correction in the sound.
TEST_F(VolumeTool, ASisterPresetIsNotWrittenOverAndTheToolSaysSo) {
  makeBank();
  const Bytes chunk = packedProgram(GlobalRecord().set(DumelornGlo_c::Exactness, 95).bytes());
  ASSERT_FALSE(chunk.empty());
  Bytes file(60, 0);
  const char* tags = "CcnK\0\0\0\0FPCh\0\0\0\1TWV1\0\0\0\1\0\0\0\1";
  std::copy(tags, tags + 28, file.begin());
  for (int i = 0; i < 4; ++i) file[56 + i] = static_cast<uint8_t>(chunk.size() >> (24 - 8 * i));
  file.insert(file.end(), chunk.begin(), chunk.end());
  const fs::path sister = bank / "c sister.fxp";
  std::ofstream(sister, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
  ASSERT_TRUE(synth->loadFxp(0, PathName_c(utiltest::sys(sister))));
  ASSERT_EQ(synth->globals().getValue(0, VeltraneGlo_c::Exactness), 95);
  render(1);
  const int32_t before = mainVol();
  const float peak = measureAnsweredYes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "The preset is not in this plug-in's own format or did not load completely, so\n" +
                               utiltest::sys(sister) + "\nis left as it was. The new volume stays in the sound being edited.");
  EXPECT_EQ(fileBytes(sister), file);
  EXPECT_EQ(mainVol(), before + expectedSteps(peak));
  EXPECT_EQ(loadPath(), utiltest::sys(sister));  // no step on to another preset
}

// The buttons pressed on the editor's thread while the host's audio thread renders: the notes
// and the measure cross between the threads only through the audio ring and the meter.
TEST_F(VolumeTool, RaceButtonsWhileTheAudioThreadRenders) {
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<float> left(kBlock), right(kBlock);
    float* outs[2] = {left.data(), right.data()};
    while (!stop.load()) {
      synth->processReplacing(nullptr, outs, kBlock);
      blocks.fetch_add(1);
    }
  });
  const int codes[] = {48, 49, 48};
  for (int code : codes) {
    press(code);
    // The notes start in the block after the press; a few more let them sound.
    const int from = blocks.load();
    while (blocks.load() < from + 8) std::this_thread::yield();
    press(code);
  }
  stop.store(true);
  audio.join();
  render(1);
  EXPECT_TRUE(heldNotes().empty());
  EXPECT_EQ(synth->volumeTestNotes(), 0);
  ASSERT_EQ(boxes.size(), 3u);
  const char* names[] = {"Mono", "Poly", "Mono"};
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].kind, plat::BoxKind::YesNo) << boxes[i].text;
    EXPECT_EQ(boxes[i].text.rfind(std::string("Adjust ") + names[i] + " from ", 0), 0u) << boxes[i].text;
  }
}

}  // namespace veltrane_volume_tool_test
