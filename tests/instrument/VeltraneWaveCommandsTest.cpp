// The wave and filter-shape commands of the product: the tools over the selected range and
// pattern with one undo step each, waveform files saved, stepped through and read to blend
// toward, and audio files analysed into a wave.
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "framework/CommandCodes.h"
#include "framework/ParaSet_c.h"
#include "platform/os/Dialogs.h"
#include "tests/instrument/IdleCommand.h"
#include "tests/instrument/OpenedProduct.h"
#include "tests/support/ThreadBarrier.h"
#include "tools/testhost/WavWriter.h"

namespace veltrane_wave_commands_test {

namespace {

namespace fs = std::filesystem;

// A path of the product's (UTF-8) as a file-system path: one made from narrow text is read in
// the ANSI code page on Windows.
fs::path fromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

class WaveCommands : public OpenedProduct {
 protected:
  void SetUp() override {
    OpenedProduct::SetUp();
    dir = fs::temp_directory_path() / ("veltrane-wave-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    plat::setFileDialogResponder([this](const plat::FileDialogRequest& r, std::string& out) {
      dialogs.push_back(r);
      out = chosen;
      return !chosen.empty();
    });
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      ++messages;
      lastMessage = r.title + ": " + r.text;
      return plat::kAnswerOk;
    });
  }
  void TearDown() override {
    plat::setFileDialogResponder(nullptr);
    plat::setMessageBoxResponder(nullptr);
    fs::remove_all(dir);
  }
  WaveROMVeltrane_c& store(int o) { return *synth->waveStore(o); }
  void tmp(int index, int value) { synth->editorState().getParaSet()->setValue(0, index, value); }
  std::string text(int o, int curve) { return store(o).curveText(curve); }
  // A curve of its own for every oscillator and wave, so edits and undos cannot pass unseen.
  void varyCurves() {
    for (int o = 0; o < 4; ++o) {
      for (int w = 0; w < 2; ++w) ASSERT_TRUE(store(o).waveTool(w, 5, 1, 256, HarmonicMask::all()));
      ASSERT_TRUE(store(o).filterTool(5, 60, 180));
    }
  }
  fs::path dir;
  std::string chosen;
  std::vector<plat::FileDialogRequest> dialogs;
  int messages = 0;
  std::string lastMessage;  // title: text
};

}  // namespace

TEST_F(WaveCommands, EveryToolIsOneUndoStepGivingBackTheExactCurve) {
  varyCurves();
  for (int tool = 1; tool <= 6; ++tool) {
    for (int curve : {CurveFilter, CurveWaveA, CurveWaveB}) {
      SCOPED_TRACE("tool " + std::to_string(tool) + " curve " + std::to_string(curve));
      std::vector<std::string> before;
      for (int o = 0; o < 4; ++o)
        for (int c : {CurveFilter, CurveWaveA, CurveWaveB}) before.push_back(text(o, c));
      // Oscillator 2, with the clipboard of oscillator 0's other curve for the paste.
      if (curve == CurveFilter) {
        synth->filterShapeCommand(0, 0);
        synth->filterShapeCommand(2, tool);
      } else {
        synth->waveformCommand(0, 1 - curve, 0);
        synth->waveformCommand(2, curve, tool);
      }
      const std::string edited = text(2, curve);
      if (tool == 5 && curve != CurveFilter) {
        EXPECT_NE(edited, before[2 * 3 + curve + 1]);
      }
      synth->undoStep(false);
      size_t k = 0;
      for (int o = 0; o < 4; ++o)
        for (int c : {CurveFilter, CurveWaveA, CurveWaveB}) EXPECT_EQ(text(o, c), before[k++]) << o << " " << c;
      synth->undoStep(true);
      EXPECT_EQ(text(2, curve), edited);
      synth->undoStep(false);
    }
  }
}

