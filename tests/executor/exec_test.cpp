// The executor core: opcodes, calls, exception frames, run-time errors and hooks.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/executor/exec.h"
#include "tests/executor/sample_programs.h"

namespace velmora::engine {
namespace {

using O = Opcode;
using testing::GlobalInt;
using testing::GlobalText;
using testing::TestProgram;

// Fib(20) is 6765. After the run the executor is back in Loaded and its stack count is 0, so every
// call frame and pushed cell was released.
TEST(Exec, RunsRecursiveCalls) {
  TestProgram p;
  const auto r = p.Global(p.t.s32);
  testing::MainCallsFib(p, testing::AddFib(p), r, 20);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  EXPECT_EQ(GlobalInt(exec, r), 6765);
  EXPECT_EQ(exec.Status(), TPSStatus::Loaded);
  EXPECT_EQ(exec.Stack().Count(), 0u);
}

// Code is decoded on first entry, long after loading: it must come from the executor's
// own container, whichever way the container was handed over.
TEST(Exec, RunsFromTheContainerItKeeps) {
  TestProgram p;
  const auto r = p.Global(p.t.s32);
  testing::MainCallsFib(p, testing::AddFib(p), r, 20);
  const std::string built = p.Build();
  // Covers both LoadContainer overloads: a copy from a named string and a move from an rvalue.
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "moved in" : "copied");
    TPSExec exec;
    std::string given = built;
    ASSERT_TRUE(move ? exec.LoadContainer(std::move(given)) : exec.LoadContainer(given));
    // Overwriting the caller's string after loading shows, through the Container comparison and
    // the later run, that the executor relies only on its own bytes.
    given.assign(given.size(), '\xFF');  // the caller's bytes are gone
    EXPECT_EQ(exec.Container(), built);
    ASSERT_TRUE(exec.Run()) << exec.LastErrorText();
    EXPECT_EQ(GlobalInt(exec, r), 6765);
    // Loading again from the executor's own container copies it before the old one goes.
    ASSERT_TRUE(exec.LoadContainer(std::string_view(exec.Container())));
    ASSERT_TRUE(exec.Run()) << exec.LastErrorText();
    EXPECT_EQ(GlobalInt(exec, r), 6765);
    // Clear also drops the held container, so Container() is empty afterwards.
    exec.Clear();
    EXPECT_TRUE(exec.Container().empty());
  }
}

TEST(Exec, RunsLoopsWithFlagsAndConditionalJumps) {
  TestProgram p;
  const auto i = p.Global(p.t.s32), s = p.Global(p.t.s32), hits = p.Global(p.t.s32);
  testing::MainCountLoop(p, i, s, hits, 100);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  EXPECT_EQ(GlobalInt(exec, s), 5050);
  EXPECT_EQ(GlobalInt(exec, i), 101);
  // Recomputes hits in plain C++: the count of running sums 1+2+…+k, for k from 1 to 100, that
  // divide by 7. The script's i ends at 101 because the loop leaves once i passes 100.
  int expected = 0;
  for (int k = 1, sum = 0; k <= 100; ++k) {
    sum += k;
    expected += sum % 7 == 0;
  }
  EXPECT_EQ(GlobalInt(exec, hits), expected);
}

TEST(Exec, BothDispatchPathsAgreeWhenAHookListens) {
  TestProgram p;
  const auto r = p.Global(p.t.s32);
  testing::MainCallsFib(p, testing::AddFib(p), r, 10);
  TPSExec exec;
  int steps = 0;
  exec.OnStep = [&](TPSExec&) { ++steps; };
  ASSERT_TRUE(p.Run(exec));
  // Fib(10) is 55; the hook must not change the result, only slow the run.
  EXPECT_EQ(GlobalInt(exec, r), 55);
  EXPECT_GT(steps, 177);  // at least one instruction per call

  // The loop's comparisons and jumps run fused without the hook, apart with it.
  for (bool hook : {false, true}) {
    TestProgram loop;
    const auto i = loop.Global(loop.t.s32), s = loop.Global(loop.t.s32), hits = loop.Global(loop.t.s32);
    testing::MainCountLoop(loop, i, s, hits, 50);
    TPSExec run;
    int loopSteps = 0;
    if (hook) run.OnStep = [&](TPSExec&) { ++loopSteps; };
    ASSERT_TRUE(loop.Run(run));
    // 1275 is 1+…+50. The 14 running sums divisible by 7 are those for k congruent to 0 or 6
    // modulo 7: k = 6, 7, 13, 14, …, 48, 49.
    EXPECT_EQ(GlobalInt(run, s), 1275);
    EXPECT_EQ(GlobalInt(run, hits), 14);
    if (hook) {
      // The count is exact. Any comparison and jump still stepping as one fused instruction while
      // the hook listens would lower it.
      EXPECT_EQ(loopSteps, 2 + 50 * 14 + 14 + 4);
    }
  }
}

// A jump into the middle of code decoded before it: the hook sees each executed
// instruction once, at its own position.
TEST(Exec, StepHookSeesEveryInstructionOnce) {
  TestProgram p;
  CodeBuilder& c = p.main;
  c.Op(O::OpPushType).Word(p.t.boolean);  // 0
  c.Op(O::OpGoto).JumpTo(16);             // 5
  c.Op(O::OpBoolNot).Var(LocalRef(0));    // 10
  c.Op(O::OpCondNotGoto).JumpTo(10);      // 16
  c.Var(LocalRef(0));
  c.Op(O::OpPop).Op(O::OpRet);            // 26, 27
  TPSExec exec;
  std::vector<std::uint32_t> positions;
  exec.OnStep = [&](TPSExec& e) { positions.push_back(e.CurrentPosition()); };
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  // Trace: push a false boolean local at 0, jump at 5 to 16, the local is false so the jump there
  // goes back to 10, the not makes it true, 16 now falls through, then the pop at 26 and the
  // return at 27. Position 16 is seen twice because it runs twice, not because it was decoded
  // twice.
  EXPECT_EQ(positions, (std::vector<std::uint32_t>{0, 5, 16, 10, 16, 26, 27}));
}

