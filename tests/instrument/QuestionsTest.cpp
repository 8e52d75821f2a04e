// Where the product's questions and messages go on Linux while its editor is closed: to the
// desktop's dialog tool (a stand-in script on the PATH here), and where no dialog can be shown
// or none may be (the audio thread), the name bar says what was not asked. Before, every
// question was answered No without being shown, so "Set sound-set id", "Clear All" or an
// overwrite could never be confirmed and error messages were never seen.
#ifndef _WIN32

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/ParaSet_c.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "shell/CmdBuffer_c.h"
#include "tests/framework/UtilTestSupport.h"
#include "tests/instrument/IdleCommand.h"
#include "tests/shell/QuietHost.h"
#include "voice/ECS3_c.h"
#include "voice/ModalGuard_c.h"

namespace {

namespace fs = std::filesystem;
using utiltest::sys;

// Environment variables for one test, put back afterwards.
class Env {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    if (value != nullptr) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~Env() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) ::setenv(it->name.c_str(), it->value.c_str(), 1);
      else ::unsetenv(it->name.c_str());
    }
  }

 private:
  struct Saved {
    std::string name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

class Questions : public utiltest::IsolatedSettings {
 protected:
  void SetUp() override {
    IsolatedSettings::SetUp();
    plat::setMessageBoxResponder({});  // the real boxes
    synth = std::make_unique<Veltrane_c>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    synth->soundIdDb().setFolders(PathName_c(sys(dir / "db")), PathName_c());
    dispatch.emplace(*synth);
    env.set("XDG_CURRENT_DESKTOP", nullptr);
    env.set("WAYLAND_DISPLAY", nullptr);
  }
  void TearDown() override {
    dispatch.reset();
    synth.reset();
    IsolatedSettings::TearDown();
  }
  // A stand-in zenity: each call's arguments on one line (separated by '|'), answered with the
  // exit code in the answer file.
  void standInZenity() {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    log = dir / "zenity.log";
    answer = dir / "answer";
    const fs::path tool = bin / "zenity";
    std::ofstream(tool) << "#!/bin/sh\nline=''\nfor a in \"$@\"; do line=\"$line$a|\"; done\n"
                        << "printf '%s\\n' \"$line\" >> '" << log.string() << "'\nexit $(cat '" << answer.string() << "')\n";
    ::chmod(tool.c_str(), 0755);
    const char* path = std::getenv("PATH");
    env.set("PATH", (bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str());
    env.set("DISPLAY", ":99");
  }
  void answerWith(int exitCode) { std::ofstream(answer) << exitCode << "\n"; }
  std::vector<std::string> calls() {
    std::ifstream in(log);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // A bank folder of two presets with sound-set id 0, chosen in the browser.
  void makeBank() {
    bank = dir / "Library" / "Bank A";
    fs::create_directories(bank);
    for (const char* name : {"a.fxp", "b.fxp"}) ASSERT_TRUE(synth->saveFxp(0, PathName_c(sys(bank / name))));
    synth->bankList(0)->scanFolder(PathName_c(sys(dir / "Library")), true);
    ASSERT_TRUE(synth->selectListEntry(0, 0));
    synth->editorState().getParaSet()->setValue(0, VeltraneTmp_c::SoundIdToSet, 3);
  }
  int32_t setIdOf(const char* name) {
    EXPECT_TRUE(synth->loadFxp(0, PathName_c(sys(bank / name))));
    return synth->globals().getSoundSetId();
  }
  std::string nameBar() {
    std::string text;
    synth->synGloIns().getString(0, SynGloIns_c::GlobalDisplay, text);
    return text;
  }
  bool nameBarShowsNote() { return synth->synGloIns().getValue(0, SynGloIns_c::GloDisplayActive) == 1; }

  Env env;
  std::unique_ptr<Veltrane_c> synth;
  std::optional<Synth::DispatchScope> dispatch;
  fs::path log, answer, bank;
};

}  // namespace

TEST_F(Questions, ToolsAskThroughTheDesktopsDialogAndDoWhatTheUserAnswers) {
  standInZenity();
  makeBank();
  answerWith(1);  // No
  runIdleCommand(*synth, 60, 0, 2581);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0], std::string("--question|--title=Setting Sound Set Id|--text=Set all presets in this bank folder to "
                                    "Id=3 \"") + synth->getSoundSetName(3) + "\"|--no-markup|");
  EXPECT_EQ(setIdOf("a.fxp"), 0);

  answerWith(0);  // Yes
  synth->editorState().getParaSet()->setValue(0, VeltraneTmp_c::SoundIdToSet, 3);  // a load reset it
  runIdleCommand(*synth, 60, 0, 2581);
  EXPECT_EQ(setIdOf("a.fxp"), 3);
  EXPECT_EQ(setIdOf("b.fxp"), 3);
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[2], "--error|--title=Setting Sound Set Id|--text=Setting Id has finished !|--no-markup|");
  EXPECT_FALSE(nameBarShowsNote());
}

