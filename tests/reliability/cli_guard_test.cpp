// The velmora tool's guard for runaway scripts: --timeout and --max-memory stop a run
// between two instructions with a message and exit status 2; bad values are usage errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/temp_dir.h"

namespace velmora::testing {
namespace {

// Exit code of one tool run, or -1 when the pipe could not be opened or the process did not exit
// normally.
struct Result {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs the tool in a folder (the script names stay short in its messages).
Result Velmora(const std::string& arguments, const std::string& folder = ".") {
  Result result;
  // The folder goes in single quotes so a temporary path with spaces still works, and 2>&1 sends
  // the guard's messages into the same pipe as the script's output.
  const std::string command = "cd '" + folder + "' && " + VELMORA_CLI + " " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  // Reads until fread returns 0 at the end of the pipe, appending each chunk of up to 4096 bytes
  // by its actual length n.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit code, so WEXITSTATUS extracts it; a run killed by a
  // signal becomes -1 and can never pass as status 2 or 3.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(CliGuardTest, ARunawayRunStopsWithAMessageAndStatusTwo) {
  TempDir dir;
  WriteBytes(dir.File("loop.Velmora"), "begin WriteLn('started'); while True do ; end.\n");
  // The string is 'x' doubled 12 times (4096 characters), and the array doubles whenever it is
  // full, so memory grows without bound until the 96 MB limit stops the run.
  WriteBytes(dir.File("grow.Velmora"),
             "var a: array of String; s: String; i, j: Integer;\n"
             "begin\n"
             "  s := 'x'; for j := 1 to 12 do s := s + s;\n"
             "  SetLength(a, 16); i := 0;\n"
             "  while True do begin\n"
             "    if i >= Length(a) then SetLength(a, Length(a) * 2);\n"
             "    a[i] := s + IntToStr(i); i := i + 1;\n"
             "  end;\n"
             "end.\n");
  struct Case {
    const char* arguments;
    const char* message;
  };
  // The last case sets both limits, and the 600 s timeout must not fire first, so only the memory
  // message is matched.
  const Case cases[] = {
      {"--timeout 1 run loop.Velmora", "loop.Velmora: run stopped: time limit of 1 s reached"},
      {"--timeout=0.5 run loop.Velmora", "loop.Velmora: run stopped: time limit of 0.5 s reached"},
      {"--max-memory 96 run grow.Velmora", "grow.Velmora: run stopped: memory limit of 96 MB reached"},
      {"--max-memory=96 --timeout 600 run grow.Velmora", "memory limit of 96 MB reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result result = Velmora(c.arguments, dir.Path().string());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
}

TEST(CliGuardTest, ARunWithinItsLimitsEndsNormally) {
  TempDir dir;
  WriteBytes(dir.File("short.Velmora"), "var i, n: Integer; begin for i := 1 to 10000 do n := n + i; WriteLn(IntToStr(n)); end.\n");
  // The absolute path lets this run from the current folder; the sum 1 + ... + 10000 is 10000 *
  // 10001 / 2 = 50005000, the only output allowed.
  const Result result = Velmora("--timeout 600 --max-memory 4096 run " + dir.File("short.Velmora"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "50005000\n");
}

TEST(CliGuardTest, LimitsMustBePositiveNumbers) {
  // Zero, non-numeric, negative and fractional values, and a --timeout with nothing after it, must
  // all give status 3; x.Velmora is never created.
  for (const char* arguments : {"--timeout 0 run x.Velmora", "--timeout abc run x.Velmora",
                                "--max-memory -5 run x.Velmora", "--max-memory 0.5 run x.Velmora", "run x.Velmora --timeout"}) {
    SCOPED_TRACE(arguments);
    const Result result = Velmora(arguments);
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.output.find("needs"), std::string::npos) << result.output;
  }
}

}  // namespace
}  // namespace velmora::testing