// Code that cannot be decoded straight from its start: a jump over bytes that are no
// instruction, and a jump into a string constant whose bytes read as instructions. Both
// run as they land, and the step hook sees the positions they land at.
TEST(Exec, JumpsOverNonCodeAndIntoOperandsRunWhereTheyLand) {
  struct Case {
    const char* name;
    void (*build)(TestProgram&, std::uint32_t g);
    std::vector<std::uint32_t> positions;
  };
  const Case cases[] = {
      {"over an unknown opcode",
       [](TestProgram& p, std::uint32_t g) {
         CodeBuilder& c = p.main;
         // Lands on 6, past the single byte 200 at 5 that RunErrors shows is no opcode, so that
         // byte is never decoded as an instruction.
         c.Op(O::OpGoto).JumpTo(6);  // 0
         c.Byte(200);                // 5
         c.Op(O::OpInc).Var(g);      // 6
         c.Op(O::OpRet);             // 12
       },
       {0, 6, 12}},
      {"into a string constant",
       [](TestProgram& p, std::uint32_t g) {
         const auto s = p.Global(p.t.ansi);
         // Seven bytes: an OpInc whose variable operand names global g, then an OpRet. Run from
         // its first byte at 20, it increments g and returns at 26; the assignment at 5 never
         // runs.
         std::string inner{static_cast<char>(O::OpInc), static_cast<char>(OperandVar)};
         // Copies g's four bytes in host byte order, the form the variable operand's index takes
         // in the code.
         inner.append(reinterpret_cast<const char*>(&g), 4);
         inner += static_cast<char>(O::OpRet);
         CodeBuilder& c = p.main;
         c.Op(O::OpGoto).JumpTo(20);                        // 0
         c.Op(O::OpAssign).Var(s).ConstStr(p.t.ansi, inner);  // 5, its text at 20
         c.Op(O::OpRet);                                      // 27
       },
       {0, 20, 26}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestProgram p;
    const auto g = p.Global(p.t.s32);
    k.build(p, g);
    TPSExec exec;
    std::vector<std::uint32_t> positions;
    exec.OnStep = [&](TPSExec& e) { positions.push_back(e.CurrentPosition()); };
    ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
    EXPECT_EQ(GlobalInt(exec, g), 1);
    EXPECT_EQ(positions, k.positions);
  }
}

// Runs a main procedure made by the callback; returns the executor's last error.
struct Outcome {
  bool ok;
  std::uint8_t error;
  std::string text;
  std::uint32_t position;
};
template <typename F>
Outcome RunMain(F build, TPSExec* reuse = nullptr) {
  TestProgram p;
  build(p);
  TPSExec local;
  TPSExec& exec = reuse ? *reuse : local;
  // A rejected container reports position 0, since no instruction ran.
  if (!exec.LoadContainer(p.Build())) return {false, exec.LastError(), exec.LastErrorText(), 0};
  const bool ok = exec.Run();
  return {ok, exec.LastError(), exec.LastErrorText(), exec.LastErrorPosition()};
}

struct ErrorCase {
  const char* name;
  void (*build)(TestProgram&);
  std::uint8_t error;
};

// Each instance builds one faulty main procedure and expects exactly its error code; the failing
// text is printed beside the code's name.
class RunErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RunErrors, RaisesItsCode) {
  const Outcome o = RunMain(GetParam().build);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, GetParam().error) << TIFExceptionName(o.error) << ": " << o.text;
}