TEST_F(Questions, WithoutAnyDialogTheNameBarSaysWhatWasNotAsked) {
  env.set("DISPLAY", nullptr);
  makeBank();
  runIdleCommand(*synth, 60, 0, 2581);
  EXPECT_EQ(setIdOf("a.fxp"), 0);  // not asked: nothing rewritten
  EXPECT_TRUE(nameBarShowsNote());
  EXPECT_EQ(nameBar(), "Not asked: Setting Sound Set Id - nothing was changed (no dialog can be shown)");
  // A message that could not be shown stands there too: a preset of the list that does not load.
  utiltest::writeFile(bank / "c.fxp", "no preset");
  ASSERT_TRUE(synth->selectListEntry(0, 0));
  runIdleCommand(*synth, 74, 0, 2);
  EXPECT_EQ(nameBar(), "Could not load this preset!");
  // The note goes after some seconds of idle.
  for (int i = 0; i < 500; ++i) synth->runIdle();
  EXPECT_FALSE(nameBarShowsNote());
}

// A question that arises on the audio thread (here the host automating "Clear All" of the
// controller assignments during processing) is never asked there, not even through a tool;
// the next idle says so in the name bar.
TEST_F(Questions, AQuestionOnTheAudioThreadIsNeverAskedAndTheNameBarSaysSo) {
  standInZenity();
  answerWith(0);
  ECS3_c* ecs = synth->controllerTable();
  ASSERT_NE(ecs, nullptr);
  {
    const AudioThreadScope audio;  // as the processing entry marks the host's audio thread
    ecs->setValue(0, ECS3_c::Mode, ECS3_c::ModeClearAll);
  }
  EXPECT_TRUE(calls().empty());
  synth->runIdle();
  EXPECT_TRUE(nameBarShowsNote());
  EXPECT_EQ(nameBar(), "Not asked while busy: Clear ECS - nothing was changed (asked while playing or loading)");
  // Asked from the editor's side it reaches the user.
  ecs->setValue(0, ECS3_c::Mode, ECS3_c::ModeClearAll);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].rfind("--question|--title=Clear ECS|", 0), 0u) << calls()[0];
}

// Saving a waveform over an existing file asks through the dialog tool (the answer was always
// No, so such a save never happened).
TEST_F(Questions, SavingOverAFileAsksAndYesReplacesIt) {
  standInZenity();
  const fs::path file = dir / "Waves" / "mine.vyg";
  fs::create_directories(file.parent_path());
  utiltest::writeFile(file, "old");
  // The stand-in answers the file dialog with the path, and the question with Yes.
  std::ofstream(dir / "bin" / "zenity") << "#!/bin/sh\nline=''\nfor a in \"$@\"; do line=\"$line$a|\"; done\n"
                                        << "printf '%s\\n' \"$line\" >> '" << log.string() << "'\n"
                                        << "case \"$1\" in --file-selection) printf '%s\\n' '" << file.string()
                                        << "'; exit 0;; esac\nexit $(cat '" << answer.string() << "')\n";
  answerWith(0);
  FileDialog_c dialog(synth.get());
  dialog.mode = FileDialog_c::Save;
  dialog.title = "Save Waveform (A+B)";
  dialog.setPatterns("*.vyg");
  EXPECT_EQ(dialog.run().text(), sys(file));
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1], "--question|--title=Save Waveform (A+B)|--text=Overwrite existing file ?|--no-markup|");
  answerWith(1);
  EXPECT_TRUE(dialog.run().empty());
}

