#include "platform/os/Dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "TestFolder.h"
#include "platform/os/DialogsSystem.h"

#ifdef _WIN32
#include <windows.h>

#include <cstring>
#endif

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#endif

namespace dialogs_test {

using testing_support::TestFolder;

namespace {

// Restores the real dialogs after each test.
class DialogsTest : public ::testing::Test {
protected:
  void TearDown() override {
    plat::setMessageBoxResponder(nullptr);
    plat::setFileDialogResponder(nullptr);
  }
};

TEST_F(DialogsTest, MessageBoxResponderSeesTheRequestAndScriptsTheAnswer) {
  std::vector<plat::MessageBoxRequest> seen;
  plat::setMessageBoxResponder([&](const plat::MessageBoxRequest& r) {
    seen.push_back(r);
    return r.kind == plat::BoxKind::YesNo ? plat::kAnswerNo : plat::kAnswerOk;
  });
  EXPECT_EQ(plat::messageBox({plat::BoxKind::YesNo, "Clear ECS", "Clear all ?"}), plat::kAnswerNo);
  EXPECT_EQ(plat::messageBox({plat::BoxKind::Error, "Bank Load Error", "format mismatch"}), plat::kAnswerOk);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, plat::BoxKind::YesNo);
  EXPECT_EQ(seen[0].title, "Clear ECS");
  EXPECT_EQ(seen[0].text, "Clear all ?");
  EXPECT_EQ(seen[1].kind, plat::BoxKind::Error);
}

TEST_F(DialogsTest, FileDialogResponderScriptsTheChoice) {
  plat::FileDialogRequest seen;
  plat::setFileDialogResponder([&](const plat::FileDialogRequest& r, std::string& chosen) {
    seen = r;
    chosen = "C:\\Presets\\a.fxp";
    return true;
  });
  plat::FileDialogRequest request;
  request.kind = plat::DialogKind::Save;
  request.title = "Save Module";
  request.filters = {{"Module", "*.mod"}};
  std::string chosen = "old";
  ASSERT_TRUE(plat::fileDialog(request, chosen));
  EXPECT_EQ(chosen, "C:\\Presets\\a.fxp");
  EXPECT_EQ(seen.kind, plat::DialogKind::Save);
  EXPECT_EQ(seen.title, "Save Module");
  ASSERT_EQ(seen.filters.size(), 1u);
  EXPECT_EQ(seen.filters[0].second, "*.mod");

  // A cancel, or an empty choice, is no choice.
  plat::setFileDialogResponder([](const plat::FileDialogRequest&, std::string& c) {
    c = "leftover";
    return false;
  });
  EXPECT_FALSE(plat::fileDialog(request, chosen));
  EXPECT_TRUE(chosen.empty());
  plat::setFileDialogResponder([](const plat::FileDialogRequest&, std::string& c) {
    c.clear();
    return true;
  });
  EXPECT_FALSE(plat::fileDialog(request, chosen));
}

// A thread that must never wait (the audio thread marks itself) gets the safe answers at once;
// nothing is shown, not even through a test's responder.
TEST_F(DialogsTest, NoBoxOrDialogOnAThreadThatMustNotWait) {
  int seen = 0;
  plat::setMessageBoxResponder([&](const plat::MessageBoxRequest&) { return ++seen, plat::kAnswerYes; });
  plat::setFileDialogResponder([&](const plat::FileDialogRequest&, std::string& c) { return ++seen, c = "x", true; });
  {
    const plat::NoDialogsScope audio;
    EXPECT_TRUE(plat::NoDialogsScope::active());
    EXPECT_EQ(plat::messageBox({plat::BoxKind::YesNo, "Clear ECS", "Clear all ?"}), plat::kAnswerNo);
    EXPECT_EQ(plat::messageBox({plat::BoxKind::Error, "Error", "x"}), plat::kAnswerOk);
    std::string chosen;
    EXPECT_FALSE(plat::fileDialog(plat::FileDialogRequest{}, chosen));
  }
  EXPECT_EQ(seen, 0);
  EXPECT_FALSE(plat::NoDialogsScope::active());
  EXPECT_EQ(plat::messageBox({plat::BoxKind::YesNo, "Clear ECS", "Clear all ?"}), plat::kAnswerYes);
  EXPECT_EQ(seen, 1);
}

// A saved name gets the extension unless it already ends in it, in any case; a dot inside the
// name does not count as one.
TEST(Dialogs, ASavedNameEndsInTheExtension) {
  const struct {
    const char* typed;
    const char* ext;
    const char* saved;
  } cases[] = {
      {"/l/Mr. Bass", "fxp", "/l/Mr. Bass.fxp"},
      {"/l/Bass", "fxp", "/l/Bass.fxp"},
      {"/l/Bass.fxp", "fxp", "/l/Bass.fxp"},
      {"/l/BASS.FXP", "fxp", "/l/BASS.FXP"},
      {"/l/Bass.fxb", "fxp", "/l/Bass.fxb.fxp"},
      {"/l/v1.2", "vyg", "/l/v1.2.vyg"},
      {"/l/Bassfxp", "fxp", "/l/Bassfxp.fxp"},
      {"/l/.fxp", "fxp", "/l/.fxp.fxp"},
      {"C:\\l\\Pad. Soft", "fxp", "C:\\l\\Pad. Soft.fxp"},
      {"/l/any.thing", "", "/l/any.thing"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::detail::withExtension(c.typed, c.ext), c.saved) << c.typed;
}

TEST(Dialogs, DoubleClickTimeIsPlausible) {
  const unsigned t = plat::doubleClickTimeMs();
  EXPECT_GE(t, 100u);
  EXPECT_LE(t, 5000u);
}

#ifndef _WIN32
// Sets environment variables for one test and puts the old values back.
class EnvScope {
public:
  void set(const char* name, const std::string* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) setenv(name, value->c_str(), 1); else unsetenv(name);
  }
  ~EnvScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1); else unsetenv(it->first.c_str());
    }
  }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A dialog owner that records what it is asked and told.