INSTANTIATE_TEST_SUITE_P(
    Opcodes, RunErrors,
    ::testing::Values(
        ErrorCase{"UnassignedOpcode10", [](TestProgram& p) { p.main.Byte(10); }, erInvalidOpcode},
        ErrorCase{"UnknownOpcode200", [](TestProgram& p) { p.main.Op(O::OpNop).Byte(200); }, erInvalidOpcode},
        ErrorCase{"RunsOffTheEnd", [](TestProgram& p) { p.main.Op(O::OpNop); }, ErOutOfRange},
        ErrorCase{"TruncatedOperand", [](TestProgram& p) { p.main.Op(O::OpInc).Byte(0).Byte(1); }, ErOutOfRange},
        ErrorCase{"OperandKind4", [](TestProgram& p) { p.Global(p.t.s32); p.main.Op(O::OpInc).Byte(4).Word(0); }, erInvalidOpcodeParameter},
        ErrorCase{"ConstantAsAssignTarget", [](TestProgram& p) {
          // A constant operand in the target slot of an assignment is refused as a parameter
          // error.
          p.main.Op(O::OpAssign).ConstOf<std::int32_t>(p.t.s32, 1).ConstOf<std::int32_t>(p.t.s32, 2);
        }, erInvalidOpcodeParameter},
        ErrorCase{"GlobalOutOfRange", [](TestProgram& p) { p.main.Op(O::OpInc).Var(5); }, erOutOfGlobalVarsRange},
        ErrorCase{"StackSlotOutOfRange", [](TestProgram& p) { p.main.Op(O::OpInc).Var(LocalRef(0)); }, erOutOfStackRange},
        ErrorCase{"PopEmptyStack", [](TestProgram& p) { p.main.Op(O::OpPop); }, erOutOfStackRange},
        ErrorCase{"PopReturnAddress", [](TestProgram& p) {
          // The procedure's pop takes the only stack item it can reach, the frame the call left,
          // and that is refused as a stack range error.
          const auto proc = p.Script();
          p.Code(proc).Op(O::OpPop).Op(O::OpRet);
          p.main.Op(O::OpCall).Word(proc).Op(O::OpRet);
        }, erOutOfStackRange},
        ErrorCase{"PushTypeAtTypeCount", [](TestProgram& p) { p.main.Op(O::OpPushType).Word(p.w.TypeCount()); }, erInvalidType},
        ErrorCase{"ConstantOfUnknownType", [](TestProgram& p) {
          const auto g = p.Global(p.t.s32);
          // 999 is far past the program's type count, so the constant's type index is invalid.
          p.main.Op(O::OpAssign).Var(g).ConstOf<std::int32_t>(999, 0);
        }, erInvalidType},
        ErrorCase{"CurrencyConstant", [](TestProgram& p) {
          const auto g = p.Global(p.t.currency);
          // A currency-typed constant is refused as an invalid type even though the target global
          // has that type.
          p.main.Op(O::OpAssign).Var(g).ConstOf<std::int64_t>(p.t.currency, 0);
        }, erInvalidType},
        ErrorCase{"RecordFieldAtFieldCount", [](TestProgram& p) {
          const auto g = p.Global(p.t.record);
          p.main.Op(O::OpInc).VarIndex(g, 3);
        }, ErOutOfRange},
        ErrorCase{"ArrayIndexPastLength", [](TestProgram& p) {
          const auto g = p.Global(p.t.dynS32);
          // Nothing assigns the dynamic array any elements, so index 0 is already past its length.
          p.main.Op(O::OpInc).VarIndex(g, 0);
        }, ErOutOfRange},
        ErrorCase{"IndexOfAString", [](TestProgram& p) {
          const auto g = p.Global(p.t.ansi);
          // Indexing is refused on a string with erInvalidType, not with a range error.
          p.main.Op(O::OpInc).VarIndex(g, 0);
        }, erInvalidType},
        ErrorCase{"IndexHeldInAString", [](TestProgram& p) {
          const auto g = p.Global(p.t.record);
          const auto s = p.Global(p.t.ansi);
          // An index held in a variable must be an integer; one held in a string is a type
          // mismatch.
          p.main.Op(O::OpInc).VarIndexVar(g, s);
        }, ErTypeMismatch},
        ErrorCase{"CallOutOfRange", [](TestProgram& p) { p.main.Op(O::OpCall).Word(7); }, erOutOfProcRange},
        ErrorCase{"CallVarOfMain", [](TestProgram& p) {
          const auto g = p.Global(p.t.procptr);
          // A procedure variable that was never assigned is refused as out of procedure range.
          p.main.Op(O::OpCallVar).Var(g);
        }, erOutOfProcRange},
        ErrorCase{"CallVarOfInteger", [](TestProgram& p) {
          const auto g = p.Global(p.t.s32);
          p.main.Op(O::OpCallVar).Var(g);
        }, ErTypeMismatch},
        ErrorCase{"ConditionOnAString", [](TestProgram& p) {
          const auto g = p.Global(p.t.ansi);
          // Condition jump operands are a four-byte offset, then the variable tested; a string
          // there is refused as an invalid type.
          p.main.Op(O::OpCondGoto).S32(0);
          p.main.Var(g);
        }, erInvalidType},
        ErrorCase{"NullPointer", [](TestProgram& p) {
          const auto g = p.Global(p.t.pointer);
          p.main.Op(O::OpInc).Var(g);
        }, erNullPointerException},
        ErrorCase{"SetPointerOnInteger", [](TestProgram& p) {
          const auto a = p.Global(p.t.s32), b = p.Global(p.t.s32);
          p.main.Op(O::OpSetPointer).Var(a).Var(b);
        }, erInvalidOpcodeParameter},
        ErrorCase{"IncOfAString", [](TestProgram& p) { p.main.Op(O::OpInc).Var(p.Global(p.t.ansi)); }, ErTypeMismatch},
        ErrorCase{"NegOfAString", [](TestProgram& p) { p.main.Op(O::OpNeg).Var(p.Global(p.t.ansi)); }, ErTypeMismatch},
        ErrorCase{"CalcOperator11", [](TestProgram& p) {
          const auto g = p.Global(p.t.s32);
          p.main.Op(O::OpCalc).Byte(11).Var(g).Var(g);
        }, erInvalidOpcodeParameter},
        ErrorCase{"CompareOperator8", [](TestProgram& p) {
          const auto g = p.Global(p.t.s32);
          p.main.Op(O::OpCompare).Byte(8).Var(g).Var(g).Var(g);
        }, erInvalidOpcodeParameter},
        ErrorCase{"JumpOutsideTheCode", [](TestProgram& p) { p.main.Op(O::OpGoto).S32(1000); }, ErOutOfRange},
        ErrorCase{"FrameOffsetOutsideTheCode", [](TestProgram& p) {
          // The frame's finally offset of 500 is counted from the end of its operands and lands
          // past the code, so the push fails at once.
          p.main.Op(O::OpPushExcept).Word(500).Word(0xFFFFFFFF).Word(0xFFFFFFFF).Word(0xFFFFFFFF);
        }, ErOutOfRange},
        ErrorCase{"PopExceptWithoutFrame", [](TestProgram& p) { p.main.Op(O::OpPopExcept).Byte(0); }, ErOutOfRange},
        ErrorCase{"DivideByZero", [](TestProgram& p) {
          const auto g = p.Global(p.t.s32);
          p.main.Op(O::OpCalc).Byte(CalcDiv).Var(g).ConstOf<std::int32_t>(p.t.s32, 0);
        }, ErDivideByZero},
        ErrorCase{"DeepRecursion", [](TestProgram& p) {
          const auto proc = p.Script();
          // The procedure calls itself with no exit, so the stack runs out.
          p.Code(proc).Op(O::OpCall).Word(proc).Op(O::OpRet);
          p.main.Op(O::OpCall).Word(proc).Op(O::OpRet);
        }, erOutOfStackRange}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// A host procedure that returns false makes the call fail with erCouldNotCallProc.
bool Failing(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack&) { return false; }

// Registered by the test executor below so that "FAILING" binds.
class TestExec : public TPSExec {
 public:
  // Registers in the constructor so the binding exists before RunMain loads the container.
  TestExec() { RegisterHostProc("FAILING", Failing); }
};

TEST(Exec, HostProcedureFailureText) {
  TestExec exec;
  const Outcome o = RunMain([](TestProgram& p) { p.main.Op(O::OpCall).Word(p.Host("FAILING")); }, &exec);
  EXPECT_EQ(o.error, erCouldNotCallProc);
  EXPECT_EQ(o.text, "Could not call proc");
  // An error that ends the run leaves the executor Paused rather than Loaded.
  EXPECT_EQ(exec.Status(), TPSStatus::Paused);
}

bool ThrowsEngineError(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack&) { throw EPSException("boom"); }
bool ThrowsPlatformError(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack&) {
  throw std::runtime_error("disk full");
}
bool ThrowsDivision(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack&) { throw EDivByZero(); }
bool ThrowsNothing(TPSExec&, TPSExternalProcRec&, TPSStack&, TPSStack&) { throw 42; }

TEST(Exec, HostExceptionsBecomeRunTimeErrors) {
  struct Case {
    TPSHostProcHandler handler;
    std::uint8_t error;
    const char* text;
    bool keepsObject;
  };
  // The engine's own exception keeps its message as the text and gives erCustomError. Any other
  // thrown value, even a non-exception int, becomes erException with "Exception: " before its
  // message.
  const Case cases[] = {
      {ThrowsEngineError, erCustomError, "boom", false},
      {ThrowsPlatformError, erException, "Exception: disk full", true},
      {ThrowsDivision, ErDivideByZero, "divide by Zero", true},
      {ThrowsNothing, erException, "Exception: ", true},
  };
  for (const Case& c : cases) {
    TestProgram p;
    p.main.Op(O::OpCall).Word(p.Host("HOST")).Op(O::OpRet);
    TPSExec exec;
    exec.RegisterHostProc("HOST", c.handler);
    EXPECT_FALSE(p.Run(exec));
    EXPECT_EQ(exec.LastError(), c.error);
    EXPECT_EQ(exec.LastErrorText(), c.text);
    // Only the engine's own exception drops the thrown object; the others keep it for
    // LastErrorObject.
    EXPECT_EQ(static_cast<bool>(exec.LastErrorObject()), c.keepsObject);
    EXPECT_EQ(exec.LastErrorPosition(), 5u);  // after the call's operand
  }
}

TEST(Exec, CodesAreRaisedOnlyWhereReached) {
  // The faulty instruction after OpRet never runs.
  const Outcome o = RunMain([](TestProgram& p) { p.main.Op(O::OpRet).Byte(10).Op(O::OpInc).Var(99); });
  EXPECT_TRUE(o.ok);
}

TEST(Exec, ErrorPositionIsAfterTheFailingInstruction) {
  const Outcome o = RunMain([](TestProgram& p) {
    const auto g = p.Global(p.t.s32);
    p.main.Op(O::OpNop);                                                   // 0
    p.main.Op(O::OpCalc).Byte(CalcDiv).Var(g).ConstOf<std::int32_t>(p.t.s32, 0);  // 1..16
  });
  EXPECT_EQ(o.error, ErDivideByZero);
  // The failing OpCalc spans one opcode byte, one operator byte, a five-byte variable operand and
  // a nine-byte constant, from 1 to 16, so the reported position is the byte after it, 17.
  EXPECT_EQ(o.position, 17u);
}

TEST(Exec, IncCarriesIntoTheHighWordOfInt64) {
  TestProgram p;
  const auto g = p.Global(p.t.s64);
  // The low 32 bits are all ones, so the increment must carry: 0xFFFFFFFF + 1 is 0x100000000.
  p.main.Op(O::OpAssign).Var(g).ConstOf<std::int64_t>(p.t.s64, 0xFFFFFFFFLL);
  p.main.Op(O::OpInc).Var(g).Op(O::OpRet);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec));
  EXPECT_EQ(GlobalInt(exec, g), 0x100000000LL);
}