// A controller table loaded from a module file through the desktop's dialog, which answers
// at a later idle, is the table the next session finds. Before, the table was stored before
// the dialog had answered, so the loaded assignments were gone after the next resume.
TEST_F(Questions, AControllerTableLoadedThroughTheDialogIsKeptForTheNextSession) {
  standInZenity();
  const fs::path module = dir / "Modules" / "my controllers.mod";
  fs::create_directories(module.parent_path());
  std::ofstream(dir / "bin" / "zenity") << "#!/bin/sh\ncase \"$1\" in --file-selection) printf '%s\\n' '"
                                        << module.string() << "'; exit 0;; esac\nexit 0\n";
  constexpr int kEcsMode = tags::kLearnExcluded, kTarget = 1234;  // the learn menu; Main Volume
  const auto setEntry = [&](Synth& s, int entry, int value) {
    const Parameter_c* p = s.getMappedParameter(entry);
    ASSERT_NE(p, nullptr);
    {
      Synth::HostCallScope host(s);
      s.setParameterAutomated(entry, float(value - p->desc->min) / float(p->desc->max - p->desc->min));
    }
    s.runIdle();
  };
  // Controller 21 on channel 1 as a keyboard sends it, then a block played.
  const auto moveController = [](Synth& s, int value) {
    VstMidiEvent cc{};
    cc.type = kVstMidiType;
    cc.byteSize = sizeof cc;
    cc.midiData[0] = char(0xB0);
    cc.midiData[1] = 21;
    cc.midiData[2] = char(value);
    VstIntPtr list[3] = {1, 0, reinterpret_cast<VstIntPtr>(&cc)};
    s.processEvents(reinterpret_cast<VstEvents*>(list));
    std::vector<float> left(64), right(64);
    float* outs[2] = {left.data(), right.data()};
    s.processReplacing(nullptr, outs, 64);
  };
  // The dialog tool runs beside the plug-in; the idle takes its answer when it has one.
  const auto idleUntil = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      synth->runIdle();
    }
  };
  synth->setSampleRate(44100.0f);
  synth->resume();

  // Learned, saved as a module file, then forgotten.
  setEntry(*synth, kEcsMode, ECS3_c::ModeLearn);
  synth->parameterTouched(kTarget);
  moveController(*synth, 0);
  setEntry(*synth, kEcsMode, ECS3_c::ModeSave);
  idleUntil([&] { return fs::exists(module); });
  ASSERT_TRUE(fs::exists(module));
  setEntry(*synth, kEcsMode, ECS3_c::ModeClear);
  synth->parameterTouched(kTarget);
  setEntry(*synth, kEcsMode, ECS3_c::ModeOff);
  ASSERT_EQ(synth->controllerTable()->usedEntries(), 0);

  // Loaded again; the controller moves its target here and after a resume.
  setEntry(*synth, kEcsMode, ECS3_c::ModeLoad);
  idleUntil([&] { return synth->controllerTable()->usedEntries() == 1; });
  ASSERT_EQ(synth->controllerTable()->usedEntries(), 1);
  synth->suspend();
  synth->resume();
  moveController(*synth, 127);
  EXPECT_FLOAT_EQ(synth->getParameter(kTarget), 1.0f);

  // And in the next session.
  dispatch.reset();
  synth = std::make_unique<Veltrane_c>(&quietHost);
  synth->open();
  dispatch.emplace(*synth);
  synth->setSampleRate(44100.0f);
  synth->resume();
  moveController(*synth, 0);
  EXPECT_FLOAT_EQ(synth->getParameter(kTarget), 0.0f);
  moveController(*synth, 127);
  EXPECT_FLOAT_EQ(synth->getParameter(kTarget), 1.0f);
}

#endif

namespace questions_test {

}  // namespace questions_test
