/*
 * Tests the shell function library: its registration table, Windows-style command-line splitting,
 * and program starts checked through real /bin/sh scripts. Document verbs and wallpaper settings
 * are checked through a recorded desktop runner. System folders and names are read from the
 * environment, and dialogs and sounds go through replaced host services. Each script reports by
 * writing its NUL-separated arguments to a .out file; ReadArguments splits that file, and
 * AppearsSoon waits for it when the start did not wait. ScopedEnv and RecordedDesktop undo what
 * they install when they go out of scope.
 */
#include "library/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "library/host_services.h"
#include "tests/library/recording_registrar.h"
#include "tests/support/temp_dir.h"
#include "toolkit/core/exceptions.h"

namespace velmora::library {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using Argv = std::vector<std::string>;

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  // Remembers the old value only when the variable was set, so the destructor can tell "restore"
  // from "unset". name_ keeps the pointer, so the name has to outlive this object; the callers
  // pass string literals.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Copying is deleted, so the old value is restored exactly once.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Records the desktop helpers the functions start instead of starting them, answering
// with a given exit status (and errno, for a helper that cannot start).
class RecordedDesktop {
 public:
  RecordedDesktop() {
    // The reply is chosen by argv[3] when there are more than three arguments, which for gsettings
    // set is the settings key, and by the program name otherwise. Commands with no entry in
    // answers exit with 0. errno is set before the status is returned, so a caller that reads
    // errno after a failure sees it.
    SetDesktopCommandRunner([this](const Argv& argv, bool wait) {
      calls.push_back(argv);
      waited.push_back(wait);
      const auto answer = answers.find(argv.size() > 3 ? argv[3] : argv[0]);
      if (answer == answers.end()) return 0;
      errno = answer->second.second;
      return answer->second.first;
    });
  }
  // Removes the runner, so a later test that starts desktop helpers without this class gets the
  // library's own runner back.
  ~RecordedDesktop() { SetDesktopCommandRunner(nullptr); }
  RecordedDesktop(const RecordedDesktop&) = delete;
  RecordedDesktop& operator=(const RecordedDesktop&) = delete;

  std::vector<Argv> calls;
  std::vector<bool> waited;
  // Exit status and errno by settings key (or program name).
  std::map<std::string, std::pair<int, int>> answers;
};

// A /bin/sh program that runs `prelude` and then writes its arguments, each followed by a
// NUL byte, to the file named by its own path plus ".out".
std::string WriteArgumentsProgram(const std::string& path, const std::string& prelude = "") {
  // The arguments go to a .tmp file that is then renamed to .out. Because of this, .out only ever
  // appears complete, and AppearsSoon can test for it by existence alone. $0 is the script's own
  // path.
  WriteBytes(path, "#!/bin/sh\n" + prelude + "\nprintf '%s\\0' \"$@\" >> \"$0.tmp\"\nmv \"$0.tmp\" \"$0.out\"\n");
  chmod(path.c_str(), 0755);
  return path;
}

// A prelude that waits for a file to exist, giving up after ten seconds with "timeout" as
// the first line written.
std::string WaitingFor(const std::string& file) {
  // 200 tries of 0.05 s make about ten seconds. On timeout, "timeout" is written to the .tmp file
  // before the arguments are appended, so it comes first.
  return "n=0\nwhile [ ! -e '" + file +
         "' ]; do\n  n=$((n+1))\n  if [ $n -gt 200 ]; then printf 'timeout\\0' > \"$0.tmp\"; break; fi\n  sleep 0.05\ndone";
}

Argv ReadArguments(const std::string& file) {
  Argv arguments;
  std::string bytes = ReadBytes(file);
  // Every argument ends in NUL, so nothing is left over after the last one, and empty arguments
  // survive: "a\0\0b\0" gives "a", "", "b".
  for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    arguments.push_back(bytes.substr(start, end - start));
  }
  return arguments;
}

