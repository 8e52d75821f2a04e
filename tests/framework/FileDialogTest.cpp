/*
 * Checks how a file dialog finds its start folder, describes itself to the system and remembers a
 * folder afterwards, without opening a window. The fixture replaces the platform's dialog and
 * message box with responders that record each request and answer from reply and boxAnswer; an
 * empty reply stands for a cancel. The remembered folder lives in a named registry string, read
 * for the start folder and written either after a choice or by the destructor, so some results
 * depend on how long the dialog object lives.
 */
#include "framework/FileDialog_c.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/RegistryStore.h"
#include "UtilTestSupport.h"

namespace file_dialog_test {

namespace {

using utiltest::w;

// Supplies the library folder that relative initial files are resolved against.
class FakeSynth : public FileDialogHost {
 public:
  std::string library = w("C:\\Lib\\Sounds");
  std::string libraryFolder() override { return library; }
};

class FileDialog : public utiltest::IsolatedSettings {
 protected:
  void SetUp() override {
    IsolatedSettings::SetUp();
    // Both responders read reply and boxAnswer when they are called, so a test may change them
    // between two runs of one dialog. Recorded requests pile up until the test clears them.
    plat::setFileDialogResponder([this](const plat::FileDialogRequest& r, std::string& chosen) {
      requests.push_back(r);
      chosen = reply;
      return !reply.empty();
    });
    plat::setMessageBoxResponder([this](const plat::MessageBoxRequest& r) {
      boxes.push_back(r);
      return boxAnswer;
    });
  }
  // An absent value comes back as a marker, so a test can tell "never written" from "written as an
  // empty string".
  std::string stored(const std::string& name) {
    std::string v;
    return readRegistryString(name, v) ? v : std::string("<missing>");
  }
  FakeSynth synth;
  std::vector<plat::FileDialogRequest> requests;
  std::vector<plat::MessageBoxRequest> boxes;
  std::string reply;
  int boxAnswer = plat::kAnswerYes;
};

}  // namespace

TEST_F(FileDialog, InitialFileResolvesAgainstTheLibraryFolder) {
  // Steps apply one after the other to C:\Lib\Sounds: two .. parts lead to C:\, and Other\Sub is
  // then added to that.
  const std::pair<std::string, std::string> cases[] = {
      {w("..\\Waveforms"), w("C:\\Lib\\Waveforms")},
      {w(".\\x"), w("C:\\Lib\\Sounds\\x")},
      {w("..\\..\\Other\\Sub"), w("C:\\Other\\Sub")},
      {"..", w("C:\\Lib")},
      {w("D:\\Presets"), w("D:\\Presets")},  // an absolute initial file replaces the library folder
      {"Sub", w("C:\\Lib\\Sounds\\Sub")},
  };
  for (const auto& [initial, start] : cases) {
    requests.clear();
    {
      // The inner scope destroys the dialog before the stored value is read. The run is cancelled,
      // yet the start folder is still saved, since no choice is needed for that write.
      FileDialog_c dialog(&synth);
      dialog.setInitialFile(PathName_c(initial));
      reply = "";
      EXPECT_TRUE(dialog.run().empty());
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].startFolder, start) << initial;
      EXPECT_EQ(dialog.rememberedFolder().text(), start);
    }
    EXPECT_EQ(stored("FileDialog"), start) << "the destructor writes the start folder";
  }
}