TEST(Exec, UnaryOperatorsWrapToTheirType) {
  TestProgram p;
  const auto b = p.Global(p.t.u8), s8 = p.Global(p.t.s8), n = p.Global(p.t.s32), f = p.Global(p.t.boolean);
  p.main.Op(O::OpAssign).Var(b).ConstOf<std::uint8_t>(p.t.u8, 255).Op(O::OpInc).Var(b);
  p.main.Op(O::OpAssign).Var(s8).ConstOf<std::int8_t>(p.t.s8, -128).Op(O::OpDec).Var(s8);
  p.main.Op(O::OpAssign).Var(n).ConstOf<std::int32_t>(p.t.s32, 5).Op(O::OpNeg).Var(n).Op(O::OpIntNot).Var(n);
  p.main.Op(O::OpBoolNot).Var(f).Op(O::OpRet);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  // Traces: 255 + 1 wraps to 0 in an unsigned byte; -128 - 1 wraps to 127 in a signed byte; 5
  // negated is -5 and its bitwise not is 4; the boolean starts false and not makes it 1.
  EXPECT_EQ(GlobalInt(exec, b), 0);
  EXPECT_EQ(GlobalInt(exec, s8), 127);
  EXPECT_EQ(GlobalInt(exec, n), 4);  // not(-5)
  EXPECT_EQ(GlobalInt(exec, f), 1);
}

TEST(Exec, PointersReferToVariablesAndOwnCopies) {
  TestProgram p;
  const auto n = p.Global(p.t.s32), ptr = p.Global(p.t.pointer), own = p.Global(p.t.pointer);
  const auto copy = p.Global(p.t.s32);
  // OpSetPointer makes ptr refer to n, so the assignment through ptr changes n.
  p.main.Op(O::OpSetPointer).Var(ptr).Var(n);
  p.main.Op(O::OpAssign).Var(ptr).ConstOf<std::int32_t>(p.t.s32, 42);  // writes through
  // OpSetCopyPointer gives own its own copy of n's value (42 here), so the increment leaves n at
  // 42 and raises the copy to 43.
  p.main.Op(O::OpSetCopyPointer).Var(own).Var(n);
  p.main.Op(O::OpInc).Var(own);                                         // changes the copy only
  p.main.Op(O::OpAssign).Var(copy).Var(own);
  p.main.Op(O::OpRet);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  EXPECT_EQ(GlobalInt(exec, n), 42);
  EXPECT_EQ(GlobalInt(exec, copy), 43);
}

TEST(Exec, PointerToAStackCellSurvivesDeepStacks) {
  TestProgram p;
  const auto ptr = p.Global(p.t.pointer), out = p.Global(p.t.s32);
  p.main.Op(O::OpPushType).Word(p.t.s32);
  p.main.Op(O::OpAssign).Var(LocalRef(0)).ConstOf<std::int32_t>(p.t.s32, 77);
  p.main.Op(O::OpSetPointer).Var(ptr).Var(LocalRef(0));
  // Two thousand more pushes grow the stack well past its first cell. Reading 77 through the
  // pointer afterwards shows the pointed-to cell was still reachable.
  for (int k = 0; k < 2000; ++k) p.main.Op(O::OpPushType).Word(p.t.record);
  p.main.Op(O::OpAssign).Var(out).Var(ptr);
  p.main.Op(O::OpRet);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  EXPECT_EQ(GlobalInt(exec, out), 77);
}

// try ... except ... end around a division by zero, then code after the statement.
TEST(Exec, ExceptBlockHandlesTheError) {
  TestProgram p;
  const auto g = p.Global(p.t.s32), code = p.Global(p.t.s32), after = p.Global(p.t.s32);
  const auto exceptionType = p.Host("EXCEPTIONTYPE");
  CodeBuilder& c = p.main;
  // The frame's four words are, as patched here and in the helpers below, the finally offset, the
  // except offset, a second finally offset and the end offset, each counted from the first byte
  // after them. 0xFFFFFFFF leaves a part out.
  c.Op(O::OpPushExcept).Word(0xFFFFFFFF);
  const std::size_t exceptAt = c.Pos();
  c.Word(0).Word(0xFFFFFFFF);
  const std::size_t endAt = c.Pos();
  c.Word(0);
  const std::size_t base = c.Pos();
  c.Op(O::OpCalc).Byte(CalcDiv).Var(g).ConstOf<std::int32_t>(p.t.s32, 0);
  // Kind 0 closes the try body. The except offset then points just past it, where the handler
  // starts.
  c.Op(O::OpPopExcept).Byte(0);
  c.PatchU32(exceptAt, static_cast<std::uint32_t>(c.Pos() - base));
  // With code pushed as the result slot, EXCEPTIONTYPE stores the caught error's code there; the
  // pop drops the slot.
  c.Op(O::OpPushVar).Var(code).Op(O::OpCall).Word(exceptionType).Op(O::OpPop);
  // Kind 2 ends the except block; the end offset is patched to the byte after it.
  c.Op(O::OpPopExcept).Byte(2);
  c.PatchU32(endAt, static_cast<std::uint32_t>(c.Pos() - base));
  c.Op(O::OpAssign).Var(after).ConstOf<std::int32_t>(p.t.s32, 1);
  c.Op(O::OpRet);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  EXPECT_EQ(GlobalInt(exec, code), ErDivideByZero);
  EXPECT_EQ(GlobalInt(exec, after), 1);
  // A handled error is cleared and its frame popped, so nothing of it remains once the run is
  // over.
  EXPECT_EQ(exec.LastError(), ErNoError);
  EXPECT_TRUE(exec.ExceptionFrames().empty());
}

