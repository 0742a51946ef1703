// ScriptDebugger: breakpoints by file and row, line events, idle handling, the main file
// name and the guarded operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/namehash.h"
#include "engine/executor/debugger.h"
#include "tests/executor_debug/debug_program.h"

namespace velmora::engine {
namespace {

using O = Opcode;
using testing::DebugProgram;
using testing::GlobalInt;
using Lines = std::vector<std::string>;

constexpr std::string_view kMain = "main.Velmora";
constexpr std::string_view kInclude = testing::kIncludeFile;

// Loads CallsProgram into the executor and attaches a debugger. Each breakpoint hit is logged as
// "file:row g=value", with g read as the row is entered, so the value is the one before that row
// runs.
struct Fixture {
  testing::CallsProgram prog;
  TPSDebugExec exec;
  ScriptDebugger debugger{&exec};
  Lines hits;

  Fixture() {
    prog.p.Load(exec);
    debugger.SetMainFileName(std::string(kMain));
    debugger.OnBreakpoint = [this](const std::string& file, std::uint32_t, std::uint32_t row,
                                   std::uint32_t) {
      hits.push_back(file + ":" + std::to_string(row) + " g=" +
                     std::to_string(GlobalInt(exec, prog.g)));
    };
  }
  // BeginRun comes before every exec.Run; the test with one line for the whole script shows each
  // run breaking on its first row again.
  bool Run() {
    debugger.BeginRun();
    return exec.Run();
  }
};

TEST(ScriptDebugger, BreaksOncePerEntryIntoARowOfTheRightFile) {
  Fixture f;
  Lines lines;
  f.debugger.OnLineInfo = [&](const std::string& file, std::uint32_t position, std::uint32_t row,
                              std::uint32_t) {
    lines.push_back(file + ":" + std::to_string(row));
    EXPECT_EQ(position, row * 100);
  };
  // Row 4 of the include file has two line records, but it is set as one breakpoint that fires
  // once per entry into the row.
  f.debugger.SetBreakPoint(kInclude, 2);
  f.debugger.SetBreakPoint(kInclude, 4);
  f.debugger.SetBreakPoint(kMain, 3);
  f.debugger.SetBreakPoint(kMain, 9);  // no such line
  // No OnIdle: each pause ends at once and the run goes on.
  ASSERT_TRUE(f.Run()) << f.exec.LastErrorText();
  // Tracing g gives these hits. Include 2 fires with g=0. Include 4 fires with g=1, after one Inc.
  // Main 3 fires with g=3, after the second Inc of row 4. The second call then fires include 2
  // with g=4 and include 4 with g=5. Row 9 of main never fires.
  EXPECT_EQ(f.hits, (Lines{"inc.Velpart:2 g=0", "inc.Velpart:4 g=1", "main.Velmora:3 g=3",
                           "inc.Velpart:2 g=4", "inc.Velpart:4 g=5"}));
  // OnLineInfo hears every record, including both records of include row 4, and its source
  // position is row * 100 as DebugProgram::Line writes it.
  EXPECT_EQ(lines, (Lines{"main.Velmora:1", "main.Velmora:2", "inc.Velpart:2", "inc.Velpart:4",
                          "inc.Velpart:4", "inc.Velpart:3", "main.Velmora:3", "main.Velmora:4",
                          "inc.Velpart:2", "inc.Velpart:4", "inc.Velpart:4", "inc.Velpart:3",
                          "main.Velmora:5"}));
  // Main's Inc plus three Incs in each of the two calls of A gives 7.
  EXPECT_EQ(GlobalInt(f.exec, f.prog.g), 7);
}

TEST(ScriptDebugger, ABreakpointWaitsForTheIdleHandlerToStepOrResume) {
  Fixture f;
  f.debugger.SetBreakPoint(kMain, 2);
  Lines paused;
  // The first pause is the breakpoint on row 2. StepOver runs all of A and pauses again at main
  // row 3, and Resume then runs to the end without another hit.
  f.debugger.OnIdle = [&] {
    paused.push_back(std::to_string(f.exec.CurrentRow()));
    if (paused.size() == 1) {
      f.debugger.StepOver();
    } else {
      f.debugger.Resume();
    }
  };
  ASSERT_TRUE(f.Run());
  EXPECT_EQ(f.hits, (Lines{"main.Velmora:2 g=0"}));
  EXPECT_EQ(paused, (Lines{"2", "3"}));  // stepped over the call of A
  EXPECT_EQ(GlobalInt(f.exec, f.prog.g), 7);
}

TEST(ScriptDebugger, EveryRunBreaksOnItsFirstLine) {
  // One line for the whole script: the previous run ends on the row the next one starts on.
  DebugProgram p;
  const std::uint32_t g = p.Global(p.t.s32);
  p.Line(0, 1).Op(O::OpInc).Var(g);
  p.Line(0, 1).Op(O::OpRet);
  TPSDebugExec exec;
  p.Load(exec);
  ScriptDebugger debugger(&exec);
  int hits = 0;
  debugger.OnBreakpoint = [&](const std::string&, std::uint32_t, std::uint32_t, std::uint32_t) {
    ++hits;
  };
  // The main lines carry no file name and no main file name is set, so the empty name matches
  // them.
  debugger.SetBreakPoint("", 1);
  // The run ends on row 1, the same row it starts on; the second run must still count row 1 as a
  // new entry, giving a second hit.
  for (int run = 1; run <= 2; ++run) {
    debugger.BeginRun();
    ASSERT_TRUE(exec.Run());
    EXPECT_EQ(hits, run);
  }
}

TEST(ScriptDebugger, RenamingTheMainFileMovesItsBreakpoints) {
  ScriptDebugger debugger;
  debugger.SetMainFileName("old.Velmora");
  debugger.SetBreakPoint("old.Velmora", 3);
  debugger.SetBreakPoint("old.Velmora", 4);
  debugger.SetBreakPoint("new.Velmora", 4);
  debugger.SetBreakPoint(kInclude, 3);
  // Setting a breakpoint that already exists returns false and adds nothing.
  EXPECT_FALSE(debugger.SetBreakPoint(kInclude, 3));
  // Renaming moves old.Velmora's rows to new.Velmora. The row 4 that new.Velmora already had
  // merges with the moved one, the order is kept, and each hash is recomputed from the new name.
  debugger.SetMainFileName("new.Velmora");
  std::vector<std::string> points;
  for (const TPSBreakPoint& point : debugger.BreakPoints()) {
    points.push_back(point.fileName + ":" + std::to_string(point.row));
    EXPECT_EQ(point.nameHash, NameHash(point.fileName));
  }
  EXPECT_EQ(points, (Lines{"new.Velmora:3", "new.Velmora:4", "inc.Velpart:3"}));
  EXPECT_TRUE(debugger.ClearBreakPoint("new.Velmora", 3));
  EXPECT_FALSE(debugger.ClearBreakPoint("new.Velmora", 3));
  EXPECT_FALSE(debugger.HasBreakPoint("NEW.Velmora", 4));  // names compare exactly
}

TEST(ScriptDebugger, OperationsCheckTheExecutorState) {
  testing::CallsProgram prog;
  TPSDebugExec exec;
  ScriptDebugger debugger(&exec);
  // The result is the empty string when the operation succeeds, or the message of the
  // EScriptDebuggerError it throws.
  auto failure = [&](void (ScriptDebugger::*operation)()) -> std::string {
    try {
      (debugger.*operation)();
      return "";
    } catch (const EScriptDebuggerError& e) {
      return e.what();
    }
  };
  struct Case {
    const char* name;
    void (ScriptDebugger::*operation)();
    const char* notLoaded;
    const char* loaded;
  };
  // With no script loaded, stepping reports "No script"; once loaded, stepping is allowed, but
  // pausing and resuming need a running script.
  const Case cases[] = {
      {"Pause", &ScriptDebugger::Pause, "Not running", "Not running"},
      {"Resume", &ScriptDebugger::Resume, "Not running", "Not running"},
      {"StepInto", &ScriptDebugger::StepInto, "No script", ""},
      {"StepOver", &ScriptDebugger::StepOver, "No script", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.operation), c.notLoaded);
  }
  prog.p.Load(exec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.operation), c.loaded);
  }
  // While the run waits in a pause every operation is allowed.
  std::vector<std::string> whileRunning;
  debugger.OnIdle = [&] {
    for (const Case& c : cases) whileRunning.push_back(failure(c.operation));
    debugger.Resume();
  };
  // StepInto before the run makes the first instruction pause, so OnIdle runs while the executor
  // is running.
  exec.StepInto();
  ASSERT_TRUE(exec.Run());
  ASSERT_GE(whileRunning.size(), 4u);
  // An empty concatenation means all four operations succeeded inside the pause.
  EXPECT_EQ(whileRunning[0] + whileRunning[1] + whileRunning[2] + whileRunning[3], "");

  // A debugger built with no executor reports no executor and throws on stepping.
  ScriptDebugger detached;
  EXPECT_EQ(detached.Exec(), nullptr);
  EXPECT_THROW(detached.StepInto(), EScriptDebuggerError);
}

// Constructing the debugger installs the executor's OnSourceLine and OnIdleCall callbacks;
// destroying it leaves both empty.
TEST(ScriptDebugger, DetachingGivesTheExecutorsCallbacksBack) {
  testing::CallsProgram prog;
  TPSDebugExec exec;
  {
    ScriptDebugger debugger(&exec);
    EXPECT_TRUE(exec.OnSourceLine);
    EXPECT_TRUE(exec.OnIdleCall);
  }
  EXPECT_FALSE(exec.OnSourceLine);
  EXPECT_FALSE(exec.OnIdleCall);
}

}  // namespace
}  // namespace velmora::engine
