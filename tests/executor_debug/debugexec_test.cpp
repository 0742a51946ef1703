// The debugging executor: line tracking, stepping over and into calls, pausing inside the
// step hook, and what loading and clearing do to the debug state.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/executor/debugexec.h"
#include "tests/executor_debug/debug_program.h"

namespace velmora::engine {
namespace {

using O = Opcode;
using testing::DebugProgram;
using testing::GlobalInt;
using testing::HostAction;
using testing::LineLog;
using Lines = std::vector<std::string>;

using testing::CallsProgram;

// g := 3; R; with R: 20 Dec(g); 21 if g > 0 then 22 R; 23 end.
struct RecursionProgram {
  DebugProgram p;
  std::uint32_t g = p.Global(p.t.s32);
  std::uint32_t r = p.Script();

  RecursionProgram() {
    p.Line(0, 1).Op(O::OpAssign).Var(g).ConstOf<std::int32_t>(p.t.s32, 3);
    p.Line(0, 2).Op(O::OpCall).Word(r);
    p.Line(0, 3).Op(O::OpRet);
    p.Line(r, 20).Op(O::OpDec).Var(g);
    CodeBuilder& c = p.Line(r, 21);
    c.Op(O::OpPushType).Word(p.t.boolean);
    c.Op(O::OpCompare).Byte(CmpGreater).Var(LocalRef(0)).Var(g).ConstOf<std::int32_t>(p.t.s32, 0);
    c.Op(O::OpCondNotGoto);
    const std::size_t toEnd = c.JumpHere();
    c.Var(LocalRef(0));
    p.Line(r, 22).Op(O::OpCall).Word(r);
    c.Land(toEnd);
    p.Line(r, 23).Op(O::OpRet);
  }
};

// Answers every pause with the next command: 'I' step into, 'O' step over, 'R' resume;
// resumes once the commands are used up. Records where each pause happened.
struct Session {
  explicit Session(std::string script) : commands(std::move(script)) {}
  std::string commands;
  std::size_t next = 0;
  LineLog paused;
  std::vector<std::int64_t> bases;  // stack base at each pause