TEST_F(WaveCommands, PatternPasteOverTheEditToolRange) {
  varyCurves();
  tmp(VeltraneTmp_c::EditToolOn, 1);
  tmp(VeltraneTmp_c::EditToolGenStart, 10);
  tmp(VeltraneTmp_c::EditToolGenEnd, 20);
  tmp(VeltraneTmp_c::OscEditMode, HarmonicMask::Pattern);
  tmp(VeltraneTmp_c::EditPatternCount0, 1);
  tmp(VeltraneTmp_c::EditPatternCount1, 1);
  tmp(VeltraneTmp_c::EditPatternUse, 1);
  tmp(VeltraneTmp_c::EditPatternStart, 0);  // "H 1"
  synth->waveformCommand(1, CurveWaveA, 0);  // copies points 10..20 of oscillator 1
  const std::string before = text(0, CurveWaveA);
  synth->waveformCommand(0, CurveWaveA, 1);
  const std::string after = text(0, CurveWaveA);
  std::vector<int> changed;
  for (int p = 0; p < 257; ++p)
    if (before.compare(2 * p, 2, after, 2 * p, 2) != 0) changed.push_back(p);
  ASSERT_FALSE(changed.empty());
  for (size_t i = 0; i < changed.size(); ++i) {
    EXPECT_GE(changed[i], 10);
    EXPECT_LE(changed[i], 20);
    if (i > 0) {
      EXPECT_EQ(changed[i] - changed[i - 1], 2);
    }
  }
  EXPECT_GE(changed.size(), 5u);
}

TEST_F(WaveCommands, WaveformFilesSavedSteppedAndRefused) {
  varyCurves();
  // Saved through the dialog into three files; the third is cut short.
  for (int o = 0; o < 3; ++o) {
    chosen = (dir / ("w" + std::to_string(o) + ".vyg")).string();
    synth->waveformCommand(o, 0, 7);
    ASSERT_EQ(fs::file_size(fromUtf8(chosen)), static_cast<uintmax_t>(WaveROMVeltrane_c::kWaveFileBytes));
  }
  EXPECT_EQ(dialogs.back().title, "Save Waveform (A+B)");
  fs::resize_file(dir / "w2.vyg", 1000);
  // A save that cannot be written says so and leaves nothing behind.
  chosen = (dir / "missing" / "w.vyg").string();
  messages = 0;
  synth->waveformCommand(0, 0, 7);
  EXPECT_EQ(messages, 1);
  EXPECT_FALSE(fs::exists(fromUtf8(chosen)));

  synth->waveformFiles().scanFolder(PathName_c(dir.string()), false);
  ASSERT_EQ(synth->waveformFiles().count(), 3);
  const std::string a1 = text(1, CurveWaveA), b1 = text(1, CurveWaveB);
  tmp(VeltraneTmp_c::LoadedGenIndex, 0);
  EXPECT_FALSE(synth->stepLevelFile(3, false, true));  // before the first: nothing
  ASSERT_TRUE(synth->stepLevelFile(3, true, true));    // w1.vyg
  EXPECT_EQ(text(3, CurveWaveA), a1);
  EXPECT_EQ(text(3, CurveWaveB), b1);
  EXPECT_EQ(synth->editorState().getValue(0, VeltraneTmp_c::LoadedGenIndex), 1);
  EXPECT_EQ(synth->editorState().getValue(0, VeltraneTmp_c::PrevGenEnabled), 1);
  EXPECT_EQ(synth->editorState().getValue(0, VeltraneTmp_c::NextGenEnabled), 1);
  // The short file is refused whole.
  messages = 0;
  EXPECT_FALSE(synth->stepLevelFile(3, true, true));
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(text(3, CurveWaveA), a1);
  EXPECT_EQ(synth->editorState().getValue(0, VeltraneTmp_c::LoadedGenIndex), 1);
  tmp(VeltraneTmp_c::LoadedGenIndex, 2);
  EXPECT_FALSE(synth->stepLevelFile(3, true, true));  // after the last: nothing
}