TEST_F(FileDialog, RequestCarriesTitleFilterAndDefaultExtension) {
  FileDialog_c dialog(&synth);
  dialog.title = "Import Audio";
  dialog.filterName = "AIF/WAV format";
  dialog.setPatterns("*.aif *.aiff *.wav");
  // The layout is the one Windows uses for filters: name and patterns each end in a NUL, and one
  // more NUL closes the list. The explicit size keeps those NULs in the expected string: 14 + 1 +
  // 18 + 2 = 35.
  EXPECT_EQ(dialog.filterText(), std::string("AIF/WAV format\0*.aif;*.aiff;*.wav\0\0", 35));
  // The first pattern supplies the default extension, without its "*." part.
  EXPECT_EQ(dialog.defaultExtension(), "aif");
  reply = w("C:\\Audio\\x.wav");
  const PathName_c chosen = dialog.run();
  EXPECT_EQ(chosen.text(), w("C:\\Audio\\x.wav"));
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.kind, plat::DialogKind::Open);
  EXPECT_EQ(r.title, "Import Audio");
  ASSERT_EQ(r.filters.size(), 1u);
  EXPECT_EQ(r.filters[0].first, "AIF/WAV format");
  EXPECT_EQ(r.filters[0].second, "*.aif *.aiff *.wav");
  EXPECT_EQ(r.defaultExtension, "aif");
  EXPECT_FALSE(r.confirmOverwrite);
  EXPECT_EQ(r.startFolder, "");  // nothing remembered yet
  EXPECT_EQ(stored("FileDialog"), w("C:\\Audio"));
}

TEST_F(FileDialog, DefaultsAndFilterTextOfAnyLength) {
  FileDialog_c dialog(&synth);
  EXPECT_EQ(dialog.title, "File Dialog");
  EXPECT_EQ(dialog.filterName, "Any File");
  EXPECT_EQ(dialog.mode, 0);
  EXPECT_EQ(dialog.valueName(), "FileDialog");
  EXPECT_EQ(dialog.filterText(), std::string("Any File\0*.*\0\0", 14));
  EXPECT_EQ(dialog.defaultExtension(), "");

  // The 300-byte name is cut to 259 bytes plus its NUL, while the pattern list is kept whole, down
  // to its last entry, *.ext199.
  dialog.filterName = std::string(300, 'n');
  std::string patterns;
  for (int i = 0; i < 200; ++i) patterns += "*.ext" + std::to_string(i) + " ";
  dialog.setPatterns(patterns);
  const std::string text = dialog.filterText();
  ASSERT_GT(text.size(), 262u);
  EXPECT_EQ(text.substr(0, 260), std::string(259, 'n') + '\0');
  EXPECT_EQ(text.substr(text.size() - 10), std::string("*.ext199\0\0", 10));

  // A name cut at 259 bytes never splits a character.
  dialog.filterName = std::string(258, 'a') + "\xC3\xA4";
  // C3 A4 is one character in UTF-8 and fills bytes 258 and 259. A plain cut at 259 bytes would
  // keep half of it, so the whole character goes and 258 bytes remain.
  EXPECT_EQ(dialog.filterText().substr(0, 259), std::string(258, 'a') + '\0');
}