// Lays out try [body] finally [finally] end and returns the program.
struct TryFinally {
  // finallyAt is where the frame's first word sits; base is the byte after its four words, from
  // which every offset counts.
  std::size_t finallyAt, base;
};
TryFinally BeginTryFinally(CodeBuilder& c) {
  c.Op(O::OpPushExcept);
  const std::size_t at = c.Pos();
  // Only the finally offset (patched by StartFinally) and the end offset at finallyAt + 12
  // (patched by EndFinally) are set; the except and second finally parts stay absent.
  c.Word(0).Word(0xFFFFFFFF).Word(0xFFFFFFFF).Word(0);
  return {at, c.Pos()};
}
void StartFinally(CodeBuilder& c, const TryFinally& t) {
  c.Op(O::OpPopExcept).Byte(0);
  // The finally block starts right after the kind 0 pop that closes the body.
  c.PatchU32(t.finallyAt, static_cast<std::uint32_t>(c.Pos() - t.base));
}
void EndFinally(CodeBuilder& c, const TryFinally& t) {
  // Kind 1 ends the finally block. The end offset is patched to the byte after it, where the
  // statement's following code begins.
  c.Op(O::OpPopExcept).Byte(1);
  c.PatchU32(t.finallyAt + 12, static_cast<std::uint32_t>(c.Pos() - t.base));
}

TEST(Exec, FinallyRunsAndTheErrorGoesOn) {
  TestProgram p;
  const auto g = p.Global(p.t.s32), cleaned = p.Global(p.t.s32);
  CodeBuilder& c = p.main;
  const TryFinally t = BeginTryFinally(c);
  c.Op(O::OpCalc).Byte(CalcDiv).Var(g).ConstOf<std::int32_t>(p.t.s32, 0);
  StartFinally(c, t);
  c.Op(O::OpInc).Var(cleaned);
  EndFinally(c, t);
  c.Op(O::OpInc).Var(g);
  c.Op(O::OpRet);
  TPSExec exec;
  // The error goes on after the finally block. cleaned being 1 shows that block ran, and g still 0
  // shows the code after the statement never did.
  EXPECT_FALSE(p.Run(exec));
  EXPECT_EQ(exec.LastError(), ErDivideByZero);
  EXPECT_EQ(exec.Status(), TPSStatus::Paused);
  EXPECT_EQ(GlobalInt(exec, cleaned), 1);
  EXPECT_EQ(GlobalInt(exec, g), 0);
}

TEST(Exec, ExitInsideTryFinallyRunsTheFinallyBlockFirst) {
  TestProgram p;
  const auto order = p.Global(p.t.ansi);
  const auto proc = p.Script();
  CodeBuilder& c = p.Code(proc);
  const TryFinally t = BeginTryFinally(c);
  c.Op(O::OpCalc).Byte(CalcAdd).Var(order).ConstStr(p.t.ansi, "body ");
  // Returning inside the try runs the finally block before the return. "skipped" and "after" are
  // never added, and the caller then appends its own word.
  c.Op(O::OpRet);
  c.Op(O::OpCalc).Byte(CalcAdd).Var(order).ConstStr(p.t.ansi, "skipped ");
  StartFinally(c, t);
  c.Op(O::OpCalc).Byte(CalcAdd).Var(order).ConstStr(p.t.ansi, "finally ");
  EndFinally(c, t);
  c.Op(O::OpCalc).Byte(CalcAdd).Var(order).ConstStr(p.t.ansi, "after ");
  c.Op(O::OpRet);
  p.main.Op(O::OpCall).Word(proc);
  p.main.Op(O::OpCalc).Byte(CalcAdd).Var(order).ConstStr(p.t.ansi, "caller");
  p.main.Op(O::OpRet);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  EXPECT_EQ(GlobalText(exec, order), "body finally caller");
}

// try (try raise except re-raise end) except record end: the outer block sees the code.
TEST(Exec, ReRaiseReachesTheOuterHandler) {
  TestProgram p;
  const auto code = p.Global(p.t.s32), param = p.Global(p.t.ansi), log = p.Global(p.t.ansi);
  const auto raise = p.Host("RAISEEXCEPTION", "\x00\x00\x00");
  const auto reraise = p.Host("RAISELASTEXCEPTION", "\x00");
  const auto exceptionType = p.Host("EXCEPTIONTYPE");
  const auto exceptionParam = p.Host("EXCEPTIONPARAM");
  CodeBuilder& c = p.main;
  auto pushExcept = [&c](std::size_t& at) {
    c.Op(O::OpPushExcept).Word(0xFFFFFFFF);
    at = c.Pos();
    c.Word(0).Word(0xFFFFFFFF).Word(0);
    return c.Pos();
  };
  std::size_t outerAt, innerAt;
  const std::size_t outerBase = pushExcept(outerAt);
  const std::size_t innerBase = pushExcept(innerAt);
  // RaiseException(erCustomError, 'boom'): parameters pushed last first.
  c.Op(O::OpPush).ConstStr(p.t.ansi, "boom");
  c.Op(O::OpPush).ConstOf<std::uint8_t>(p.t.u8, erCustomError);
  c.Op(O::OpCall).Word(raise);
  // Removes the two pushed parameters once the host call returns.
  c.Op(O::OpPop).Op(O::OpPop);
  c.Op(O::OpPopExcept).Byte(0);
  c.PatchU32(innerAt, static_cast<std::uint32_t>(c.Pos() - innerBase));
  c.Op(O::OpCalc).Byte(CalcAdd).Var(log).ConstStr(p.t.ansi, "inner ");
  // Re-raises the caught error, so "never" is not added and control leaves the inner frame for the
  // outer frame's except block.
  c.Op(O::OpCall).Word(reraise);
  c.Op(O::OpCalc).Byte(CalcAdd).Var(log).ConstStr(p.t.ansi, "never ");
  c.Op(O::OpPopExcept).Byte(2);
  // The inner frame's end offset, its fourth word, sits eight bytes after its except offset.
  c.PatchU32(innerAt + 8, static_cast<std::uint32_t>(c.Pos() - innerBase));
  c.Op(O::OpPopExcept).Byte(0);
  c.PatchU32(outerAt, static_cast<std::uint32_t>(c.Pos() - outerBase));
  c.Op(O::OpCalc).Byte(CalcAdd).Var(log).ConstStr(p.t.ansi, "outer");
  c.Op(O::OpPushVar).Var(code).Op(O::OpCall).Word(exceptionType).Op(O::OpPop);
  c.Op(O::OpPushVar).Var(param).Op(O::OpCall).Word(exceptionParam).Op(O::OpPop);
  c.Op(O::OpPopExcept).Byte(2);
  c.PatchU32(outerAt + 8, static_cast<std::uint32_t>(c.Pos() - outerBase));
  c.Op(O::OpRet);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  // The log shows both handlers ran in order. The outer one still sees the original code and
  // parameter "boom", so the re-raise kept them.
  EXPECT_EQ(GlobalText(exec, log), "inner outer");
  EXPECT_EQ(GlobalInt(exec, code), erCustomError);
  EXPECT_EQ(GlobalText(exec, param), "boom");
}