class RecordingOwner : public plat::DialogOwner {
public:
  void* dialogOwnerWindow() override { return nullptr; }
  bool askInWindow(const plat::MessageBoxRequest& r, int& answer) override {
    asked.push_back(r.title);
    if (inWindowAnswer == 0) return false;
    answer = inWindowAnswer;
    return true;
  }
  void boxNotShown(const plat::MessageBoxRequest& r, int answer) override { notShown.push_back({r.title, answer}); }
  int inWindowAnswer = 0;  // 0: the window cannot ask
  std::vector<std::string> asked;
  std::vector<std::pair<std::string, int>> notShown;
};

// Without a display (or a dialog tool) no box can be shown: the safe answer (OK; No for a
// question), and the owner is told, so that it can say so where the user looks.
TEST_F(DialogsTest, PosixWithoutAnyDialogTheSafeAnswerIsGivenAndTheOwnerTold) {
  EnvScope env;
  env.set("DISPLAY", nullptr);
  env.set("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(plat::messageBox({plat::BoxKind::YesNo, "Initialize", "Initialize the whole Matrix ?"}), plat::kAnswerNo);
  RecordingOwner owner;
  const plat::DialogOwnerScope scope(&owner);
  EXPECT_EQ(plat::messageBox({plat::BoxKind::Error, "Tarnwel Load Error", "Could not load"}), plat::kAnswerOk);
  EXPECT_EQ(plat::messageBox({plat::BoxKind::Info, "Info", "Done"}), plat::kAnswerOk);
  EXPECT_EQ(plat::messageBox({plat::BoxKind::YesNo, "Initialize", "Initialize the whole Matrix ?"}), plat::kAnswerNo);
  const std::vector<std::pair<std::string, int>> told = {
      {"Tarnwel Load Error", plat::kAnswerOk}, {"Info", plat::kAnswerOk}, {"Initialize", plat::kAnswerNo}};
  EXPECT_EQ(owner.notShown, told);
  EXPECT_EQ(owner.asked.size(), 3u);  // the window was asked first each time
}

TEST_F(DialogsTest, PosixFileDialogWithoutADisplayIsCancelled) {
  TestFolder dir;
  EnvScope env;
  env.set("DISPLAY", nullptr);
  env.set("WAYLAND_DISPLAY", nullptr);
  std::string chosen;
  EXPECT_FALSE(plat::fileDialog(plat::FileDialogRequest{}, chosen));
  EXPECT_FALSE(plat::showInFileBrowser(dir.path()));
}

// A stand-in for zenity: records its arguments one per line and answers with a path.
class FakeTool {
public:
  FakeTool(const TestFolder& dir, const std::string& name, const std::string& answer, int exitCode) {
    log_ = dir.native() / "args.txt";
    const auto tool = dir.native() / "bin" / name;
    std::filesystem::create_directories(tool.parent_path());
    std::ofstream script(tool);
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log_.string() << "'; done\n"
           << "printf '%s\\n' '" << answer << "'\nexit " << exitCode << "\n";
    script.close();
    chmod(tool.c_str(), 0755);
    const std::string path = (dir.native() / "bin").string();
    const std::string display = ":99";
    env_.set("PATH", &path);
    env_.set("DISPLAY", &display);
    env_.set("XDG_CURRENT_DESKTOP", nullptr);
  }
  std::vector<std::string> arguments() const {
    std::ifstream in(log_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

private:
  EnvScope env_;
  std::filesystem::path log_;
};

TEST_F(DialogsTest, PosixFileDialogRunsZenityWithAnArgumentVector) {
  TestFolder dir;
  FakeTool zenity(dir, "zenity", "/home/u/My Presets/new", 0);
  plat::FileDialogRequest request;
  request.kind = plat::DialogKind::Save;
  request.title = "Save \"$(touch pwned)\" `id`; rm -rf x";
  request.startFolder = "/home/u/My Presets";
  request.initialFile = "bank.fxb";
  request.filters = {{"Bank", "*.fxb"}, {"Any File", "*.*"}};
  request.defaultExtension = "*.fxb";
  std::string chosen;
  ASSERT_TRUE(plat::fileDialog(request, chosen));
  // The extension is added to a name without one.
  EXPECT_EQ(chosen, "/home/u/My Presets/new.fxb");
  const std::vector<std::string> expected = {
      "--file-selection",
      "--title=Save \"$(touch pwned)\" `id`; rm -rf x",
      "--save",
      "--filename=/home/u/My Presets/bank.fxb",
      "--file-filter=Bank | *.fxb",
      "--file-filter=Any File | *.*",
  };
  EXPECT_EQ(zenity.arguments(), expected);
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// A name typed with a dot in it ("Mr. Bass") is saved with the extension all the same.
TEST_F(DialogsTest, PosixSaveAddsTheExtensionToANameWithADot) {
  TestFolder dir;
  FakeTool zenity(dir, "zenity", "/home/u/Mr. Bass", 0);
  plat::FileDialogRequest request;
  request.kind = plat::DialogKind::Save;
  request.title = "Save Sound";
  request.filters = {{"Veltrane FXP format", "*.fxp"}};
  request.defaultExtension = "fxp";
  std::string chosen;
  ASSERT_TRUE(plat::fileDialog(request, chosen));
  EXPECT_EQ(chosen, "/home/u/Mr. Bass.fxp");
}

// A desktop dialog runs beside its caller: start returns at once, poll never waits, a second
// start while it is up starts nothing, the answer is taken once; a dialog closed unanswered
// leaves no process behind; without zenity and kdialog the run says no dialog can be shown.
TEST_F(DialogsTest, PosixFileDialogRunsAsAChildProcessPolledWithoutWaiting) {
  TestFolder dir;
  const auto go = dir.native() / "go";
  const auto pids = dir.native() / "pids";
  // Answers only once the test lets it; logs its process id at each start.
  FakeTool zenity(dir, "zenity", "", 0);
  {
    std::ofstream script(dir.native() / "bin" / "zenity", std::ios::trunc);
    script << "#!/bin/sh\necho $$ >> '" << pids.string() << "'\n"
           << "while [ ! -e '" << go.string() << "' ]; do sleep 0.02; done\n"
           << "printf '%s\\n' '/home/u/Mr. Bass'\n";
  }
  plat::FileDialogRequest request;
  request.kind = plat::DialogKind::Save;
  request.title = "Save Sound";
  request.filters = {{"Veltrane FXP format", "*.fxp"}};
  request.defaultExtension = "fxp";
  const auto startedCount = [&] {
    std::ifstream in(pids);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  {
    plat::FileDialogRun run;
    ASSERT_EQ(run.start(request), plat::FileDialogRun::State::Running);
    for (int i = 0; i < 200 && startedCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string chosen;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(run.poll(chosen), plat::FileDialogRun::State::Running);
    EXPECT_EQ(run.start(request), plat::FileDialogRun::State::Running);
    std::ofstream(go) << "go";
    plat::FileDialogRun::State state = plat::FileDialogRun::State::Running;
    for (int i = 0; i < 500 && state == plat::FileDialogRun::State::Running; ++i) {
      state = run.poll(chosen);
      if (state == plat::FileDialogRun::State::Running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state, plat::FileDialogRun::State::Chosen);
    EXPECT_EQ(chosen, "/home/u/Mr. Bass.fxp");
    EXPECT_EQ(run.poll(chosen), plat::FileDialogRun::State::Idle);
    EXPECT_EQ(startedCount(), 1);
  }
  std::filesystem::remove(go);
  {
    plat::FileDialogRun run;
    ASSERT_EQ(run.start(request), plat::FileDialogRun::State::Running);
    for (int i = 0; i < 200 && startedCount() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(startedCount(), 2);
  }  // closed unanswered
  std::ifstream in(pids);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  // The dialog's process ended and was collected: no such process is left.
  EXPECT_NE(::kill(std::stoi(line), 0), 0);
  std::filesystem::remove(dir.native() / "bin" / "zenity");
  plat::FileDialogRun none;
  EXPECT_EQ(none.start(request), plat::FileDialogRun::State::Unavailable);
}

TEST_F(DialogsTest, PosixFolderChoiceAndCancel) {
  TestFolder dir;
  {
    FakeTool zenity(dir, "zenity", "/data/Sounds", 0);
    plat::FileDialogRequest request;
    request.kind = plat::DialogKind::ChooseFolder;
    request.title = "Folder";
    std::string chosen;
    ASSERT_TRUE(plat::fileDialog(request, chosen));
    EXPECT_EQ(chosen, "/data/Sounds");
    const std::vector<std::string> expected = {"--file-selection", "--title=Folder", "--directory"};
    EXPECT_EQ(zenity.arguments(), expected);
  }
  std::filesystem::remove(dir.native() / "args.txt");
  FakeTool cancelled(dir, "zenity", "/ignored", 1);
  std::string chosen;
  EXPECT_FALSE(plat::fileDialog(plat::FileDialogRequest{}, chosen));
  EXPECT_TRUE(chosen.empty());
}

TEST_F(DialogsTest, PosixUsesKdialogWhenZenityIsMissing) {
  TestFolder dir;
  FakeTool kdialog(dir, "kdialog", "/x/y.mod", 0);
  plat::FileDialogRequest request;
  request.kind = plat::DialogKind::Open;
  request.title = "Load";
  request.startFolder = "/x";
  request.filters = {{"Module", "*.mod *.txt"}};
  std::string chosen;
  ASSERT_TRUE(plat::fileDialog(request, chosen));
  EXPECT_EQ(chosen, "/x/y.mod");
  const std::vector<std::string> expected = {"--title", "Load", "--getopenfilename", "/x/", "*.mod *.txt|Module"};
  EXPECT_EQ(kdialog.arguments(), expected);
}

// Questions and messages go to the desktop's dialog tool with an argument vector (they were
// answered No without being shown): the tool's answer is the answer, the text is never read as
// markup or by a shell.
TEST_F(DialogsTest, PosixQuestionsAreAskedThroughZenity) {
  TestFolder dir;
  const std::string text = "Clear <b>all</b> & \"$(touch pwned)\" ?";
  const std::pair<int, int> answers[] = {{0, plat::kAnswerYes}, {1, plat::kAnswerNo}};
  for (const auto& [exitCode, answer] : answers) {
    std::filesystem::remove(dir.native() / "args.txt");
    FakeTool zenity(dir, "zenity", "", exitCode);
    RecordingOwner owner;
    const plat::DialogOwnerScope scope(&owner);
    EXPECT_EQ(plat::messageBox({plat::BoxKind::YesNo, "Clear ECS", text}), answer) << exitCode;
    const std::vector<std::string> expected = {"--question", "--title=Clear ECS", "--text=" + text, "--no-markup"};
    EXPECT_EQ(zenity.arguments(), expected);
    EXPECT_TRUE(owner.notShown.empty());
  }
  std::filesystem::remove(dir.native() / "args.txt");
  {
    FakeTool zenity(dir, "zenity", "", 0);
    EXPECT_EQ(plat::messageBox({plat::BoxKind::Error, "Bank Load Error", "format mismatch"}), plat::kAnswerOk);
    const std::vector<std::string> expected = {"--error", "--title=Bank Load Error", "--text=format mismatch",
                                               "--no-markup"};
    EXPECT_EQ(zenity.arguments(), expected);
  }
  // A tool that cannot show its box (it ends with another code) asked nothing: the safe answer,
  // and the owner says so.
  FakeTool broken(dir, "zenity", "", 255);
  RecordingOwner owner;
  const plat::DialogOwnerScope scope(&owner);
  EXPECT_EQ(plat::messageBox({plat::BoxKind::YesNo, "Initialize", "Initialize the whole Arpeggiator ?"}), plat::kAnswerNo);
  ASSERT_EQ(owner.notShown.size(), 1u);
  EXPECT_EQ(owner.notShown[0].first, "Initialize");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

// A question asked beside its caller: the tool runs as a child process (never the owner's
// window, whose box would wait), poll never waits, a second start while it is up starts
// nothing, and the answer comes once; a tool that cannot show its box, or none at all, gives
// the safe answer and the owner is told.
TEST_F(DialogsTest, PosixQuestionRunsAsAChildProcessPolledWithoutWaiting) {
  TestFolder dir;
  const auto go = dir.native() / "go";
  const plat::MessageBoxRequest question{plat::BoxKind::YesNo, "Save Sound", "Overwrite existing file ?"};
  struct Case {
    int exitCode, answer;
    bool told;
  };
  for (const Case& c : {Case{0, plat::kAnswerYes, false}, Case{1, plat::kAnswerNo, false}, Case{255, plat::kAnswerNo, true}}) {
    SCOPED_TRACE(c.exitCode);
    std::filesystem::remove(go);
    std::filesystem::remove(dir.native() / "args.txt");
    FakeTool zenity(dir, "zenity", "", c.exitCode);
    {
      std::ofstream script(dir.native() / "bin" / "zenity", std::ios::trunc);
      script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << (dir.native() / "args.txt").string()
             << "'; done\nwhile [ ! -e '" << go.string() << "' ]; do sleep 0.02; done\nexit " << c.exitCode << "\n";
    }
    RecordingOwner owner;
    owner.inWindowAnswer = plat::kAnswerYes;
    const plat::DialogOwnerScope scope(&owner);
    plat::MessageBoxRun run;
    ASSERT_EQ(run.start(question), plat::MessageBoxRun::State::Running);
    int answer = 0;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(run.poll(answer), plat::MessageBoxRun::State::Running);
    EXPECT_EQ(run.start(question), plat::MessageBoxRun::State::Running);
    std::ofstream(go) << "go";
    plat::MessageBoxRun::State state = plat::MessageBoxRun::State::Running;
    for (int i = 0; i < 500 && state == plat::MessageBoxRun::State::Running; ++i) {
      state = run.poll(answer);
      if (state == plat::MessageBoxRun::State::Running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state, plat::MessageBoxRun::State::Answered);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(run.poll(answer), plat::MessageBoxRun::State::Idle);
    const std::vector<std::string> expected = {"--question", "--title=Save Sound", "--text=Overwrite existing file ?",
                                               "--no-markup"};
    EXPECT_EQ(zenity.arguments(), expected);  // one tool run
    EXPECT_TRUE(owner.asked.empty());
    EXPECT_EQ(owner.notShown.size(), c.told ? 1u : 0u);
  }
  // No tool: answered at once, the safe way, and told.
  EnvScope env;
  env.set("DISPLAY", nullptr);
  env.set("WAYLAND_DISPLAY", nullptr);
  RecordingOwner owner;
  const plat::DialogOwnerScope scope(&owner);
  plat::MessageBoxRun run;
  EXPECT_EQ(run.start(question), plat::MessageBoxRun::State::Answered);
  int answer = 0;
  EXPECT_EQ(run.poll(answer), plat::MessageBoxRun::State::Answered);
  EXPECT_EQ(answer, plat::kAnswerNo);
  ASSERT_EQ(owner.notShown.size(), 1u);
  EXPECT_EQ(owner.notShown[0], std::make_pair(std::string("Save Sound"), plat::kAnswerNo));
}

TEST_F(DialogsTest, PosixQuestionsUseKdialogWhenZenityIsMissing) {
  TestFolder dir;
  FakeTool kdialog(dir, "kdialog", "", 0);
  EXPECT_EQ(plat::messageBox({plat::BoxKind::YesNo, "Removing unknown Sound Id", "Remove all unknown SId's ?"}),
            plat::kAnswerYes);
  const std::vector<std::string> expected = {"--title", "Removing unknown Sound Id", "--yesno", "Remove all unknown SId's ?"};
  EXPECT_EQ(kdialog.arguments(), expected);
  std::filesystem::remove(dir.native() / "args.txt");
  EXPECT_EQ(plat::messageBox({plat::BoxKind::Info, "Done", "Setting Id has finished !"}), plat::kAnswerOk);
  const std::vector<std::string> info = {"--title", "Done", "--msgbox", "Setting Id has finished !"};
  EXPECT_EQ(kdialog.arguments(), info);
}

// With the owner's window open on this thread the question is asked there; no tool runs.
TEST_F(DialogsTest, PosixTheOwnersWindowAsksFirst) {
  TestFolder dir;
  FakeTool zenity(dir, "zenity", "", 1);
  RecordingOwner owner;
  owner.inWindowAnswer = plat::kAnswerYes;
  const plat::DialogOwnerScope scope(&owner);
  EXPECT_EQ(plat::messageBox({plat::BoxKind::YesNo, "Clear ECS", "Clear all ?"}), plat::kAnswerYes);
  EXPECT_EQ(owner.asked, std::vector<std::string>{"Clear ECS"});
  EXPECT_TRUE(zenity.arguments().empty());
  {
    const plat::DialogOwnerScope none(nullptr);  // scopes nest
    EXPECT_EQ(plat::DialogOwnerScope::current(), nullptr);
    EXPECT_EQ(plat::messageBox({plat::BoxKind::YesNo, "Clear ECS", "Clear all ?"}), plat::kAnswerNo);
  }
  EXPECT_EQ(plat::DialogOwnerScope::current(), &owner);
}

TEST_F(DialogsTest, PosixShowInFileBrowserOpensTheFoldersOfFiles) {
  TestFolder dir;
  const std::string file = dir / "a.fxp";
  ASSERT_TRUE(plat::files::writeFileAtomic(file, "x", 1));
  FakeTool xdgOpen(dir, "xdg-open", "", 0);
  ASSERT_TRUE(plat::showInFileBrowser(file));
  // The tool runs detached: wait (generously) for its record.
  std::vector<std::string> args;
  for (int i = 0; i < 1000 && args.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    args = xdgOpen.arguments();
  }
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0], dir.native().string());
}
#endif

#ifdef _WIN32
namespace {

// Catches the next dialog window the thread opens, notes the window that owns it and closes it
// with the given command.
struct DialogCatcher {
  static inline HHOOK hook = nullptr;
  static inline HWND owner = nullptr;
  static inline bool seen = false;
  static inline WPARAM closeWith = IDCANCEL;
  static LRESULT CALLBACK proc(int code, WPARAM w, LPARAM l) {
    if (code == HCBT_ACTIVATE && !seen) {
      const HWND dialog = reinterpret_cast<HWND>(w);
      char name[64] = {};
      GetClassNameA(dialog, name, sizeof name);
      if (std::strcmp(name, "#32770") == 0) {
        seen = true;
        owner = GetWindow(dialog, GW_OWNER);
        PostMessageW(dialog, WM_COMMAND, closeWith, 0);
      }
    }
    return CallNextHookEx(hook, code, w, l);
  }
  static void expect(WPARAM command) {
    seen = false;
    owner = nullptr;
    closeWith = command;
  }
};

// The editor window as the owner knows it: the child the plug-in made in the host's window.
struct EditorWindowOwner : plat::DialogOwner {
  HWND editor = nullptr;
  void* dialogOwnerWindow() override { return editor; }
};

}  // namespace

// The file dialogs and message boxes had no owner window and could open behind the host: they
// belong to the top-level window that holds the editor now.
TEST(Dialogs, Win32BoxesAndFileDialogsBelongToTheEditorsTopLevelWindow) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VeltraneDialogOwnerTest";
  RegisterClassW(&wc);
  const HWND host = CreateWindowExW(0, wc.lpszClassName, L"Host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                    wc.hInstance, nullptr);
  if (host == nullptr) GTEST_SKIP() << "no windows can be made here";
  const HWND inner = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, host, nullptr,
                                     wc.hInstance, nullptr);
  const HWND editor = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, inner, nullptr,
                                      wc.hInstance, nullptr);
  ASSERT_NE(editor, nullptr);
  EditorWindowOwner owner;
  owner.editor = editor;
  const plat::DialogOwnerScope scope(&owner);
  DialogCatcher::hook = SetWindowsHookExW(WH_CBT, DialogCatcher::proc, nullptr, GetCurrentThreadId());
  ASSERT_NE(DialogCatcher::hook, nullptr);

  DialogCatcher::expect(IDNO);
  EXPECT_EQ(plat::messageBox({plat::BoxKind::YesNo, "Clear ECS", "Clear all ?"}), plat::kAnswerNo);
  EXPECT_TRUE(DialogCatcher::seen);
  EXPECT_EQ(DialogCatcher::owner, host);

  DialogCatcher::expect(IDCANCEL);
  plat::FileDialogRequest request;
  request.kind = plat::DialogKind::Save;
  request.title = "Save Sound";
  request.filters = {{"Veltrane FXP format", "*.fxp"}};
  request.defaultExtension = "fxp";
  std::string chosen;
  EXPECT_FALSE(plat::fileDialog(request, chosen));
  EXPECT_TRUE(DialogCatcher::seen);
  EXPECT_EQ(DialogCatcher::owner, host);

  // Without an owner (no editor open) a box has none.
  {
    const plat::DialogOwnerScope none(nullptr);
    DialogCatcher::expect(IDOK);
    EXPECT_EQ(plat::messageBox({plat::BoxKind::Error, "Bank Load Error", "format mismatch"}), plat::kAnswerOk);
    EXPECT_TRUE(DialogCatcher::seen);
    EXPECT_EQ(DialogCatcher::owner, nullptr);
  }
  UnhookWindowsHookEx(DialogCatcher::hook);
  DestroyWindow(host);
}

TEST(Dialogs, Win32OpenAndSaveFlagsAreTheFixedWordWithoutChangingTheFolder) {
  // EXPLORER | PATHMUSTEXIST | EXTENSIONDIFFERENT | HIDEREADONLY, plus NOCHANGEDIR (0x8); a
  // name that does not exist yet is not refused by the dialog.
  constexpr uint32_t kWord = 0x80C04u | 0x8u;
  plat::FileDialogRequest request;
  request.kind = plat::DialogKind::Open;
  EXPECT_EQ(plat::detail::openFileNameFlags(request), kWord);
  request.kind = plat::DialogKind::Save;
  EXPECT_EQ(plat::detail::openFileNameFlags(request), kWord);
  request.confirmOverwrite = true;  // the system's own question, asked for by the request
  EXPECT_EQ(plat::detail::openFileNameFlags(request), kWord | 0x2u);
}
#endif

}  // namespace

}  // namespace dialogs_test