  void Attach(TPSDebugExec& exec) {
    exec.OnIdleCall = [this](TPSDebugExec& x) {
      EXPECT_EQ(x.Status(), TPSStatus::Running);
      paused.Add(x.CurrentFile(), x.CurrentRow());
      bases.push_back(x.StackBase());
      const char command = next < commands.size() ? commands[next++] : 'R';
      if (command == 'I') x.StepInto();
      if (command == 'O') x.StepOver();
      if (command == 'R') x.Resume();
    };
  }
};

TEST(DebugExec, ReportsEachLineRecordAsTheRunReachesIt) {
  CallsProgram prog;
  TPSDebugExec exec;
  prog.p.Load(exec);
  LineLog log;
  log.Attach(exec);
  int steps = 0;
  exec.OnStep = [&](TPSExec&) { ++steps; };
  ASSERT_TRUE(exec.Run()) << exec.LastErrorText();
  EXPECT_EQ(log.lines, (Lines{"1", "2", "inc.Velpart:2", "inc.Velpart:4", "inc.Velpart:4",
                              "inc.Velpart:3", "3", "4", "inc.Velpart:2", "inc.Velpart:4",
                              "inc.Velpart:4", "inc.Velpart:3", "5"}));
  EXPECT_EQ(steps, 13);  // the base hook runs first, for every instruction
  EXPECT_EQ(GlobalInt(exec, prog.g), 7);
  EXPECT_EQ(exec.CurrentRow(), 5u);
  EXPECT_EQ(exec.CurrentSourcePos(), 500u);
  EXPECT_EQ(exec.CurrentCol(), 1u);
}

TEST(DebugExec, TracksTheCurrentLineAndForgetsItInProceduresWithoutDebugInformation) {
  DebugProgram p;
  const std::uint32_t probe = p.Host("PROBE");
  const std::uint32_t silent = p.Script();
  p.Code(silent).Op(O::OpCall).Word(probe).Op(O::OpRet);  // no line records
  p.Line(0, 7).Op(O::OpCall).Word(probe);
  p.main.Op(O::OpCall).Word(silent);
  p.main.Op(O::OpCall).Word(probe);  // between records: the line stays as it is
  p.Line(0, 8).Op(O::OpRet);

  TPSDebugExec exec;
  // Lines are tracked while someone follows the run.
  exec.OnSourceLine = [](TPSDebugExec&, const std::string&, std::uint32_t, std::uint32_t,
                         std::uint32_t) {};
  std::vector<std::uint32_t> rows;
  HostAction record = [&](TPSExec& x) { rows.push_back(static_cast<TPSDebugExec&>(x).CurrentRow()); };
  testing::RegisterAction(exec, "PROBE", record);
  p.Load(exec);
  ASSERT_TRUE(exec.Run()) << exec.LastErrorText();
  EXPECT_EQ(rows, (std::vector<std::uint32_t>{7, 0, 0}));
  EXPECT_EQ(exec.CurrentRow(), 8u);
}

TEST(DebugExec, StepsIntoAndOverCalls) {
  struct Case {
    const char* name;
    std::string commands;  // after the first pause, which StepInto before the run makes
    Lines paused;
  };
  const std::vector<Case> cases = {
      {"step into everything", "IIIIIIIIIIII",
       {"1", "2", "inc.Velpart:2", "inc.Velpart:4", "inc.Velpart:4", "inc.Velpart:3", "3",
        "4", "inc.Velpart:2", "inc.Velpart:4", "inc.Velpart:4", "inc.Velpart:3", "5"}},
      {"step over the calls", "OOOO", {"1", "2", "3", "4", "5"}},
      {"step over the callee's last line returns to the caller", "IIOOOO",
       {"1", "2", "inc.Velpart:2", "inc.Velpart:4", "inc.Velpart:4", "inc.Velpart:3", "3"}},
      {"resume runs to the end", "IR", {"1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallsProgram prog;
    TPSDebugExec exec;
    prog.p.Load(exec);
    Session session{c.commands};
    session.Attach(exec);
    exec.StepInto();
    ASSERT_TRUE(exec.Run()) << exec.LastErrorText();
    EXPECT_EQ(session.paused.lines, c.paused);
    EXPECT_EQ(GlobalInt(exec, prog.g), 7);
    EXPECT_EQ(exec.Status(), TPSStatus::Loaded);
  }
}

TEST(DebugExec, StepOverARecursiveCallStaysInTheSteppedFrame) {
  RecursionProgram prog;
  TPSDebugExec exec;
  prog.p.Load(exec);
  Session session{"IIOOOO"};
  session.Attach(exec);
  exec.StepInto();
  ASSERT_TRUE(exec.Run()) << exec.LastErrorText();
  // Rows 20 to 23 of the inner calls run while stepping over row 22 of the outer one.
  EXPECT_EQ(session.paused.lines, (Lines{"1", "2", "20", "21", "22", "23", "3"}));
  const std::vector<std::int64_t>& bases = session.bases;
  ASSERT_EQ(bases.size(), 7u);
  EXPECT_EQ(bases[2], bases[5]);  // row 23 of the same frame as row 20
  EXPECT_EQ(bases[6], -1);
  EXPECT_EQ(GlobalInt(exec, prog.g), 0);
}

// main: 1 g := 0; 2 PAUSE (a host procedure); 3 Inc(g); 4 end.
struct PauseProgram {
  DebugProgram p;
  std::uint32_t g = p.Global(p.t.s32);
  std::uint32_t host = p.Host("PAUSE");
  TPSDebugExec exec;
  HostAction pause = [](TPSExec& x) { x.Pause(); };

  // Loaded, with PAUSE bound to the executor's Pause.
  PauseProgram() {
    p.Line(0, 1).Op(O::OpAssign).Var(g).ConstOf<std::int32_t>(p.t.s32, 0);
    p.Line(0, 2).Op(O::OpCall).Word(host);
    p.Line(0, 3).Op(O::OpInc).Var(g);
    p.Line(0, 4).Op(O::OpRet);
    testing::RegisterAction(exec, "PAUSE", pause);
    p.Load(exec);
  }
};

TEST(DebugExec, PauseFromAHostProcedureWaitsInTheHookUntilResumed) {
  PauseProgram prog;
  TPSDebugExec& exec = prog.exec;
  int idleCalls = 0;
  exec.OnIdleCall = [&](TPSDebugExec& x) {
    // Waiting before row 3 runs: the status stays Running while the host idles.
    EXPECT_EQ(x.CurrentRow(), 3u);
    EXPECT_EQ(GlobalInt(x, prog.g), 0);
    EXPECT_EQ(x.Status(), TPSStatus::Running);
    EXPECT_EQ(x.DebugMode(), TDebugMode::dmPaused);
    if (++idleCalls == 3) x.Resume();
  };
  ASSERT_TRUE(exec.Run()) << exec.LastErrorText();
  EXPECT_EQ(idleCalls, 3);
  EXPECT_EQ(GlobalInt(exec, prog.g), 1);
  EXPECT_EQ(exec.Status(), TPSStatus::Loaded);
}

TEST(DebugExec, StopWhilePausedEndsTheRun) {
  PauseProgram prog;
  TPSDebugExec& exec = prog.exec;
  exec.OnIdleCall = [](TPSDebugExec& x) { x.Stop(); };
  EXPECT_TRUE(exec.Run());
  EXPECT_EQ(GlobalInt(exec, prog.g), 0);
  EXPECT_EQ(exec.Status(), TPSStatus::Loaded);
  EXPECT_EQ(exec.DebugMode(), TDebugMode::dmRun);
  EXPECT_EQ(exec.Stack().Count(), 0u);
  // The script runs again from the start.
  exec.OnIdleCall = [](TPSDebugExec& x) { x.Resume(); };
  ASSERT_TRUE(exec.Run());
  EXPECT_EQ(GlobalInt(exec, prog.g), 1);
}

TEST(DebugExec, WithoutAFollowerNoLineIsTrackedAndPauseReturnsFromTheRun) {
  for (const bool switchOn : {false, true}) {
    SCOPED_TRACE(switchOn ? "switch on, nobody follows" : "switch off, callbacks set");
    PauseProgram prog;
    TPSDebugExec& exec = prog.exec;
    exec.SetDebugEnabled(switchOn);
    LineLog log;
    int idleCalls = 0;
    if (!switchOn) {
      log.Attach(exec);
      exec.OnIdleCall = [&](TPSDebugExec&) { ++idleCalls; };
    }
    int steps = 0;
    exec.OnStep = [&](TPSExec&) { ++steps; };

    EXPECT_TRUE(exec.Run());
    EXPECT_EQ(exec.Status(), TPSStatus::Paused);
    EXPECT_EQ(GlobalInt(exec, prog.g), 0);
    EXPECT_TRUE(exec.Run());  // resumes where it paused
    EXPECT_EQ(exec.Status(), TPSStatus::Loaded);
    EXPECT_EQ(GlobalInt(exec, prog.g), 1);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(idleCalls, 0);
    EXPECT_EQ(steps, 4);  // OnStep still hears every instruction
    EXPECT_EQ(exec.CurrentRow(), 0u);
    EXPECT_EQ(exec.DebugMode(), TDebugMode::dmRun);
  }
}

TEST(DebugExec, LoadingAContainerWhilePausedEndsTheRunAndTheStepping) {
  PauseProgram prog;
  TPSDebugExec& exec = prog.exec;
  const std::string next = prog.p.Container();
  ASSERT_TRUE(exec.HasDebugData());
  exec.OnIdleCall = [&](TPSDebugExec& x) { EXPECT_TRUE(x.LoadContainer(next)); };
  EXPECT_TRUE(exec.Run());
  EXPECT_EQ(exec.Status(), TPSStatus::Loaded);
  EXPECT_EQ(exec.DebugMode(), TDebugMode::dmRun);
  EXPECT_FALSE(exec.HasDebugData());
  EXPECT_EQ(exec.CurrentRow(), 0u);

  // A pause asked for while nothing runs is forgotten by the next load too.
  exec.Pause();
  EXPECT_EQ(exec.DebugMode(), TDebugMode::dmPaused);
  ASSERT_TRUE(exec.LoadContainer(next));
  EXPECT_EQ(exec.DebugMode(), TDebugMode::dmRun);
  exec.StepInto();
  exec.Clear();
  EXPECT_EQ(exec.DebugMode(), TDebugMode::dmRun);
}

// Debug information is read when first asked for; one never read goes with the next load.
TEST(DebugExec, UnreadDebugDataGoesWithTheNextLoad) {
  CallsProgram prog;
  TPSDebugExec exec;
  prog.p.Load(exec);
  ASSERT_TRUE(exec.LoadContainer(prog.p.Container()));
  EXPECT_FALSE(exec.HasDebugData());
  LineLog log;
  log.Attach(exec);
  ASSERT_TRUE(exec.Run());
  EXPECT_TRUE(log.lines.empty());
}

TEST(DebugExec, DebugDataNeedsALoadedContainerAndAWellFormedString) {
  CallsProgram prog;
  const std::string debug = prog.p.debug.Bytes();
  TPSDebugExec exec;
  exec.LoadDebugData(debug);  // nothing loaded yet
  EXPECT_FALSE(exec.HasDebugData());

  prog.p.Load(exec);
  ASSERT_TRUE(exec.HasDebugData());
  EXPECT_EQ(exec.DebugData().procs.at(prog.a).positions.size(), 4u);
  exec.LoadDebugData(debug + "\x07");  // an unknown record kind discards everything
  EXPECT_FALSE(exec.HasDebugData());
  LineLog log;
  log.Attach(exec);
  ASSERT_TRUE(exec.Run());
  EXPECT_TRUE(log.lines.empty());
}

// The text handed over is the one the executor keeps and reads lines from: hosts show
// it again (a listing, a saved copy) after a run has read it.
TEST(DebugExec, KeepsTheDebugTextItWasGiven) {
  CallsProgram prog;
  const std::string debug = prog.p.debug.Bytes();
  TPSDebugExec exec;
  ASSERT_TRUE(exec.LoadContainer(prog.p.Container()));
  std::string given = debug;
  exec.LoadDebugData(std::move(given));
  EXPECT_EQ(exec.DebugText(), debug);
  LineLog log;
  log.Attach(exec);
  ASSERT_TRUE(exec.Run());
  EXPECT_FALSE(log.lines.empty());
  EXPECT_EQ(exec.DebugText(), debug);
  ASSERT_TRUE(exec.LoadContainer(prog.p.Container()));  // a new load forgets it
  EXPECT_TRUE(exec.DebugText().empty());
  EXPECT_FALSE(exec.HasDebugData());
}

}  // namespace
}  // namespace velmora::engine