// A break out of a try/finally inside a loop, in the code generator's form: one
// OpPopExcept kind 0 (which enters the finally block) then kind 1, then the jump.
TEST(Exec, BreakSequenceRunsTheFinallyBlock) {
  TestProgram p;
  const auto log = p.Global(p.t.ansi);
  CodeBuilder& c = p.main;
  const TryFinally t = BeginTryFinally(c);
  c.Op(O::OpCalc).Byte(CalcAdd).Var(log).ConstStr(p.t.ansi, "try ");
  c.Op(O::OpPopExcept).Byte(0).Op(O::OpPopExcept).Byte(1).Op(O::OpGoto);
  // JumpHere leaves the jump's operand open; Land at the statement's end fills it. The finally
  // block's own ending takes control before that jump runs.
  const std::size_t out = c.JumpHere();
  StartFinally(c, t);
  c.Op(O::OpCalc).Byte(CalcAdd).Var(log).ConstStr(p.t.ansi, "finally ");
  EndFinally(c, t);
  c.Op(O::OpCalc).Byte(CalcAdd).Var(log).ConstStr(p.t.ansi, "end ");
  c.Land(out);
  c.Op(O::OpRet);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
  // The finally block ends the frame and goes on at the statement's end.
  EXPECT_EQ(GlobalText(exec, log), "try finally end ");
  EXPECT_TRUE(exec.ExceptionFrames().empty());
}

// try B except E finally F end, with and without an error in B.
TEST(Exec, TryExceptFinallyRunsTheSecondFinallyBlock) {
  for (bool fail : {false, true}) {
    TestProgram p;
    const auto g = p.Global(p.t.s32), log = p.Global(p.t.ansi);
    CodeBuilder& c = p.main;
    c.Op(O::OpPushExcept).Word(0xFFFFFFFF);
    const std::size_t at = c.Pos();
    c.Word(0).Word(0).Word(0);
    const std::size_t base = c.Pos();
    c.Op(O::OpCalc).Byte(CalcAdd).Var(log).ConstStr(p.t.ansi, "B");
    // Dividing by 1 raises nothing, so the two runs differ only in whether B fails.
    c.Op(O::OpCalc).Byte(CalcDiv).Var(g).ConstOf<std::int32_t>(p.t.s32, fail ? 0 : 1);
    c.Op(O::OpPopExcept).Byte(0);
    c.PatchU32(at, static_cast<std::uint32_t>(c.Pos() - base));
    c.Op(O::OpCalc).Byte(CalcAdd).Var(log).ConstStr(p.t.ansi, "E");
    c.Op(O::OpPopExcept).Byte(2);
    c.PatchU32(at + 4, static_cast<std::uint32_t>(c.Pos() - base));
    c.Op(O::OpCalc).Byte(CalcAdd).Var(log).ConstStr(p.t.ansi, "F");
    // Kind 3 ends the second finally block, whose offset is the frame's third word; the end offset
    // at at + 8 points past it.
    c.Op(O::OpPopExcept).Byte(3);
    c.PatchU32(at + 8, static_cast<std::uint32_t>(c.Pos() - base));
    c.Op(O::OpCalc).Byte(CalcAdd).Var(log).ConstStr(p.t.ansi, ".");
    c.Op(O::OpRet);
    TPSExec exec;
    ASSERT_TRUE(p.Run(exec)) << exec.LastErrorText();
    // The except block runs only after an error, while the second finally block runs in both runs,
    // so the logs differ only in E.
    EXPECT_EQ(GlobalText(exec, log), fail ? "BEF." : "BF.");
  }
}

TEST(Exec, OnErrorHearsEveryRaise) {
  TestProgram p;
  const auto g = p.Global(p.t.s32);
  // Modulo by zero also raises ErDivideByZero. The handler is told procedure 0, the main procedure
  // where it happened.
  p.main.Op(O::OpCalc).Byte(CalcMod).Var(g).ConstOf<std::int32_t>(p.t.s32, 0);
  TPSExec exec;
  std::vector<std::uint8_t> heard;
  exec.OnError = [&](TPSExec&, std::uint8_t code, const std::string&, std::uint32_t, std::int64_t proc,
                     std::exception_ptr) {
    heard.push_back(code);
    EXPECT_EQ(proc, 0);
  };
  EXPECT_FALSE(p.Run(exec));
  EXPECT_EQ(heard, std::vector<std::uint8_t>{ErDivideByZero});
}

bool Pauser(TPSExec& exec, TPSExternalProcRec&, TPSStack&, TPSStack&) {
  // Pausing from inside a host call makes Run return true with status Paused. The next Run resumes
  // after the call.
  exec.Pause();
  return true;
}

TEST(Exec, PauseFromAHostCallAndResume) {
  TestProgram p;
  const auto g = p.Global(p.t.s32);
  p.main.Op(O::OpCall).Word(p.Host("PAUSER"));
  p.main.Op(O::OpInc).Var(g).Op(O::OpRet);
  TPSExec exec;
  exec.RegisterHostProc("PAUSER", Pauser);
  ASSERT_TRUE(exec.LoadContainer(p.Build()));
  // The first Run stops before the increment, so g is still 0. The second finishes the main
  // procedure and returns to Loaded.
  EXPECT_TRUE(exec.Run());
  EXPECT_EQ(exec.Status(), TPSStatus::Paused);
  EXPECT_EQ(GlobalInt(exec, g), 0);
  EXPECT_TRUE(exec.Run());
  EXPECT_EQ(GlobalInt(exec, g), 1);
  EXPECT_EQ(exec.Status(), TPSStatus::Loaded);
}

