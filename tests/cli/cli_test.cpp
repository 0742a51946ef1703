// velmora and velrun as people and scripts call them: each program runs as a process in
// the fixtures folder, and its exit status, standard output and standard error are
// compared whole.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/driver.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace velmora::testing {
namespace {

const std::string kFixtures = std::string(VELMORA_SOURCE_DIR) + "/tests/cli/fixtures";

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// A running program whose standard streams are files in `dir`.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::string& cwd, const std::string& input, const TempDir& dir)
      : out_(dir.File("stdout")), err_(dir.File("stderr")) {
    const std::string in = dir.File("stdin");
    WriteBytes(in, input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  std::string Output() const { return ReadBytes(out_); }

  Result Wait() {
    Result result;
    int raw = 0;
    if (pid_ > 0 && waitpid(pid_, &raw, 0) == pid_) {
      result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    pid_ = -1;
    result.out = ReadBytes(out_);
    result.err = ReadBytes(err_);
    return result;
  }

  ~Process() {
    if (pid_ > 0) Wait();
  }

 private:
  pid_t pid_ = -1;
  std::string out_;
  std::string err_;
};

Result Call(const std::string& program, std::vector<std::string> args, const std::string& input = "",
            const std::string& cwd = kFixtures) {
  TempDir dir;
  args.insert(args.begin(), program);
  return Process(args, cwd, input, dir).Wait();
}

struct Case {
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;  // the whole text; a text ending in "..." need only begin with the rest
  std::string input = "";
};

void Expect(const std::string& program, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string call;
    for (const std::string& arg : c.args) call += " " + arg;
    SCOPED_TRACE(program + call);
    const Result result = Call(program, c.args, c.input);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    if (c.err.size() >= 3 && c.err.ends_with("...")) {
      EXPECT_EQ(result.err.substr(0, c.err.size() - 3), c.err.substr(0, c.err.size() - 3)) << result.err;
    } else {
      EXPECT_EQ(result.err, c.err);
    }
  }
}

TEST(Velmora, RunPrintsTheScriptsLinesAndReportsEveryKindOfFailure) {
  Expect(VELMORA_BIN, {
      {{"run", "hello.Velmora"}, 0, "Hello\nfrom a script\n", ""},
      {{"run", "hint.Velmora"}, 0, "ran\n", "hint.Velmora:1:5: hint: Variable 'spare' never used\n"},
      {{"run", "open_form.Velmora"}, 0, "left open\n", ""},
      {{"run", "compile_error.Velmora"}, 1, "", "compile_error.Velmora:3:3: error: Unknown identifier 'Missing'\n"},
      {{"run", "include_error.Velmora"}, 1, "", "parts/broken.Velpart:3:3: error: Unknown identifier 'Undeclared'\n"},
      {{"run", "missing_include.Velmora"}, 1, "",
       "missing_include.Velmora: error: Unable to find file 'not_there.Velpart' used from 'missing_include.Velmora'\n"},
      {{"run", "runtime_error.Velmora"}, 2, "before\n", "runtime_error.Velmora:5:3: runtime error: divide by Zero\n"},
      {{"run", "runtime_in_include.Velmora"}, 2, "calling\n", "parts/fails.Velpart:3:3: runtime error: gave up\n"},
      {{"run", "missing_library.Velmora"}, 1, "", "missing_library.Velmora: error: Cannot Import ..."},
      {{"run", "missing_library_delayed.Velmora"}, 2, "loading\n",
       "missing_library_delayed.Velmora:4:3: runtime error: Could not call proc (libvelmora-not-there.so: ..."},
      {{"run", "not_there.Velmora"}, 3, "", "velmora: not_there.Velmora: no such script file\n"},
      {{"run", "parts"}, 3, "", "velmora: parts: no such script file\n"},
  });
}

TEST(Velmora, CheckAndListCompileWithoutRunning) {
  Expect(VELMORA_BIN, {
      {{"check", "runtime_error.Velmora"}, 0, "", ""},
      {{"check", "hint.Velmora"}, 0, "", "hint.Velmora:1:5: hint: Variable 'spare' never used\n"},
      {{"check", "include_error.Velmora"}, 1, "", "parts/broken.Velpart:3:3: error: Unknown identifier 'Undeclared'\n"},
      {{"check", "missing_include.Velmora"}, 1, "", "missing_include.Velmora: error: Unable to find file ..."},
      {{"check", "not_there.Velmora"}, 3, "", "velmora: not_there.Velmora: no such script file\n"},
      {{"list", "compile_error.Velmora"}, 1, "", "compile_error.Velmora:3:3: error: Unknown identifier 'Missing'\n"},
  });
}

TEST(Velmora, ListPrintsTheCompiledCodeWithPlainLineFeeds) {
  const Result result = Call(VELMORA_BIN, {"list", "hello.Velmora"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out.starts_with("[TYPES]\n")) << result.out;
  EXPECT_NE(result.out.find("\nProc [0] Export: !MAIN -1\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" WRITELN\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find('\r'), std::string::npos);
}

// The library functions, classes and date routines a script names are there, in the order
// the script first calls them; a name the script gets wrong is reported as ever.
TEST(Velmora, ListsAndRunsTheBuiltInsAScriptNames) {
  const Result listed = Call(VELMORA_BIN, {"list", "builtins.Velmora"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("Var [2]: 30 Class TStringList\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("Proc [1]: External Decl: \\00\\01 LISTCREATE\n"
                            "Proc [2]: External Decl: class:TSTRINGS|ADD|\\00\\01\\00 \n"
                            "Proc [3]: External Decl: \\01\\00 DATETIMETOSTR\n"
                            "Proc [4]: External Decl: \\01\\00\\00\\00 ENCODEDATE\n"),
            std::string::npos)
      << listed.out;
  Expect(VELMORA_BIN, {
      {{"run", "builtins.Velmora"}, 0, "01/02/20\n", ""},
      {{"run", "misspelled_builtin.Velmora"}, 1, "",
       "misspelled_builtin.Velmora:3:3: error: Unknown identifier 'listCreat'\n"},
  });
}

TEST(Velmora, OptionsDefinesAndStandardInput) {
  Expect(VELMORA_BIN, {
      {{"run", "defines.Velmora"}, 0, "quiet\n", ""},
      {{"run", "-D", "LOUD", "defines.Velmora"}, 0, "loud\n", ""},
      {{"-DLOUD", "run", "defines.Velmora"}, 0, "loud\n", ""},
      {{"run", "--", "-dash.Velmora"}, 0, "dash\n", ""},
      {{"run", "-"}, 0, "from stdin\n", "", "begin WriteLn('from stdin'); end.\n"},
      {{"run", "-"}, 1, "", "<stdin>:1:7: error: Unknown identifier 'Nope'\n", "begin Nope; end.\n"},
      {{"check", "-"}, 0, "", "", "begin end.\n"},
  });
}

TEST(Velmora, HelpVersionAndBadUsage) {
  Expect(VELMORA_BIN, {
      {{"--version"}, 0, "velmora " VELMORA_VERSION "\n", ""},
      {{}, 3, "", "velmora: no command given\nusage: velmora run FILE..."},
      {{"frobnicate", "hello.Velmora"}, 3, "", "velmora: unknown command frobnicate\nusage: ..."},
      {{"run"}, 3, "", "velmora: run needs a script file\nusage: ..."},
      {{"run", "hello.Velmora", "extra"}, 3, "", "velmora: too many arguments after hello.Velmora\nusage: ..."},
      {{"run", "-dash.Velmora"}, 3, "", "velmora: unknown option -dash.Velmora\nusage: ..."},
      {{"run", "defines.Velmora", "-D"}, 3, "", "velmora: -D needs a name\nusage: ..."},
  });
  for (const char* help : {"--help", "-h"}) {
    const Result result = Call(VELMORA_BIN, {help});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with("usage: velmora run FILE")) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

// A line reaches standard output while the script still runs: the script waits until the
// test, having read that line, creates the file it waits for (it gives up on its own after
// a while, so a program that holds its output back fails instead of hanging).
TEST(Velmora, RunWritesEachLineAsTheScriptWritesIt) {
  TempDir work;
  WriteBytes(work.File("wait.Velmora"),
             "var turns: Integer;\n"
             "begin\n"
             "  WriteLn('first');\n"
             "  while (not fileExists(scr_Path + 'go')) and (turns < 3000) do begin\n"
             "    Sleep(10);\n"
             "    turns := turns + 1;\n"
             "  end;\n"
             "  if fileExists(scr_Path + 'go') then WriteLn('second') else WriteLn('gave up');\n"
             "end.\n");
  TempDir streams;
  Process process({VELMORA_BIN, "run", "wait.Velmora"}, work.Path().string(), "", streams);
  for (int i = 0; i < 3000 && process.Output().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (process.Output() == "first\n") WriteBytes(work.File("go"), "");
  const Result result = process.Wait();
  EXPECT_EQ(result.out, "first\nsecond\n");
  EXPECT_EQ(result.status, 0);
}

// Whether the math library is mapped before a script's first math call: the sanitizer builds
// leave velmora's on-demand math routines out and link the library as usual.
#if VELMORA_MATH_ON_DEMAND
#define LIBM_BEFORE_FIRST_CALL "libm: no"
#else
#define LIBM_BEFORE_FIRST_CALL "libm: yes"
#endif

// velrun says nothing and ends with 0 whatever the script did; only an exception that
// escapes the run (here a missing include) ends it otherwise.
// A script that needs no window runs without the GUI toolkit, and libcurl comes only with
// the first network call; one that names the GUI, itself or through an include, goes to
// the GUI part and behaves as on velrun's host, declaration clashes included.
TEST(Velmora, LoadsTheGuiAndLibcurlOnlyForScriptsThatUseThem) {
  // Offscreen: a dialog is a run-time error instead of a window waiting for a click.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Expect(VELMORA_BIN, {
      {{"run", "mapped_console.Velmora"}, 0, "maps read: yes, Qt: no, libcurl: no, " LIBM_BEFORE_FIRST_CALL ", libffi: no\n", ""},
      {{"run", "mapped_network.Velmora"}, 0, "maps read: yes, Qt: no, libcurl: yes, " LIBM_BEFORE_FIRST_CALL ", libffi: yes\n", ""},
      {{"run", "mapped_gui.Velmora"}, 0, "titled\nmaps read: yes, Qt: yes, libcurl: no, libm: yes, libffi: no\n", ""},
      {{"run", "gui_in_include.Velmora"}, 0, "from the include\n", ""},
      {{"run", "-"}, 0, "typed\n", "", "begin Self.Caption := 'typed'; WriteLn(Self.Caption); end."},
      {{"run", "show_message.Velmora"}, 2, "asking\n",
       "show_message.Velmora:3:3: runtime error: Exception: Cannot show the dialog \"velmora\": there is no display "
       "to show it on\n"},
      {{"check", "own_self.Velmora"}, 1, "", "own_self.Velmora:2:5: error: Duplicate identifier 'Self'\n"},
      {{"run", "own_tform.Velmora"}, 1, "", "own_tform.Velmora:1:6: error: Duplicate identifier 'TForm'\n"},
  });
}

// The C math library and libffi are opened by the first call that needs them: the math
// routines give the library's own results, and a library function binds without libffi.
TEST(Velmora, OpensTheMathLibraryAndLibffiAtTheirFirstCall) {
  Expect(VELMORA_BIN, {
      {{"run", "math.Velmora"}, 0,
       "maps read: yes, Qt: no, libcurl: no, " LIBM_BEFORE_FIRST_CALL ", libffi: no\n"
       "0.841470984808 0.540302305868 1.414213562373\n"
       "-0.852200849767 0.523214785395 2.500000000000\n"
       "2 4 -2 0 -7\n"
       "3.703800000000\n"
       "2\n"
       "4\n"
       "01/02/20 11:59:59\n"
       "maps read: yes, Qt: no, libcurl: no, libm: yes, libffi: no\n",
       ""},
      {{"run", "library_call.Velmora"}, 0,
       "maps read: yes, Qt: no, libcurl: no, " LIBM_BEFORE_FIRST_CALL ", libffi: no\n"
       "7 7\n"
       "maps read: yes, Qt: no, libcurl: no, " LIBM_BEFORE_FIRST_CALL ", libffi: yes\n",
       ""},
  });
}

#if VELMORA_MATH_ON_DEMAND
// velmora's rounding-mode pair sets both units: the math library's rounding of doubles
// (SSE) and of long doubles (x87) follows each mode, and a mode that is none of the four
// is refused and changes nothing.
TEST(Velmora, RoundingModeReachesBothUnits) {
  struct Case {
    int mode;
    double half, minusHalf;
  };
  const Case cases[] = {
      {FE_TONEAREST, 2, -2},
      {FE_DOWNWARD, 2, -3},
      {FE_UPWARD, 3, -2},
      {FE_TOWARDZERO, 2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(fesetround(c.mode), 0);
    EXPECT_EQ(fegetround(), c.mode);
    volatile double value = 2.5;
    volatile long double longValue = 2.5L;
    EXPECT_EQ(std::nearbyint(value), c.half);
    EXPECT_EQ(std::nearbyint(-value), c.minusHalf);
    EXPECT_EQ(std::nearbyint(longValue), static_cast<long double>(c.half));
    EXPECT_EQ(std::nearbyint(-longValue), static_cast<long double>(c.minusHalf));
    EXPECT_NE(fesetround(c.mode | 0x1000), 0);
    EXPECT_NE(fesetround(-1), 0);
    EXPECT_EQ(fegetround(), c.mode);
  }
  fesetround(FE_TONEAREST);
}
#endif

// The GUI part is a program of its own: a script from standard input reaches it whole (line
// breaks of every kind, errors placed as on the console host), it reports with the same
// statuses, and a tool without its part says so.
TEST(Velmora, HandsGuiScriptsToItsGuiProgram) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Expect(VELMORA_BIN, {
      {{"run", "-"}, 0, "one\ntwo\n", "", "begin\r\n  Self.Caption := 'one';\r  WriteLn(Self.Caption);\n  WriteLn('two');\r\nend.\r\n"},
      {{"check", "-"}, 0, "", "", "begin\r\n  Application.Title := 'x';\r\nend.\r\n"},
      {{"check", "-"}, 1, "", "<stdin>:3:3: error: Unknown identifier 'Nope'\n",
       "begin\r\n  Self.Caption := 'x';\r\n  Nope;\r\nend.\r\n"},
      {{"run", "-"}, 2, "", "<stdin>:3:3: runtime error: divide by Zero\n",
       "var zero: Integer;\rbegin\r  Self.Tag := 10 div zero;\rend.\r"},
  });
  // Alone in a folder, the tool has no part to start.
  TempDir lone;
  const std::string program = lone.File("velmora");
  std::filesystem::copy_file(VELMORA_BIN, program);
  Expect(program, {
      {{"run", "hello.Velmora"}, 0, "Hello\nfrom a script\n", ""},
      {{"run", "mapped_gui.Velmora"}, 3, "",
       "velmora: this script needs the GUI, which cannot be loaded: velmora-gui not found next to the program or in "
       "its library folder\n"},
  });
}

// Both hosts compile to the same code: Self and Application keep their variable numbers.
TEST(Velmora, ListingsOfConsoleAndGuiScriptsShareTheHostVariables) {
  for (const char* script : {"hello.Velmora", "mapped_gui.Velmora"}) {
    SCOPED_TRACE(script);
    const Result result = Call(VELMORA_BIN, {"list", script});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Var [0]: 28 Class TFORM\nVar [1]: 29 Class TAPPLICATION\n"), std::string::npos);
  }
}

// velmora loads the user's locale for a run unless the environment names the C locale
// (under any of its names) for every category.
TEST(Velmora, LoadsTheLocaleOnlyWhenTheEnvironmentNamesAnotherThanC) {
  struct Case {
    std::map<std::string, std::string> environment;
    bool plain;
  };
  const Case cases[] = {
      {{}, true},
      {{{"LANG", "C.UTF-8"}}, true},
      {{{"LANG", "C.utf8"}, {"LC_NUMERIC", "POSIX"}, {"LC_ALL", ""}}, true},
      {{{"LANG", "de_DE.UTF-8"}}, false},
      {{{"LANG", "C"}, {"LC_NUMERIC", "de_DE.UTF-8"}}, false},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C"}}, true},
      {{{"LANG", "C"}, {"LC_ALL", "en_US.UTF-8"}}, false},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_CTYPE", "C"}}, false},
  };
  for (const Case& c : cases) {
    const bool plain = cli::WantsPlainLocale([&c](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    });
    std::string shown;
    for (const auto& [name, value] : c.environment) shown += name + "=" + value + " ";
    EXPECT_EQ(plain, c.plain) << shown;
  }
}

TEST(Velrun, IsSilentAndEndsWithZeroUnlessAnExceptionEscapes) {
  Expect(VELRUN_BIN, {
      {{}, 0, "", ""},
      {{"hello.Velmora"}, 0, "", ""},
      {{"hello.Velmora", "ignored", "--help"}, 0, "", ""},
      {{"compile_error.Velmora"}, 0, "", ""},
      {{"runtime_error.Velmora"}, 0, "", ""},
      {{"missing_library.Velmora"}, 0, "", ""},
      {{"not_there.Velmora"}, 0, "", ""},
      {{"missing_include.Velmora"}, 1, "", ""},
  });
}

// What a script run by velrun writes with debugSave lands beside it, by scr_Path.
TEST(Velrun, RunsTheScriptNamedByItsFirstArgument) {
  TempDir work;
  const std::string script = work.File("save.Velmora");
  WriteBytes(script,
             "begin\n"
             "  WriteLn('a');\n"
             "  debugWrite(scr_Filename);\n"
             "  debugSave(scr_Path + 'saved.txt');\n"
             "end.\n");
  const Result result = Call(VELRUN_BIN, {script});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_EQ(ReadBytes(work.File("saved.txt")), "\r\na\r\n" + script + "\r\n");
}

}  // namespace
}  // namespace velmora::testing