// In a folder and under names beyond ASCII: waveforms saved through the dialog are found in
// the folder and stepped into, and an audio file chosen there is analysed.
TEST_F(WaveCommands, FilesNamedBeyondAsciiAreSavedSteppedAndAnalysed) {
  varyCurves();
  const auto utf8 = [](const fs::path& p) {
    const std::u8string t = p.u8string();
    return std::string(t.begin(), t.end());
  };
  const fs::path folder = dir / fs::path(u8"Wellen \u2013 \u65E5\u672C\u8A9E");
  fs::create_directories(folder);
  for (int o = 0; o < 2; ++o) {
    chosen = utf8(folder / fs::path(u8"Glocke \U0001F3B9 " + std::u8string(1, char8_t(u8'0' + o)) + u8".vyg"));
    synth->waveformCommand(o, 0, 7);
  }
  EXPECT_EQ(messages, 0) << lastMessage;
  synth->waveformFiles().scanFolder(PathName_c(utf8(folder)), false);
  ASSERT_EQ(synth->waveformFiles().count(), 2);
  EXPECT_EQ(synth->waveformFiles().entryTitle(1), "Glocke \U0001F3B9 1");
  tmp(VeltraneTmp_c::LoadedGenIndex, 0);
  ASSERT_TRUE(synth->stepLevelFile(3, true, true));
  EXPECT_EQ(text(3, CurveWaveA), text(1, CurveWaveA));
  EXPECT_EQ(text(3, CurveWaveB), text(1, CurveWaveB));

  std::vector<float> tone(441);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 441.0));
  std::string error;
  chosen = utf8(folder / fs::path(u8"Ton \u2013 \u00DCbung.wav"));
  ASSERT_TRUE(vhost::writeWavFloat32(chosen, {tone}, 44100, error)) << error;
  const std::string before = text(1, CurveWaveB);
  synth->waveformCommand(1, 1, 8);
  EXPECT_EQ(messages, 0) << lastMessage;
  EXPECT_NE(text(1, CurveWaveB), before);
  EXPECT_NEAR(store(1).levelAt(CurveWaveB, 1), 0.0f, 0.5f);
}

TEST_F(WaveCommands, BlendTargetsAndTheirNames) {
  varyCurves();
  for (const char* name : {"Warm-Cold", "Plain"}) {
    chosen = (dir / (std::string(name) + ".vyg")).string();
    synth->waveformCommand(0, 0, 7);
  }
  chosen = (dir / "short.vyf").string();
  std::ofstream(fromUtf8(chosen)) << "too short";
  synth->waveformFiles().scanFolder(PathName_c(dir.string()), false);
  synth->filterShapeFiles().scanFolder(PathName_c(dir.string()), false);
  EXPECT_EQ(synth->waveBlendSource(), nullptr);
  synth->openWaveformBrowser(true);
  synth->waveformFiles().scanFolder(PathName_c(dir.string()), false);  // no library folder here
  struct Case {
    int index, curve;
    const char* shown;
  };
  for (const Case& c : {Case{1, 1, "Cold"}, Case{1, 0, "Warm"}, Case{0, 1, "Plain"}}) {
    tmp(VeltraneTmp_c::BlendGenIndex, c.index);
    tmp(VeltraneTmp_c::LoadModeAb, c.curve);
    synth->loadOrBlendChosenFile(VeltraneTmp_c::BlendGenIndex);
    std::string shown;
    synth->editorState().getString(0, VeltraneTmp_c::BlendFileGen, shown);
    EXPECT_EQ(shown, c.shown);
    ASSERT_NE(synth->waveBlendSource(), nullptr);
    EXPECT_EQ(synth->waveBlendSource()->textString(), text(0, c.curve));
  }
  // A filter shape of the wrong length gives nothing to blend toward, and chosen on the blend
  // page it says so.
  EXPECT_FALSE(synth->readLevelFile(PathName_c(chosen), CurveFilter));
  EXPECT_EQ(synth->filterBlendSource(), nullptr);
  synth->openFilterShapeBrowser(true);
  FileList_c& shapes = synth->filterShapeFiles();
  shapes.scanFolder(PathName_c(dir.string()), false);
  int shortIndex = -1;
  for (int i = 0; i < shapes.count(); ++i)
    if (shapes.entryPath(i).fileName().text() == "short.vyf") shortIndex = i;
  ASSERT_GE(shortIndex, 0);
  messages = 0;
  tmp(VeltraneTmp_c::BlendFilIndex, shortIndex);
  synth->loadOrBlendChosenFile(VeltraneTmp_c::BlendFilIndex);
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(lastMessage, "Filter Shape Blend: The file is damaged or of another kind. The sound was not changed.");
  EXPECT_EQ(synth->filterBlendSource(), nullptr);
}