TEST(Exec, RunProcedureCallsAScriptProcedureForTheHost) {
  TestProgram p;
  const auto r = p.Global(p.t.s32), n = p.Global(p.t.s32);
  const auto fib = testing::AddFib(p);
  TPSExec exec;
  ASSERT_TRUE(exec.LoadContainer(p.Build()));
  // Writes 12 into n directly, so the call below computes Fib(12), which is 144.
  Store(exec.GlobalVarCell(n)->data, std::int32_t{12});
  // Parameters in stack order: the first parameter deepest, the result on top.
  ASSERT_TRUE(exec.RunProcedure({exec.GlobalVarCell(n), exec.GlobalVarCell(r)}, fib));
  EXPECT_EQ(GlobalInt(exec, r), 144);
  EXPECT_EQ(exec.Stack().Count(), 0u);
  EXPECT_EQ(exec.Status(), TPSStatus::Loaded);
}

TEST(Exec, ResetGlobalsReinitialisesEveryGlobal) {
  TestProgram p;
  const auto s = p.Global(p.t.ansi), n = p.Global(p.t.s32);
  p.main.Op(O::OpAssign).Var(s).ConstStr(p.t.ansi, "x").Op(O::OpInc).Var(n).Op(O::OpRet);
  TPSExec exec;
  ASSERT_TRUE(p.Run(exec));
  EXPECT_EQ(GlobalText(exec, s), "x");
  // Reinitialisation empties the string and zeroes the integer that the run had set.
  exec.ResetGlobals();
  EXPECT_EQ(GlobalText(exec, s), "");
  EXPECT_EQ(GlobalInt(exec, n), 0);
}

// Counts each call through the int passed as data, so the test can see how often the release ran.
void Release(TPSExec&, void* data) { ++*static_cast<int*>(data); }

TEST(Exec, ClearReleasesResources) {
  TPSExec exec;
  int released = 0;
  // The resource is keyed by its release function; Clear runs it once and then forgets the key.
  exec.AttachResource(Release, &released);
  EXPECT_EQ(exec.LookupResource(Release), &released);
  exec.Clear();
  EXPECT_EQ(released, 1);
  EXPECT_EQ(exec.LookupResource(Release), nullptr);
}

// Random instruction streams, built from real opcodes and operands with some bytes
// flipped, run or fail with a run-time error; none may crash. A step limit ends loops.
TEST(Exec, MalformedInstructionStreamsNeverCrash) {
  // A fixed seed makes every round repeat the same streams.
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    TestProgram p;
    const auto g = p.Global(p.t.s32);
    p.Global(p.t.record);
    p.Global(p.t.ansi);
    const auto proc = p.Script();
    CodeBuilder& c = p.main;
    for (int k = 0; k < 12; ++k) {
      switch (random() % 8) {
        case 0: c.Op(O::OpPushType).Word(static_cast<std::uint32_t>(random() % 30)); break;
        // Global indexes 0 to 3 include one past the three globals, and local slots may name cells
        // never pushed.
        case 1: c.Op(O::OpAssign).Var(static_cast<std::uint32_t>(random() % 4)).Var(LocalRef(random() % 3)); break;
        case 2: c.Op(O::OpCalc).Byte(static_cast<std::uint8_t>(random() % 12)).Var(g).ConstOf<std::int32_t>(p.t.s32, 3); break;
        case 3: c.Op(O::OpPop); break;
        case 4: c.Op(O::OpCondGoto).S32(static_cast<std::int32_t>(random() % 40) - 20); c.Var(g); break;
        case 5: c.Op(O::OpCall).Word(proc); break;
        // Offsets drawn from 0 to 19 may point inside, past or between the other random
        // instructions.
        case 6: c.Op(O::OpPushExcept).Word(0).Word(static_cast<std::uint32_t>(random() % 20)).Word(0xFFFFFFFF).Word(3); break;
        default: c.Op(O::OpPopExcept).Byte(static_cast<std::uint8_t>(random() % 5)); break;
      }
    }
    p.Code(proc).Op(O::OpPop).Op(O::OpRet);
    std::string container = p.Build();
    // Flip a few bytes of the main procedure's code at the container's end.
    const std::size_t codeStart = container.size() - p.main.Size() - 2;
    for (int k = 0; k < 3; ++k) {
      container[codeStart + random() % p.main.Size()] = static_cast<char>(random());
    }
    TPSExec exec;
    int steps = 0;
    exec.OnStep = [&](TPSExec& e) {
      // Stopping after 500 steps ends loops made by backward jumps that would otherwise never
      // finish.
      if (++steps > 500) e.Stop();
    };
    // A container the loader refuses is skipped. Neither load nor run results are checked, since
    // reaching this point without a crash is the test.
    if (exec.LoadContainer(container)) exec.Run();
  }
}

TEST(ErrorTexts, EveryCodeHasItsMessage) {
  const std::pair<std::uint8_t, const char*> cases[] = {
      {ErNoError, "No Error"}, {erCannotImport, "Cannot Import FOO"},
      {erInvalidType, "Invalid Type"}, {ErInternalError, "Internal error"},
      {erInvalidHeader, "Invalid Header"}, {erInvalidOpcode, "Invalid Opcode"},
      {erInvalidOpcodeParameter, "Invalid Opcode Parameter"}, {erNoMainProc, "no Main Proc"},
      {erOutOfGlobalVarsRange, "Out of Global Vars range"}, {erOutOfProcRange, "Out of Proc Range"},
      {ErOutOfRange, "Out Of Range"}, {erOutOfStackRange, "Out Of Stack Range"},
      {ErTypeMismatch, "Type Mismatch"}, {erUnexpectedEof, "Unexpected End Of File"},
      {erVersionError, "Version error"}, {ErDivideByZero, "divide by Zero"},
      {ErMathError, "Math error"}, {erCouldNotCallProc, "Could not call proc (FOO)"},
      {erOutofRecordRange, "Out of Record Fields Range"}, {erOutOfMemory, "Out Of Memory"},
      {erException, "Exception: FOO"}, {erNullPointerException, "Null Pointer Exception"},
      {erNullVariantError, "Null variant error"}, {erInterfaceNotSupported, "Interface not supported"},
      {erCustomError, "FOO"}, {25, "Unknown error"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(TIFExceptionToString(code, "FOO"), text);
  // The name is cut at the 0x01 byte, so only NAME appears in the message.
  EXPECT_EQ(TIFExceptionToString(erCannotImport, std::string("NAME\x01rest", 9)), "Cannot Import NAME");
  // An empty parameter drops the parenthesised part of the message.
  EXPECT_EQ(TIFExceptionToString(erCouldNotCallProc, ""), "Could not call proc");
}

TEST(OpcodeTable, NumbersAndNamesAreFixed) {
  EXPECT_EQ(OpcodeName(0), "OpAssign");
  EXPECT_EQ(OpcodeName(26), "OpPop2Goto");
  EXPECT_EQ(OpcodeName(255), "OpNop");
  // Numbers 10 and 27 have no opcode, matching the UnassignedOpcode10 error case.
  EXPECT_EQ(FindOpcode(10), nullptr);
  EXPECT_EQ(FindOpcode(27), nullptr);
  // OpCompare's four fields are the operator, the result variable and the two compared values, as
  // the CompareOperator8 case lays them out.
  EXPECT_EQ(FindOpcode(static_cast<std::uint8_t>(Opcode::OpCompare))->fieldCount, 4);
  EXPECT_EQ(CalcOperatorName(CalcAs), "CalcAs");
  EXPECT_EQ(CompareOperatorName(CmpIs), "CmpIs");
}

}  // namespace
}  // namespace velmora::engine

