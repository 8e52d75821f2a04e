#include "framework/FileDialog_c.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/RegistryStore.h"
#include "UtilTestSupport.h"

namespace {

class FakeSynth : public FileDialogHost {
 public:
  std::string library = "C:\\Lib\\Sounds";
  std::string libraryFolder() override { return library; }
};

class FileDialog : public utiltest::IsolatedSettings {
 protected:
  void SetUp() override {
    IsolatedSettings::SetUp();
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
  const std::pair<const char*, const char*> cases[] = {
      {"..\\Waveforms", "C:\\Lib\\Waveforms"},
      {".\\x", "C:\\Lib\\Sounds\\x"},
      {"..\\..\\Other\\Sub", "C:\\Other\\Sub"},
      {"..", "C:\\Lib"},
      {"D:\\Presets", "D:\\Presets"},  // an absolute initial file replaces the library folder
      {"Sub", "C:\\Lib\\Sounds\\Sub"},
  };
  for (const auto& [initial, start] : cases) {
    requests.clear();
    {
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
  EXPECT_EQ(dialog.filterText(), std::string("AIF/WAV format\0*.aif;*.aiff;*.wav\0\0", 35));
  EXPECT_EQ(dialog.defaultExtension(), "aif");
  reply = "C:\\Audio\\x.wav";
  const PathName_c chosen = dialog.run();
  EXPECT_EQ(chosen.text(), "C:\\Audio\\x.wav");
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
  EXPECT_EQ(stored("FileDialog"), "C:\\Audio");
}

TEST_F(FileDialog, DefaultsAndFilterTextOfAnyLength) {
  FileDialog_c dialog(&synth);
  EXPECT_EQ(dialog.title, "File Dialog");
  EXPECT_EQ(dialog.filterName, "Any File");
  EXPECT_EQ(dialog.mode, 0);
  EXPECT_EQ(dialog.valueName(), "FileDialog");
  EXPECT_EQ(dialog.filterText(), std::string("Any File\0*.*\0\0", 14));
  EXPECT_EQ(dialog.defaultExtension(), "");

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
  EXPECT_EQ(dialog.filterText().substr(0, 259), std::string(258, 'a') + '\0');
}

TEST_F(FileDialog, RememberedFolderComesFromTheNamedValue) {
  ASSERT_TRUE(writeRegistryString("Veltrane_MOD_ARP", "C:\\Mods"));
  FileDialog_c dialog(&synth);
  dialog.setRegistryName("Veltrane_MOD_ARP");
  dialog.setRegistryName(nullptr);  // ignored
  dialog.setPatterns("*.mod");
  dialog.mode = FileDialog_c::Save;
  reply = "C:\\Mods\\Arp\\new.mod";
  EXPECT_EQ(dialog.run().text(), "C:\\Mods\\Arp\\new.mod");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, plat::DialogKind::Save);
  EXPECT_EQ(requests[0].startFolder, "C:\\Mods");
  EXPECT_EQ(requests[0].defaultExtension, "mod");
  EXPECT_TRUE(boxes.empty());  // no existing file, no question
  EXPECT_EQ(stored("Veltrane_MOD_ARP"), "C:\\Mods\\Arp");
  EXPECT_EQ(stored("FileDialog"), "<missing>");
}

TEST_F(FileDialog, InitialFileChoiceIsNotRememberedAtOnce) {
  ASSERT_TRUE(writeRegistryString("Waves", "C:\\Before"));
  {
    FileDialog_c dialog(&synth);
    dialog.setRegistryName("Waves");
    dialog.setInitialFile(PathName_c("..\\Waveforms"));
    reply = "E:\\Elsewhere\\w.vyg";
    EXPECT_EQ(dialog.run().text(), "E:\\Elsewhere\\w.vyg");
    EXPECT_EQ(stored("Waves"), "C:\\Before");
  }
  EXPECT_EQ(stored("Waves"), "C:\\Lib\\Waveforms");
}

TEST_F(FileDialog, UseInitialFileFalseStartsFromTheValue) {
  ASSERT_TRUE(writeRegistryString("Saves", "C:\\Remembered"));
  FileDialog_c dialog(&synth);
  dialog.setRegistryName("Saves");
  dialog.setInitialFile(PathName_c("..\\MySounds"));
  dialog.setUseInitialFile(false);
  reply = "C:\\Chosen\\s.fxp";
  EXPECT_EQ(dialog.run().text(), "C:\\Chosen\\s.fxp");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].startFolder, "C:\\Remembered");
  EXPECT_EQ(stored("Saves"), "C:\\Chosen");  // choices are remembered from now on