TEST_F(WaveCommands, AnalysedAudioFileAndSilence) {
  varyCurves();
  // One cycle (the file is the cycle analysed): harmonics 1 and 3, 6 dB apart.
  std::vector<float> tone(441);
  for (size_t i = 0; i < tone.size(); ++i) {
    const double x = 2.0 * std::numbers::pi * static_cast<double>(i % 441) / 441.0;
    tone[i] = static_cast<float>(0.5 * std::sin(x) + 0.25 * std::sin(3 * x));
  }
  std::string error;
  chosen = (dir / "tone.wav").string();
  ASSERT_TRUE(vhost::writeWavFloat32(chosen, {tone}, 44100, error));
  const std::string before = text(1, CurveWaveB);
  synth->waveformCommand(1, 1, 8);
  EXPECT_EQ(dialogs.back().title, "Open Waveform to analyse");
  EXPECT_NE(text(1, CurveWaveB), before);
  EXPECT_NEAR(store(1).levelAt(CurveWaveB, 1), 0.0f, 0.5f);
  EXPECT_NEAR(store(1).levelAt(CurveWaveB, 3), -6.0f, 1.0f);
  EXPECT_LT(store(1).levelAt(CurveWaveB, 2), -40.0f);
  synth->undoStep(false);
  EXPECT_EQ(text(1, CurveWaveB), before);

  // Silence has no peak: every point of the range comes out at the lowest level.
  chosen = (dir / "silence.wav").string();
  ASSERT_TRUE(vhost::writeWavFloat32(chosen, {std::vector<float>(4410, 0.0f)}, 44100, error));
  synth->waveformCommand(1, 1, 8);
  for (int p = 1; p < 257; ++p) EXPECT_NEAR(store(1).levelAt(CurveWaveB, p), levelcode::kSilentDb, 0.01f) << p;
  // A file that is no audio leaves the wave and says so.
  const std::string silent = text(1, CurveWaveB);
  chosen = (dir / "noise.wav").string();
  std::ofstream(chosen) << "not a wave file at all";
  messages = 0;
  synth->waveformCommand(1, 1, 8);
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(text(1, CurveWaveB), silent);
}

TEST_F(WaveCommands, UndoneCurvesAreRebuiltAtIdle) {
  varyCurves();
  synth->waveformCommand(2, 0, 5);
  synth->undoStep(false);
  ASSERT_TRUE(store(2).hasPendingRebuild());
  for (int i = 0; i < 2000 && store(2).hasPendingRebuild(); ++i) synth->runIdle();
  EXPECT_FALSE(store(2).hasPendingRebuild());
}