namespace velmora::engine {
namespace {

// The run loop's fast forms must compute exactly what the general operations do: each
// pairing runs through the interpreter (fast form where it applies) and through
// CalcValue / CompareValue directly, and both results or errors must match.
struct Sample {
  // Byte offset of a member of StandardTypes; TypeOf turns it into the program's type index for
  // that member.
  std::uint32_t TestProgramTypes;  // offset in StandardTypes
  BaseType code;
  std::vector<std::string> values;  // raw value bytes
};

// Copies the value's in-memory bytes, giving the raw constant text that Const writes and memcpy
// later reads back.
template <typename T>
std::string Bytes(T v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof(T));
}

std::uint32_t TypeOf(const testing::StandardTypes& t, std::uint32_t offset) {
  // Reads the 32-bit member at that byte offset; offset 8, for instance, gives the third member.
  return reinterpret_cast<const std::uint32_t*>(&t)[offset / sizeof(std::uint32_t)];
}

TEST(FastForms, AgreeWithTheGeneralOperations) {
  const std::vector<Sample> samples = {
      {offsetof(testing::StandardTypes, s32), BaseType::tcS32,
       {Bytes<std::int32_t>(INT32_MIN), Bytes<std::int32_t>(-7), Bytes<std::int32_t>(0), Bytes<std::int32_t>(2), Bytes<std::int32_t>(-1)}},
      {offsetof(testing::StandardTypes, u32), BaseType::tcU32,
       {Bytes<std::uint32_t>(4000000000u), Bytes<std::uint32_t>(0), Bytes<std::uint32_t>(3)}},
      {offsetof(testing::StandardTypes, s64), BaseType::tcS64,
       {Bytes<std::int64_t>(INT64_MAX), Bytes<std::int64_t>(-5), Bytes<std::int64_t>(0)}},
      {offsetof(testing::StandardTypes, dbl), BaseType::tcDouble,
       {Bytes(1.5), Bytes(-0.1), Bytes(0.0), Bytes(1e308), Bytes(3.0)}},
      {offsetof(testing::StandardTypes, chr), BaseType::tcChar, {Bytes('a'), Bytes('z'), Bytes('\xE9')}},
      {offsetof(testing::StandardTypes, u8), BaseType::tcU8, {Bytes<std::uint8_t>(200), Bytes<std::uint8_t>(7)}},
  };
  // Used only as the context argument of CalcValue and CompareValue, apart from the executor that
  // runs the scripts.
  TPSExec reference;
  // One executor loads every case's container in turn (loading starts afresh); two cells
  // are all a case needs, so it gets a small stack instead of the full reserve.
  TPSExec exec;
  exec.Stack().Reserve(16, 1024);
  for (const Sample& sample : samples) {
    for (const std::string& a : sample.values) {
      for (const std::string& b : sample.values) {
        // Ops from 0 to CalcXor are calculation operators; the six after them map to compare
        // operators 0 to 5, so op = CalcXor + 1 becomes compare operator 0.
        for (std::uint8_t op = 0; op <= CalcXor + 6; ++op) {
          const bool calc = op <= CalcXor;
          const std::uint8_t code = calc ? op : static_cast<std::uint8_t>(op - CalcXor - 1);
          TestProgram p;
          const std::uint32_t type = TypeOf(p.t, sample.TestProgramTypes);
          // x and y hold the two values and receive a calculation's result; flag receives a
          // comparison's result.
          const auto x = p.Global(type), y = p.Global(type), flag = p.Global(p.t.boolean);
          p.main.Op(O::OpAssign).Var(x).Const(type, a);
          p.main.Op(O::OpAssign).Var(y).Const(type, b);
          if (calc) {
            p.main.Op(O::OpCalc).Byte(code).Var(x).Var(y);
          } else {
            p.main.Op(O::OpCompare).Byte(code).Var(flag).Var(x).Var(y);
          }
          p.main.Op(O::OpRet);
          ASSERT_TRUE(exec.LoadContainer(p.Build()));
          // Run's return value is ignored; the comparison below uses LastError, which covers both
          // success and each error code.
          exec.Run();

          // The same through the general operations.
          TPSTypeRec* t = exec.TypeAt(type);
          // Sixteen zeroed, aligned bytes hold every sample type. left doubles as the result of a
          // calculation, as x does in the script.
          alignas(16) std::uint8_t left[16] = {}, right[16] = {}, result[16] = {};
          std::memcpy(left, a.data(), a.size());
          std::memcpy(right, b.data(), b.size());
          std::uint8_t expectedError = ErNoError;
          try {
            if (calc) {
              CalcValue(reference, code, {left, t}, {right, t});
            } else {
              CompareValue(reference, code, {result, exec.TypeAt(p.t.boolean)}, {left, t}, {right, t});
            }
          } catch (const ERuntimeCode& e) {
            expectedError = e.Code();
          } catch (const EDivByZero&) {
            expectedError = ErDivideByZero;
          } catch (const EMathError&) {
            expectedError = ErMathError;
          } catch (const EHostError&) {
            expectedError = erException;
          }
          const std::string where = std::string(TIFExceptionName(exec.LastError())) + " type " +
                                    std::to_string(static_cast<int>(sample.code)) + " op " +
                                    std::to_string(op);
          ASSERT_EQ(exec.LastError(), expectedError) << where;
          // When both paths fail with the same code there is no result to compare.
          if (expectedError != ErNoError) continue;
          if (calc) {
            // A calculation writes into its left operand, so x must match left over the type's
            // full memory size.
            EXPECT_EQ(std::memcmp(exec.GlobalVarCell(x)->data, left, t->memSize), 0) << where;
          } else {
            // A comparison writes a boolean, so only the first byte of flag and of result are
            // compared.
            EXPECT_EQ(*exec.GlobalVarCell(flag)->data, result[0]) << where;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace velmora::engine