  FileDialog_c withUse(&synth);
  withUse.setRegistryName("Saves");
  withUse.setInitialFile(PathName_c("..\\MySounds"));
  withUse.setUseInitialFile(true);
  reply = "C:\\Other\\t.fxp";
  withUse.run();
  EXPECT_EQ(requests.back().startFolder, "C:\\Lib\\MySounds");
  EXPECT_EQ(stored("Saves"), "C:\\Other");
}

// A dialog that remembers its choices under a name of its own (the editor's Save button: an
// initial file, a value name and setUseInitialFile) starts in the folder of the last save while
// that folder exists, not at its initial file again; one without a name of its own does not
// take the folder some other dialog left in the shared value.
TEST_F(FileDialog, RememberingDialogStartsWhereTheLastChoiceWas) {
  const std::string saves = utiltest::sys(utiltest::freshFolder("saves"));
  ASSERT_TRUE(writeRegistryString("SaveDir", saves));
  ASSERT_TRUE(writeRegistryString(FileDialog_c::kDefaultValueName, saves));
  auto run = [&](const char* valueName) {
    FileDialog_c dialog(&synth);
    if (valueName) dialog.setRegistryName(valueName);
    dialog.setInitialFile(PathName_c("my sounds"));
    dialog.setUseInitialFile(true);
    reply = "";
    dialog.run();
    return requests.back().startFolder;
  };
  EXPECT_EQ(run("SaveDir"), saves);
  EXPECT_EQ(run(nullptr), "C:\\Lib\\Sounds\\my sounds");
  // The folder is gone: the initial file again.
  std::filesystem::remove_all(plat::files::toNative(saves));
  EXPECT_EQ(run("SaveDir"), "C:\\Lib\\Sounds\\my sounds");
}

TEST_F(FileDialog, SavingOverAnExistingFileAsksOnce) {
  const auto dir = utiltest::freshFolder("dialog");
  utiltest::writeFile(dir / "old.fxp");
  const std::string existing = utiltest::sys(dir / "old.fxp");
  ASSERT_TRUE(writeRegistryString("FileDialog", "C:\\Start"));

  FileDialog_c dialog(&synth);
  dialog.title = "Save Preset";
  dialog.mode = FileDialog_c::Save;
  reply = existing;
  boxAnswer = plat::kAnswerNo;
  EXPECT_TRUE(dialog.run().empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, plat::BoxKind::YesNo);
  EXPECT_EQ(boxes[0].title, "Save Preset");
  EXPECT_EQ(boxes[0].text, "Overwrite existing file ?");
  EXPECT_EQ(stored("FileDialog"), "C:\\Start");

  boxAnswer = plat::kAnswerYes;
  EXPECT_EQ(dialog.run().text(), existing);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(stored("FileDialog"), utiltest::sys(dir));

  // Opening an existing file asks nothing.
  dialog.mode = FileDialog_c::Open;
  EXPECT_EQ(dialog.run().text(), existing);
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(FileDialog, ChoosingAFolderKeepsTheStartFolder) {
  ASSERT_TRUE(writeRegistryString("Lib", "C:\\Start"));
  FileDialog_c dialog(&synth);
  dialog.setRegistryName("Lib");
  dialog.mode = FileDialog_c::ChooseFolder;
  reply = "D:\\Library";
  EXPECT_EQ(dialog.run().text(), "D:\\Library");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, plat::DialogKind::ChooseFolder);
  EXPECT_EQ(requests[0].startFolder, "C:\\Start");
  EXPECT_EQ(stored("Lib"), "C:\\Start");
}

TEST_F(FileDialog, FilesAtARootRememberTheRoot) {
  FileDialog_c dialog(&synth);
  reply = "C:\\top.fxp";
  dialog.run();
  EXPECT_EQ(stored("FileDialog"), "C:\\");
  reply = "\\top.fxp";
  dialog.run();
  EXPECT_EQ(stored("FileDialog"), "\\");
}

TEST_F(FileDialog, RefusesWithoutSynthPatternsOrKnownMode) {
  {
    FileDialog_c noSynth(nullptr);
    reply = "C:\\a\\b";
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

  FileDialog_c cancelled(&synth);
  reply = "";
  EXPECT_TRUE(cancelled.run().empty());
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(FileDialog, SetExtensionsCopiesTheList) {
  ExtensionList list("*.vyg *.vyf");
  FileDialog_c dialog(&synth);
  dialog.setExtensions(list);
  list.setText("*.x");
  EXPECT_EQ(dialog.patterns().count(), 2);
  EXPECT_EQ(dialog.filterText(), std::string("Any File\0*.vyg;*.vyf\0\0", 22));
}