TEST_F(FileDialog, RememberedFolderComesFromTheNamedValue) {
  ASSERT_TRUE(writeRegistryString("Veltrane_MOD_ARP", w("C:\\Mods")));
  FileDialog_c dialog(&synth);
  dialog.setRegistryName("Veltrane_MOD_ARP");
  // A null name keeps the one set before. The run below reads and writes under that name, and the
  // default value FileDialog is not created.
  dialog.setRegistryName(nullptr);  // ignored
  dialog.setPatterns("*.mod");
  dialog.mode = FileDialog_c::Save;
  reply = w("C:\\Mods\\Arp\\new.mod");
  EXPECT_EQ(dialog.run().text(), w("C:\\Mods\\Arp\\new.mod"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, plat::DialogKind::Save);
  EXPECT_EQ(requests[0].startFolder, w("C:\\Mods"));
  EXPECT_EQ(requests[0].defaultExtension, "mod");
  EXPECT_TRUE(boxes.empty());  // no existing file, no question
  EXPECT_EQ(stored("Veltrane_MOD_ARP"), w("C:\\Mods\\Arp"));
  EXPECT_EQ(stored("FileDialog"), "<missing>");
}

TEST_F(FileDialog, InitialFileChoiceIsNotRememberedAtOnce) {
  ASSERT_TRUE(writeRegistryString("Waves", w("C:\\Before")));
  {
    // With an initial file the choice in E:\Elsewhere writes nothing. The destructor then saves
    // the start folder, so the value ends at C:\Lib\Waveforms, not at the folder of the chosen
    // file.
    FileDialog_c dialog(&synth);
    dialog.setRegistryName("Waves");
    dialog.setInitialFile(PathName_c(w("..\\Waveforms")));
    reply = w("E:\\Elsewhere\\w.vyg");
    EXPECT_EQ(dialog.run().text(), w("E:\\Elsewhere\\w.vyg"));
    EXPECT_EQ(stored("Waves"), w("C:\\Before"));
  }
  EXPECT_EQ(stored("Waves"), w("C:\\Lib\\Waveforms"));
}

TEST_F(FileDialog, UseInitialFileFalseStartsFromTheValue) {
  ASSERT_TRUE(writeRegistryString("Saves", w("C:\\Remembered")));
  FileDialog_c dialog(&synth);
  dialog.setRegistryName("Saves");
  dialog.setInitialFile(PathName_c(w("..\\MySounds")));
  // Calling setUseInitialFile() with either value makes choices count as remembered, which
  // setInitialFile() alone does not. The argument decides whether the run starts from the initial
  // file or from the stored value.
  dialog.setUseInitialFile(false);
  reply = w("C:\\Chosen\\s.fxp");
  EXPECT_EQ(dialog.run().text(), w("C:\\Chosen\\s.fxp"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].startFolder, w("C:\\Remembered"));
  EXPECT_EQ(stored("Saves"), w("C:\\Chosen"));  // choices are remembered from now on

  // The first dialog is still alive during this part, so the value checked at the end comes from
  // withUse.run() and not from a destructor.
  FileDialog_c withUse(&synth);
  withUse.setRegistryName("Saves");
  withUse.setInitialFile(PathName_c(w("..\\MySounds")));
  withUse.setUseInitialFile(true);
  reply = w("C:\\Other\\t.fxp");
  withUse.run();
  EXPECT_EQ(requests.back().startFolder, w("C:\\Lib\\MySounds"));
  EXPECT_EQ(stored("Saves"), w("C:\\Other"));
}

// The editor's Save button (an initial file, a value name of its own and setUseInitialFile):
// while the user's setting says "go to my sounds" it starts there, otherwise in the folder of
// the last save.
TEST_F(FileDialog, SaveButtonStartsAtItsInitialFileOrWhereTheLastChoiceWas) {
  const std::string saves = utiltest::sys(utiltest::freshFolder("saves"));
  ASSERT_TRUE(writeRegistryString("SaveDir", saves));
  // Returns the start folder of one cancelled run; the string is copied out before the dialog is
  // destroyed.
  auto run = [&](bool useInitialFile) {
    FileDialog_c dialog(&synth);
    dialog.setRegistryName("SaveDir");
    dialog.setInitialFile(PathName_c("my sounds"));
    dialog.setUseInitialFile(useInitialFile);
    reply = "";
    dialog.run();
    return requests.back().startFolder;
  };
  // The false case goes first, while the value still holds exactly what this test wrote.
  EXPECT_EQ(run(false), saves);
  EXPECT_EQ(run(true), w("C:\\Lib\\Sounds\\my sounds"));
}

TEST_F(FileDialog, SavingOverAnExistingFileAsksOnce) {
  // The file has to exist on disk, because a save to a new name asks no question.
  const auto dir = utiltest::freshFolder("dialog");
  utiltest::writeFile(dir / "old.fxp");
  const std::string existing = utiltest::sys(dir / "old.fxp");
  ASSERT_TRUE(writeRegistryString("FileDialog", w("C:\\Start")));

  FileDialog_c dialog(&synth);
  dialog.title = "Save Preset";
  dialog.mode = FileDialog_c::Save;
  reply = existing;
  // Answering No gives the same empty result as a cancel and must leave the remembered folder
  // alone.
  boxAnswer = plat::kAnswerNo;
  EXPECT_TRUE(dialog.run().empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, plat::BoxKind::YesNo);
  EXPECT_EQ(boxes[0].title, "Save Preset");
  EXPECT_EQ(boxes[0].text, "Overwrite existing file ?");
  EXPECT_EQ(stored("FileDialog"), w("C:\\Start"));

  boxAnswer = plat::kAnswerYes;
  EXPECT_EQ(dialog.run().text(), existing);
  // The count adds up over the runs: one question for each of the two saves. It must still be 2
  // after the file is opened below.
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(stored("FileDialog"), utiltest::sys(dir));

  // Opening an existing file asks nothing.
  dialog.mode = FileDialog_c::Open;
  EXPECT_EQ(dialog.run().text(), existing);
  EXPECT_EQ(boxes.size(), 2u);
}

// A chosen folder is the result itself, not the place of a chosen file, so the stored value stays
// at C:\Start and D:\Library is only returned.
TEST_F(FileDialog, ChoosingAFolderKeepsTheStartFolder) {
  ASSERT_TRUE(writeRegistryString("Lib", w("C:\\Start")));
  FileDialog_c dialog(&synth);
  dialog.setRegistryName("Lib");
  dialog.mode = FileDialog_c::ChooseFolder;
  reply = w("D:\\Library");
  EXPECT_EQ(dialog.run().text(), w("D:\\Library"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, plat::DialogKind::ChooseFolder);
  EXPECT_EQ(requests[0].startFolder, w("C:\\Start"));
  EXPECT_EQ(stored("Lib"), w("C:\\Start"));
}

TEST_F(FileDialog, FilesAtARootRememberTheRoot) {
  FileDialog_c dialog(&synth);
#ifdef _WIN32
  // The trailing separator has to stay: on Windows, C: alone means the current folder of that
  // drive, not its root.
  reply = "C:\\top.fxp";
  dialog.run();
  EXPECT_EQ(stored("FileDialog"), "C:\\");
  reply = "\\top.fxp";
  dialog.run();
  EXPECT_EQ(stored("FileDialog"), "\\");
#else
  reply = "/top.fxp";
  dialog.run();
  EXPECT_EQ(stored("FileDialog"), "/");
#endif
}

TEST_F(FileDialog, RefusesWithoutSynthPatternsOrKnownMode) {
  {
    FileDialog_c noSynth(nullptr);
    // This reply would be taken as a choice if a dialog opened, so the empty results below come
    // from the refusals and not from a cancel.
    reply = w("C:\\a\\b");
    EXPECT_TRUE(noSynth.run().empty());
  }
  {
    FileDialog_c noPatterns(&synth);
    noPatterns.setPatterns("   ");
    EXPECT_TRUE(noPatterns.run().empty());
    noPatterns.setExtensions(ExtensionList(""));
    EXPECT_TRUE(noPatterns.run().empty());
  }
  {
    FileDialog_c badMode(&synth);
    badMode.mode = 5;
    EXPECT_TRUE(badMode.run().empty());
  }
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(stored("FileDialog"), "<missing>");

  // A cancelled run returns an empty path as well, but it does reach the system, as the one
  // recorded request shows.
  FileDialog_c cancelled(&synth);
  reply = "";
  EXPECT_TRUE(cancelled.run().empty());
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(FileDialog, SetExtensionsCopiesTheList) {
  ExtensionList list("*.vyg *.vyf");
  FileDialog_c dialog(&synth);
  dialog.setExtensions(list);
  // Changing the list after the call must not reach the dialog, which still has its two patterns
  // and a filter text of 8 + 1 + 11 + 2 = 22 bytes.
  list.setText("*.x");
  EXPECT_EQ(dialog.patterns().count(), 2);
  EXPECT_EQ(dialog.filterText(), std::string("Any File\0*.vyg;*.vyf\0\0", 22));
}

}  // namespace file_dialog_test