// A wave edit refused because a build holds the wave store past its bounded wait changes no
// curve and tells the user, named as the command the user chose; with the store free the same
// edit is made and nothing is told. A blend, which runs a step per move of its control, tells
// once for a run of refused steps and again only after a step was made. Each case has a
// product of its own, driven from a thread of its own that holds the product's dispatch scope
// throughout (as a host's thread would; the idle timer's ticks stay out), so that the cases
// meet the held locks side by side, each phase waiting one round of bounded waits.
TEST(RefusedWaveEdits, AreToldAndChangeNothingWhileABuildHoldsTheStore) {
  using Tmp = VeltraneTmp_c;
  struct Message {
    std::thread::id thread;
    std::string title, text;
  };
  std::mutex messagesLock;
  std::vector<Message> messages;
  plat::setMessageBoxResponder([&](const plat::MessageBoxRequest& r) {
    const std::lock_guard<std::mutex> hold(messagesLock);
    messages.push_back({std::this_thread::get_id(), r.title, r.text});
    return plat::kAnswerOk;
  });
  struct ResponderReset {
    ~ResponderReset() { plat::setMessageBoxResponder(nullptr); }
  } responderReset;
  const std::string blendFile =
      (fs::temp_directory_path() / ("veltrane-refused-" + std::to_string(::getpid()) + ".vyg")).string();
  const fs::path loadFolder = fs::temp_directory_path() / ("veltrane-refused-load-" + std::to_string(::getpid()));
  fs::create_directories(loadFolder);

  using Step = std::function<void(Veltrane_c&)>;
  const Step nothing = [](Veltrane_c&) {};
  auto editor = [](Veltrane_c& s, int page, int oscillator, int wave) {
    ParaSet_c& t = *s.editorState().getParaSet();
    t.setValue(0, Tmp::EditorOffFilGen, page);
    t.setValue(0, Tmp::OscFilSelect, oscillator);
    t.setValue(0, Tmp::ShowWaveform, wave);
  };
  // The wave editor on oscillator 2's Wave A, with Wave A of a varied oscillator 3 loaded to
  // blend toward, as the blend page loads it.
  const Step blendSetUp = [&](Veltrane_c& s) {
    s.waveformCommand(3, CurveWaveA, 5);
    ASSERT_TRUE(s.waveStore(3)->saveWaveFile(blendFile, true));
    ASSERT_TRUE(s.readLevelFile(PathName_c(blendFile), CurveWaveA));
    editor(s, Tmp::kWaveEditor, 2, CurveWaveA);
  };
  // The waveform browser open on oscillator 2, listing one file: oscillator 3's varied waves.
  const Step loadSetUp = [&](Veltrane_c& s) {
    s.waveformCommand(3, CurveWaveA, 5);
    ASSERT_TRUE(s.waveStore(3)->saveWaveFile((loadFolder / "varied.vyg").string(), true));
    editor(s, Tmp::kWaveEditor, 2, CurveWaveA);
    s.openWaveformBrowser(false);
    s.waveformFiles().scanFolder(PathName_c(loadFolder.string()), false);
    ASSERT_EQ(s.waveformFiles().count(), 1);
  };
  // Moves the blend amount as the control does: every move is a step of the blend.
  auto blendTo = [](Veltrane_c& s, int amount) { s.editorState().setValue(0, Tmp::WaveBlendAmount, amount); };
  const Step twoBlendSteps = [&](Veltrane_c& s) {
    blendTo(s, 300);
    blendTo(s, 600);
  };
  const struct Case {
    const char* title;  // the command as the user sees it
    Step setUp, ready, edit;
    bool refusedAgain = false;  // refused once more after it was made
    bool firstUndoStep = false;  // the case's edit would be the product's first undo step
  } cases[] = {
      {"Random Spectrum", nothing, nothing, [](Veltrane_c& s) { s.waveformCommand(1, CurveWaveA, 5); }, false, true},
      {"Left <-> Right", [](Veltrane_c& s) { s.waveStore(2)->setFilterPreset(2); }, nothing,
       [](Veltrane_c& s) { s.filterShapeCommand(2, 4); }, false, true},
      {"Transpose Wave", [&](Veltrane_c& s) { editor(s, Tmp::kWaveEditor, 3, CurveWaveB); }, nothing,
       [](Veltrane_c& s) { runIdleCommand(s, cmd::kTransposeWave, 1); }, false, true},
      {"Shift Filter Shape",
       [&](Veltrane_c& s) {
         s.waveStore(1)->setFilterPreset(2);
         editor(s, Tmp::kFilterEditor, 1, CurveWaveA);
       },
       nothing, [](Veltrane_c& s) { runIdleCommand(s, cmd::kShiftFilter, 5); }, false, true},
      // Revert finds a blend in progress each time.
      {"Revert", blendSetUp, [&](Veltrane_c& s) { blendTo(s, s.editorState().getValue(0, Tmp::WaveBlendAmount) + 250); },
       [](Veltrane_c& s) { runIdleCommand(s, cmd::kEndCurveEdit, 0); }},
      {"Wave Blend", blendSetUp, nothing, twoBlendSteps, true},
      // A file chosen in the browser: not "damaged" but refused for the busy store.
      {"Load Waveform", loadSetUp, nothing,
       [](Veltrane_c& s) {
         s.editorState().setValue(0, Tmp::LoadedGenIndex, 0);
         s.loadOrBlendChosenFile(Tmp::LoadedGenIndex);
       }},
  };
  const int n = static_cast<int>(std::size(cases));

  std::vector<std::unique_ptr<Veltrane_c>> products;
  for (int i = 0; i < n; ++i) {
    products.push_back(std::make_unique<Veltrane_c>(&quietHost));
    products.back()->open();
    ASSERT_TRUE(products.back()->isOpened());
  }
  auto texts = [](Veltrane_c& s) {
    std::vector<std::string> all;
    for (int o = 0; o < Veltrane_c::kWaveStores; ++o)
      for (int c : {CurveFilter, CurveWaveA, CurveWaveB}) all.push_back(s.waveStore(o)->curveText(c));
    return all;
  };
  // Phases: 0 every case refused; 1 every case made with the stores free; 2 the cases refused
  // again. Between phases the cases wait for each other and for the locks to be taken or let go.
  constexpr int kPhases = 3;
  testsupport::ThreadBarrier sync(n + 1);
  std::vector<std::vector<std::string>> before(n * kPhases), after(n * kPhases);
  std::vector<std::thread::id> threadOf(n);
  std::vector<std::vector<std::string>> undone(n);
  std::vector<std::thread> drivers;
  for (int i = 0; i < n; ++i) {
    drivers.emplace_back([&, i] {
      Veltrane_c& s = *products[i];
      const Synth::DispatchScope dispatch(s);
      threadOf[i] = std::this_thread::get_id();
      cases[i].setUp(s);
      for (int phase = 0; phase < kPhases; ++phase) {
        const bool runs = phase < 2 || cases[i].refusedAgain;
        if (runs) cases[i].ready(s);
        before[i * kPhases + phase] = texts(s);
        sync.arrive_and_wait();  // ready: the locks are taken (phases 0 and 2)
        sync.arrive_and_wait();
        if (runs) cases[i].edit(s);
        sync.arrive_and_wait();  // done: the locks are let go
        sync.arrive_and_wait();
        after[i * kPhases + phase] = texts(s);
        // A refused edit left no undo step either: an undo now has nothing to undo.
        if (phase == 0 && cases[i].firstUndoStep) {
          s.undoStep(false);
          undone[i] = texts(s);
        }
      }
    });
  }
  std::vector<size_t> toldAfterPhase;
  for (int phase = 0; phase < kPhases; ++phase) {
    sync.arrive_and_wait();
    // One thread holds every store's build lock, as a hung build would, past the wait.
    std::atomic<bool> taken{false}, letGo{false}, allHeld{true};
    std::thread holder;
    if (phase != 1) {
      holder = std::thread([&] {
        for (auto& p : products)
          for (int o = 0; o < Veltrane_c::kWaveStores; ++o)
            allHeld = p->waveStore(o)->buildLockForTesting().lock() && allHeld;
        taken.store(true);
        while (!letGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (auto& p : products)
          for (int o = 0; o < Veltrane_c::kWaveStores; ++o) p->waveStore(o)->buildLockForTesting().unlock();
      });
      while (!taken.load()) std::this_thread::yield();
      EXPECT_TRUE(allHeld.load());
    }
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    if (holder.joinable()) {
      letGo.store(true);
      holder.join();
    }
    sync.arrive_and_wait();
    const std::lock_guard<std::mutex> hold(messagesLock);
    toldAfterPhase.push_back(messages.size());
  }
  for (auto& d : drivers) d.join();
  std::remove(blendFile.c_str());
  fs::remove_all(loadFolder);

  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].title);
    std::vector<std::vector<std::string>> told(kPhases);  // the titles told, by phase
    for (int phase = 0, k = 0; phase < kPhases; ++phase)
      for (; k < static_cast<int>(toldAfterPhase[phase]); ++k)
        if (messages[k].thread == threadOf[i]) {
          told[phase].push_back(messages[k].title);
          EXPECT_EQ(messages[k].text,
                    "The wave is still being rebuilt, so this edit was not made. Please try again in a moment.");
        }
    const int refused = 0, made = 1, again = 2;
    EXPECT_EQ(after[i * kPhases + refused], before[i * kPhases + refused]) << "refused, yet a curve changed";
    if (cases[i].firstUndoStep) {
      EXPECT_EQ(undone[i], before[i * kPhases + refused]) << "the undo of a refused edit changed a curve";
    }
    EXPECT_EQ(told[refused], std::vector<std::string>{cases[i].title});
    EXPECT_NE(after[i * kPhases + made], before[i * kPhases + made]) << "made, yet no curve changed";
    EXPECT_TRUE(told[made].empty());
    EXPECT_EQ(after[i * kPhases + again], before[i * kPhases + again]);
    EXPECT_EQ(told[again], cases[i].refusedAgain ? std::vector<std::string>{cases[i].title} : std::vector<std::string>{});
  }
}

}  // namespace veltrane_wave_commands_test