// Waits, at most ten seconds, for a file that a program started without waiting writes.
bool AppearsSoon(const std::string& file) {
  // 200 tries of 50 ms make the ten-second limit.
  for (int i = 0; i < 200 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(file);
}

TEST(ShellTableTest, RegistersTwentyEightNamesWithTheirDeclarations) {
  testing::RecordingRegistrar registrar;
  RegisterShellFunctions(registrar);
  testing::ExpectFaithfulTable(
      registrar, {"ShellRun",      "ShellRunWait",     "ShellVerb",        "ShellVerbParams",        "shellOpen",
                  "dlgMessage",    "ShowMessage",      "dlgInput",         "dlgAsk",                 "dlgUserPass",
                  "dlgOpen",       "dlgSave",          "dlgColor",         "sndPlaySound",           "sndMCIString",
                  "sysWallpaper",  "strGetTempPath",   "strMakeTempFile",  "strGetUserName",         "strGetComputerName",
                  "strGetWindowsDirectory", "strReturnSystemDir", "DateTimeToStr", "DateToStr", "TimeToStr",
                  "Randomize",     "Random",           "Sleep"});
  // Entry 21 is strReturnSystemDir only if the registrar records entries in the order listed
  // above.
  EXPECT_EQ(registrar.Entries()[21].declaration.back(), ' ');  // strReturnSystemDir's trailing blank
}

TEST(SplitCommandLineTest, FollowsTheWindowsQuotingRules) {
  struct Case {
    const char* line;
    Argv arguments;
  };
  // Example: the text a\\\\"b c" has four backslashes before a quote. They halve to two, and the
  // quote then opens a quoted run, giving a\\b c as one argument. Three backslashes before a quote
  // give one backslash plus a literal quote.
  const Case cases[] = {
      {"prog", {"prog"}},
      {"  prog   a\tb  ", {"prog", "a", "b"}},
      {"prog \"abc\" d e", {"prog", "abc", "d", "e"}},
      {"prog a\\\\b d\"e f\"g h", {"prog", "a\\\\b", "de fg", "h"}},
      {"prog a\\\\\\\"b c d", {"prog", "a\\\"b", "c", "d"}},
      {"prog a\\\\\\\\\"b c\" d e", {"prog", "a\\\\b c", "d", "e"}},
      {"prog a\"b\"\" c d", {"prog", "ab\" c d"}},
      {"prog \"\" x \"\"", {"prog", "", "x", ""}},
      {"prog \"unterminated blank", {"prog", "unterminated blank"}},
      {"prog tail\\", {"prog", "tail\\"}},
      // The program name keeps its backslashes; quotes only group it.
      {"\"C:\\Program Files\\app.exe\" -x", {"C:\\Program Files\\app.exe", "-x"}},
      {"C:\\dir\\\"a b\"c d", {"C:\\dir\\a bc", "d"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitCommandLine(c.line), c.arguments);
  }
}

class ProgramStartTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// Arguments with blanks, quotes and the shell's special characters reach the program
// exactly as written: nothing is expanded, redirected, chained or globbed.
TEST_F(ProgramStartTest, RunWaitPassesEveryArgumentVerbatimAndNoShellSeesIt) {
  // The program takes a while, so a start that did not wait would find no output yet.
  const std::string program = WriteArgumentsProgram(dir_.File("my prog.sh"), "sleep 0.2");
  // Blanks, quotes and shell characters are all present, so any shell in the path of the start
  // would change the expected arguments. The program's path itself has a blank, which is why it is
  // quoted.
  const std::string params =
      "\"a b\" 'single' $HOME ; touch pwned | cat > redirected & `id` $(id) \\\"quoted\\\" * \"\" ~ %PATH%";
  ShellRunWait("\"" + program + "\"", params, 3);
  // Waiting means the program has written its arguments by now.
  EXPECT_EQ(ReadArguments(program + ".out"),
            (Argv{"a b", "'single'", "$HOME", ";", "touch", "pwned", "|", "cat", ">", "redirected", "&", "`id`", "$(id)",
                  "\"quoted\"", "*", "", "~", "%PATH%"}));
  // "pwned" and "redirected" would appear in the current folder had a shell run the chained
  // commands.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists("redirected"));
  EXPECT_FALSE(fs::exists(dir_.File("pwned")));
}

TEST_F(ProgramStartTest, EveryWindowTypeStartsTheProgram) {
  // Window types out of range, 7 and -1, must start the program as well. windowType + 1 keeps the
  // minus sign out of the file name.
  for (int windowType : {0, 1, 2, 3, 7, -1}) {
    SCOPED_TRACE(windowType);
    const std::string program = WriteArgumentsProgram(dir_.File("type" + std::to_string(windowType + 1) + ".sh"));
    ShellRunWait(program, "x", windowType);
    EXPECT_EQ(ReadArguments(program + ".out"), Argv{"x"});
  }
}

TEST_F(ProgramStartTest, RunReturnsWhileTheProgramStillRuns) {
  const std::string go = dir_.File("go");
  const std::string program = WriteArgumentsProgram(dir_.File("waiting.sh"), WaitingFor(go));
  // The program waits for a file that is made only after ShellRun has returned; had
  // ShellRun waited, the program would have given up and written "timeout".
  ShellRun(program, "started", 2);
  // Checked at once after ShellRun returns, while the script is still waiting for go.
  EXPECT_FALSE(fs::exists(program + ".out"));
  WriteBytes(go, "");
  ASSERT_TRUE(AppearsSoon(program + ".out"));
  EXPECT_EQ(ReadArguments(program + ".out"), Argv{"started"});
}

TEST_F(ProgramStartTest, AProgramThatCannotStartRaisesWithTheSystemErrorCode) {
  const std::string notExecutable = dir_.File("plain.txt");
  WriteBytes(notExecutable, "text");
  struct Case {
    std::string cmdline;
    std::string params;
    std::string message;
  };
  // The message is the command line, the parameters and the errno after a colon. A missing program
  // gives 2 and a file without execute permission gives 13. Empty parameters leave two blanks
  // before the colon.
  const Case cases[] = {
      {dir_.File("missing"), "a b", "Failed to execute " + dir_.File("missing") + " a b : 2"},
      {"velmora-no-such-program-anywhere", "", "Failed to execute velmora-no-such-program-anywhere  : 2"},
      {notExecutable, "", "Failed to execute " + notExecutable + "  : 13"},
      {"", "", "Failed to execute   : 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // ShellRun and ShellRunWait must raise the same message for each case.
    for (auto start : {&ShellRun, &ShellRunWait}) {
      try {
        start(c.cmdline, c.params, 3);
        ADD_FAILURE() << "no error";
      } catch (const toolkit::Exception& e) {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
  }
}

class ShellVerbTest : public ::testing::Test {
 protected:
  TempDir dir_;
  RecordedDesktop desktop_;
};

TEST_F(ShellVerbTest, DocumentsGoToTheDesktopsHandlersByVerb) {
  const std::string document = dir_.File("report.txt");
  WriteBytes(document, "text");
  struct Case {
    std::string verb;
    std::string document;
    Argv expected;  // empty: nothing started
  };
  // open, an empty verb, OPEN and edit all go to xdg-open, and print goes to lp. explore, runas
  // and an empty document start nothing. A name starting with a dash gets "./" in front for
  // xdg-open but not for lp, which gets "--" before it instead.
  const Case cases[] = {
      {"open", document, {"xdg-open", document}},
      {"", document, {"xdg-open", document}},
      {"OPEN", document, {"xdg-open", document}},
      {"edit", document, {"xdg-open", document}},
      {"print", document, {"lp", "--", document}},
      {"explore", document, {}},
      {"runas", document, {}},
      {"open", "", {}},
      {"print", "", {}},
      {"open", "https://example.org/a b?q=1", {"xdg-open", "https://example.org/a b?q=1"}},
      {"open", "-notanoption.txt", {"xdg-open", "./-notanoption.txt"}},
      {"print", "-notanoption.txt", {"lp", "--", "-notanoption.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb + " " + c.document);
    desktop_.calls.clear();
    ShellVerb(c.verb, c.document);
    // Each case is run through both calls, so each expected command appears twice; documents
    // ignore the parameters.
    ShellVerbParams(c.verb, c.document, "ignored for documents");
    if (c.expected.empty()) {
      EXPECT_TRUE(desktop_.calls.empty());
    } else {
      EXPECT_EQ(desktop_.calls, (std::vector<Argv>{c.expected, c.expected}));
    }
  }
  desktop_.calls.clear();
  shellOpen(dir_.Path().string());
  EXPECT_EQ(desktop_.calls, (std::vector<Argv>{{"xdg-open", dir_.Path().string()}}));
  // None of the desktop helpers is waited for.
  EXPECT_EQ(desktop_.waited, (std::vector<bool>(desktop_.waited.size(), false)));
}

TEST_F(ShellVerbTest, OpenStartsAProgramWithItsParameters) {
  const std::string program = WriteArgumentsProgram(dir_.File("tool.sh"));
  // The parameters are split by the Windows rules and passed without a shell, so $HOME stays
  // literal.
  ShellVerbParams("open", program, "\"two words\" $HOME");
  ASSERT_TRUE(AppearsSoon(program + ".out"));
  EXPECT_EQ(ReadArguments(program + ".out"), (Argv{"two words", "$HOME"}));

  // Found on the PATH by its name alone.
  const std::string named = WriteArgumentsProgram(dir_.File("velmora-test-tool"));
  // The test folder comes first on PATH, so the bare name resolves to the script written just
  // above.
  ScopedEnv path("PATH", dir_.Path().string() + ":/usr/bin:/bin");
  ShellVerbParams("", "velmora-test-tool", "x");
  ASSERT_TRUE(AppearsSoon(named + ".out"));
  EXPECT_EQ(ReadArguments(named + ".out"), Argv{"x"});
  // Programs are started directly, never through the desktop runner.
  EXPECT_TRUE(desktop_.calls.empty());

  // A document that merely has execute permission is opened, not run; so is a program
  // asked to be edited.
  const std::string document = dir_.File("notes.txt");
  WriteBytes(document, "echo not a program\n");
  chmod(document.c_str(), 0755);
  ShellVerbParams("open", document, "x");
  ShellVerb("edit", program);
  // The executable notes file and the edited program both reach xdg-open, in call order.
  EXPECT_EQ(desktop_.calls, (std::vector<Argv>{{"xdg-open", document}, {"xdg-open", program}}));
}

class SystemInformationTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(SystemInformationTest, TemporaryFolderAndFiles) {
  {
    ScopedEnv tmp("TMPDIR", dir_.Path().string());
    // The folder comes from TMPDIR, with a slash added.
    EXPECT_EQ(strGetTempPath(), dir_.Path().string() + "/");
    const std::string first = strMakeTempFile(".txt");
    const std::string second = strMakeTempFile("");
    // The name is "~", one to four uppercase hex digits and the extension. The returned name
    // itself does not exist yet, but its .tmp sibling is created, and two calls get different .tmp
    // files.
    EXPECT_TRUE(std::regex_match(first, std::regex(dir_.Path().string() + "/~[0-9A-F]{1,4}\\.txt"))) << first;
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(fs::path(first).replace_extension(".tmp")));
    EXPECT_NE(fs::path(second).replace_extension(".tmp"), fs::path(first).replace_extension(".tmp"));
    EXPECT_EQ(fs::path(second).extension(), "");
  }
  {
    // A TMPDIR that does not exist gives an empty name rather than an error.
    ScopedEnv tmp("TMPDIR", dir_.File("missing"));
    EXPECT_EQ(strMakeTempFile(".txt"), "");
  }
  // An empty TMPDIR falls back to /tmp/.
  ScopedEnv tmp("TMPDIR", "");
  EXPECT_EQ(strGetTempPath(), "/tmp/");
}

TEST_F(SystemInformationTest, NamesOfTheUserTheComputerAndTheSystemFolder) {
  EXPECT_FALSE(strGetUserName().empty());
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  // Compared with gethostname, with the buffer kept one byte short so the result always ends in
  // NUL.
  EXPECT_EQ(strGetComputerName(), host);
  EXPECT_EQ(strGetWindowsDirectory(), "/etc");
}

TEST_F(SystemInformationTest, SystemFoldersComeFromTheXdgUserDirectories) {
  const std::string home = dir_.File("home");
  const std::string config = dir_.File("config");
  ScopedEnv homeVariable("HOME", home);
  ScopedEnv configVariable("XDG_CONFIG_HOME", config);
  // A relative XDG_DATA_HOME is ignored, so the data folders below fall back to home/.local/share.
  ScopedEnv dataVariable("XDG_DATA_HOME", "relative/is/ignored");
  ScopedEnv cacheVariable("XDG_CACHE_HOME", dir_.File("cache"));

  // Before user-dirs.dirs exists, Desktop falls back to home/Desktop/.
  EXPECT_EQ(strReturnSystemDir("Desktop"), home + "/Desktop/");  // no user-dirs file yet
  fs::create_directories(config);
  WriteBytes(config + "/user-dirs.dirs",
             "# written by xdg-user-dirs-update\n"
             "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
             "XDG_MUSIC_DIR=\"/srv/music\"\n"
             "XDG_PICTURES_DIR=\"$HOME/My \\\"Best\\\" Pictures\"\n"
             "XDG_VIDEOS_DIR=\"$HOME\"\n"
             "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  struct Case {
    const char* name;
    std::string folder;
  };
  // Folder names ignore case. $HOME is expanded and escaped quotes are unescaped. Every folder
  // ends with a slash, and an unknown or empty name gives "/".
  const Case cases[] = {
      {"Desktop", home + "/Schreibtisch/"},
      {"DESKTOP", home + "/Schreibtisch/"},
      {"My Music", "/srv/music/"},
      {"My Pictures", home + "/My \"Best\" Pictures/"},
      {"My Video", home + "/"},
      {"Personal", home + "/"},  // not in the file
      {"{374de290-123f-4565-9164-39c4925e467b}", home + "/Downloads/"},
      {"AppData", config + "/"},
      {"Startup", config + "/autostart/"},
      {"Local AppData", home + "/.local/share/"},
      {"Fonts", home + "/.local/share/fonts/"},
      {"Programs", home + "/.local/share/applications/"},
      {"Cache", dir_.File("cache") + "/"},
      {"No Such Folder", "/"},
      {"", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(strReturnSystemDir(c.name), c.folder);
  }
}

class WallpaperTest : public ::testing::Test {
 protected:
  // Builds the argument list the library is expected to pass for one gsettings key.
  static Argv Set(const std::string& key, const std::string& value) {
    return {"gsettings", "set", "org.gnome.desktop.background", key, value};
  }
  RecordedDesktop desktop_;
};

TEST_F(WallpaperTest, SetsThePictureAndItsPlacementThroughTheSettingsService) {
  struct Case {
    int style;
    const char* placement;
  };
  // Style 7 is not in the mapping and falls back to 'centered', like style 0.
  for (Case c : {Case{0, "'centered'"}, Case{1, "'wallpaper'"}, Case{2, "'stretched'"}, Case{6, "'scaled'"},
                 Case{10, "'zoom'"}, Case{22, "'spanned'"}, Case{7, "'centered'"}}) {
    SCOPED_TRACE(c.style);
    desktop_.calls.clear();
    sysWallpaper("/pictures/my 'holiday' 100%.png", c.style);
    // The path becomes a file URI with blank, quote and percent encoded as %20, %27 and %25, then
    // wrapped in single quotes as a gsettings string value.
    const std::string uri = "'file:///pictures/my%20%27holiday%27%20100%25.png'";
    EXPECT_EQ(desktop_.calls, (std::vector<Argv>{Set("picture-options", c.placement), Set("picture-uri", uri),
                                                 Set("picture-uri-dark", uri)}));
  }
  // Every gsettings call is waited for, so a failure can be reported.
  EXPECT_EQ(desktop_.waited, std::vector<bool>(desktop_.waited.size(), true));

  // A relative name is taken from the current folder; an empty one removes the picture.
  desktop_.calls.clear();
  sysWallpaper("pic.png", 10);
  // calls[1] is the picture-uri command, the second of the three.
  EXPECT_EQ(desktop_.calls[1], Set("picture-uri", "'file://" + (fs::current_path() / "pic.png").string() + "'"));
  desktop_.calls.clear();
  sysWallpaper("", 2);
  EXPECT_EQ(desktop_.calls, (std::vector<Argv>{Set("picture-options", "'none'"), Set("picture-uri", "''"),
                                               Set("picture-uri-dark", "''")}));
}

TEST_F(WallpaperTest, AMissingOrFailingServiceIsARunTimeError) {
  // answers are never cleared, so each later call also sees the entries set before it.
  desktop_.answers["picture-uri-dark"] = {1, 0};  // an older desktop without the key: fine
  EXPECT_NO_THROW(sysWallpaper("/a.png", 0));
  desktop_.answers["picture-uri"] = {1, 0};
  EXPECT_THROW(sysWallpaper("/a.png", 0), toolkit::Exception);
  // -1 with ENOENT stands for a gsettings that cannot start; the message must still name it.
  desktop_.answers["picture-options"] = {-1, ENOENT};
  try {
    sysWallpaper("/a.png", 0);
    ADD_FAILURE() << "no error";
  } catch (const toolkit::Exception& e) {
    EXPECT_NE(e.Message().find("gsettings"), std::string::npos) << e.Message();
  }
}

// Stands in for the GUI's dialogs: answers from a script of replies and records the calls.
class ScriptedDialogs : public Dialogs {
 public:
  // Each call is recorded as "<dialog> <arguments joined by |>". confirm chooses between a fixed
  // result and an empty optional.
  void Message(const std::string& text) override { calls.push_back("Message " + text); }
  std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                   const std::string& defaultText) override {
    calls.push_back("Input " + caption + "|" + prompt + "|" + defaultText);
    return confirm ? std::optional<std::string>("typed") : std::nullopt;
  }
  int Ask(const std::string& tipText) override {
    calls.push_back("Ask " + tipText);
    return askResult;
  }
  // Changes both strings even when not confirmed, so the empty strings that the tests expect on
  // cancel come from dlgUserPass itself.
  bool UserPass(std::string& username, std::string& password) override {
    calls.push_back("UserPass " + username + "|" + password);
    username += "!";
    password += "?";
    return confirm;
  }
  std::optional<std::string> OpenFile(const std::string& title, const std::string& filter) override {
    calls.push_back("OpenFile " + title + "|" + filter);
    return confirm ? std::optional<std::string>("/chosen") : std::nullopt;
  }
  std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                      const std::string& defaultExtension) override {
    calls.push_back("SaveFile " + title + "|" + filter + "|" + defaultExtension);
    return confirm ? std::optional<std::string>("/saved") : std::nullopt;
  }
  std::optional<TColor> Color(const std::string& title) override {
    calls.push_back("Color " + title);
    return confirm ? std::optional<TColor>(0x123456) : std::nullopt;
  }

  bool confirm = true;
  int askResult = kAnswerYes;
  std::vector<std::string> calls;
};

class RecordedSound : public SoundOutput {
 public:
  void PlayWave(const std::string& fileName) override { calls.push_back("PlayWave " + fileName); }
  void SendMediaCommand(const std::string& command) override { calls.push_back("Media " + command); }
  std::vector<std::string> calls;
};

class ShellServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostServices services;
    services.dialogs = dialogs_;
    services.sound = sound_;
    SetHostServices(services);
  }
  void TearDown() override { SetHostServices({}); }

  // Shared pointers, so the test can still change confirm and askResult after SetUp has handed
  // them to the services.
  std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
  std::shared_ptr<RecordedSound> sound_ = std::make_shared<RecordedSound>();
  TempDir dir_;
};

TEST_F(ShellServicesTest, DialogResultsOnConfirmAndCancel) {
  std::string user = "ann", pass = "secret";
  // Confirmed, so the strings changed by the dialog are kept.
  dlgUserPass(user, pass);
  EXPECT_EQ(user, "ann!");
  EXPECT_EQ(pass, "secret?");
  EXPECT_EQ(dlgInput("Caption", "Prompt"), "typed");
  EXPECT_EQ(dlgOpen("Open", "Text|*.txt"), "/chosen");
  EXPECT_EQ(dlgSave("Save", "Text|*.txt", "txt"), "/saved");
  EXPECT_EQ(dlgColor("Pick"), 0x123456);
  dlgMessage("hello");

  dialogs_->confirm = false;
  user = "ann";
  pass = "secret";
  dlgUserPass(user, pass);
  // Cancelled, so both strings are emptied even though the dialog changed them.
  EXPECT_EQ(user, "");
  EXPECT_EQ(pass, "");
  EXPECT_EQ(dlgInput("Caption", "Prompt"), "");
  EXPECT_EQ(dlgOpen("Open", ""), "");
  EXPECT_EQ(dlgSave("Save", "", ""), "");
  // A cancelled colour gives white.
  EXPECT_EQ(dlgColor("Pick"), 0xFFFFFF);
  for (int answer : {kAnswerYes, kAnswerNo, kAnswerClosed}) {
    dialogs_->askResult = answer;
    EXPECT_EQ(dlgAsk("Sure?"), answer);
  }
  // The recorded order is UserPass, Input, OpenFile, SaveFile, Color, Message; Input gets an empty
  // default text.
  EXPECT_EQ(dialogs_->calls[0], "UserPass ann|secret");
  EXPECT_EQ(dialogs_->calls[1], "Input Caption|Prompt|");
  EXPECT_EQ(dialogs_->calls[5], "Message hello");
}

TEST_F(ShellServicesTest, WithoutDialogsEveryDialogIsARunTimeErrorNamingItsFunction) {
  SetHostServices({});
  std::string user = "ann", pass = "secret";
  try {
    dlgUserPass(user, pass);
    ADD_FAILURE() << "no error";
  } catch (const toolkit::Exception& e) {
    // The message starts with the function's name and a colon.
    EXPECT_EQ(e.Message().rfind("dlgUserPass:", 0), 0u) << e.Message();
  }
  // A failing dialog leaves the strings untouched.
  EXPECT_EQ(user, "ann");
  EXPECT_THROW(dlgMessage("x"), toolkit::Exception);
  EXPECT_THROW(dlgAsk("x"), toolkit::Exception);
  EXPECT_THROW(dlgColor("x"), toolkit::Exception);
  // Sounds are silent instead.
  EXPECT_NO_THROW(sndMCIString("play x"));
}

TEST_F(ShellServicesTest, SoundsReachTheOutputOnlyForFilesThatExist) {
  const std::string wave = dir_.File("ding.wav");
  WriteBytes(wave, "RIFF");
  // A missing file, an empty name and a folder never reach the output; only the existing wave file
  // does.
  sndPlaySound(dir_.File("missing.wav"));
  sndPlaySound("");
  sndPlaySound(dir_.Path().string());  // a folder is no sound
  sndPlaySound(wave);
  // The MCI string is passed on unchanged without checking its file, which does not exist.
  sndMCIString("open \"x y.mp3\" alias song");
  EXPECT_EQ(sound_->calls, (std::vector<std::string>{"PlayWave " + wave, "Media open \"x y.mp3\" alias song"}));
}

TEST(DateTimeTextTest, DateAndTimeTextsMakeUpTheWhole) {
  const double day = 45000;  // 2023-03-15
  // 13:05:09 is 47109 of the day's 86400 seconds.
  const double time = (13 * 3600 + 5 * 60 + 9) / 86400.0;
  EXPECT_EQ(DateTimeToStr(day + time), DateToStr(day) + " " + TimeToStr(day + time));
  // A whole day has no time part, so the date-time text is the date text alone.
  EXPECT_EQ(DateTimeToStr(day), DateToStr(day));
  EXPECT_EQ(DateToStr(day + time), DateToStr(day));
  EXPECT_EQ(TimeToStr(time), TimeToStr(day + time));
  EXPECT_NE(TimeToStr(time), TimeToStr(0));
  // Far out-of-range values raise EConvertError instead of giving text.
  EXPECT_THROW(DateToStr(1e9), toolkit::EConvertError);
  EXPECT_THROW(TimeToStr(-1e9), toolkit::EConvertError);
}

TEST(RandomTest, StaysInTheRangeAndReachesAllOfIt) {
  Randomize();
  struct Case {
    int range;
    int low, high;
  };
  // A positive range gives 0 to range - 1, and 1 and 0 both give 0. A negative range mirrors that,
  // so -5 gives -4 to 0.
  for (Case c : {Case{10, 0, 9}, Case{1, 0, 0}, Case{0, 0, 0}, Case{-5, -4, 0}}) {
    SCOPED_TRACE(c.range);
    std::set<int> seen;
    // With at most ten values, 2000 draws are expected to reach every one of them.
    for (int i = 0; i < 2000; ++i) {
      const int value = Random(c.range);
      ASSERT_GE(value, c.low);
      ASSERT_LE(value, c.high);
      seen.insert(value);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.high - c.low + 1));
  }
  for (int i = 0; i < 1000; ++i) {
    ASSERT_LT(Random(INT_MAX), INT_MAX);
    // INT_MIN itself is never returned, even though INT_MIN is the range.
    const int value = Random(INT_MIN);
    ASSERT_GT(value, INT_MIN);
    ASSERT_LE(value, 0);
  }
  Sleep(-1);  // a negative time returns at once instead of sleeping for ever
  Sleep(0);
}

}  // namespace
}  // namespace velmora::library
