// The compiled code listing: each opcode and operand kind in a table, the faults that end a
// procedure's listing, the header lines, and one whole container against a golden file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/common/container_writer.h"
#include "engine/executor/listing.h"
#include "tests/listing/golden.h"
#include "tests/executor/sample_programs.h"

namespace velmora::engine {
namespace {

using O = Opcode;
using testing::StandardTypes;
using testing::TestProgram;

// A jump offset as the u32 the stream holds.
constexpr std::uint32_t Offset(std::int32_t offset) { return static_cast<std::uint32_t>(offset); }

// Lines with LF in place of CR LF; fails the test when a line ends with a bare LF.
std::string WithoutCarriageReturns(const std::string& text) {
  // Each CR that comes right before an LF is dropped, and every other byte is copied, so "a\r\nb"
  // becomes "a\nb". A lone CR, even as the last byte, is kept.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') {
      // This looks at the input rather than `out`, so an LF whose CR was just skipped passes. An
      // LF at index 0 fails, and the `i > 0` test keeps the lookup from reading before the start.
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
    out += text[i];
  }
  return out;
}

// The code lines of the main procedure (procedure 0) of a program with the test types.
std::string ListMain(const std::function<void(CodeBuilder&, const StandardTypes&)>& emit) {
  // Each call builds a fresh program, so no case sees code from another.
  TestProgram p;
  emit(p.main, p.t);
  std::string text;
  // EXPECT rather than ASSERT lets the function go on. A listing that fails leaves `text` empty,
  // which the search below turns into the "(no main procedure)" marker.
  EXPECT_TRUE(MakeListing(p.Build(), text));
  text = WithoutCarriageReturns(text);
  // The main procedure's header as it reads once CR LF has become LF. Everything after it, up to
  // the next procedure's header, is main's code.
  const std::string head = "Proc [0] Export: !MAIN -1\n";
  const std::size_t start = text.find(head);
  if (start == std::string::npos) return "(no main procedure)";
  std::string code = text.substr(start + head.size());
  // When main is the last procedure, find gives npos and substr takes the rest of the text.
  return code.substr(0, code.find("Proc ["));
}

// One table row: the name shown in the trace on failure, the code to emit into main, and the exact
// text expected for it.
struct Case {
  std::string name;
  std::function<void(CodeBuilder&, const StandardTypes&)> emit;
  std::string expected;  // the procedure's code lines, each ended by LF
};

// SCOPED_TRACE tags any failure inside the loop with the case name, so one failing row does not
// hide the others.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ListMain(c.emit), c.expected);
  }
}

TEST(Listing, EveryOpcode) {
  using C = CodeBuilder;
  using T = StandardTypes;
  // The bracketed numbers are byte offsets in the procedure. The opcode takes one byte, a variable
  // operand five and a word four, so PUSH sits at 0, PUSHVAR at 6 and PUSHTYPE at 12. The "// n"
  // after a push or pop is the running count of pushed cells.
  std::vector<Case> cases = {
      {"assign", [](C& c, const T& t) { c.Op(O::OpAssign).Var(GlobalRef(0)).ConstOf<std::int32_t>(t.s32, -7); },
       " [0] ASSIGN GlobalVar[0], [-7]\n"},
      {"push, pushvar, pushtype and pop count the cells pushed",
       [](C& c, const T& t) {
         // The following cases show that offsets grow by 1 + 5 for each variable operand.
         c.Op(O::OpPush).Var(GlobalRef(0));
         c.Op(O::OpPushVar).Var(ParamRef(0));
         c.Op(O::OpPushType).Word(t.s32);
         // The two POPs bring the count from 3 down to 1. In the next case, a POP with nothing
         // pushed wraps 0 - 1 to 4294967295.
         c.Op(O::OpPop).Op(O::OpPop);
       },
       " [0] PUSH GlobalVar[0] // 1\n [6] PUSHVAR Base[-1] // 2\n [12] PUSHTYPE 5(S32) // 3\n"
       " [17] POP // 2\n [18] POP // 1\n"},
      {"a pop before any push", [](C& c, const T&) { c.Op(O::OpPop); }, " [0] POP // 4294967295\n"},
      {"pushtype names the type",
       [](C& c, const T& t) { c.Op(O::OpPushType).Word(t.record).Op(O::OpPushType).Word(t.static3); },
       " [0] PUSHTYPE 22(Record(S32,String,Double)) // 1\n"
       " [5] PUSHTYPE 24(StaticArray[3] of String) // 2\n"},
      {"call", [](C& c, const T&) { c.Op(O::OpCall).Word(3); }, " [0] CALL 3\n"},
      {"a backward jump of 20 bytes",
       [](C& c, const T&) {
         // Four INCs of 6 bytes end at 24. GOTO's offset word ends at 29, and 29 - 20 gives the
         // bracketed target 9. The offset itself prints as unsigned, 4294967276.
         for (int i = 0; i < 4; ++i) c.Op(O::OpInc).Var(GlobalRef(0));
         // The same rule sets the other jumps. COND_GOTO's word ends at 5, so +10 gives 15.
         // FLAGGOTO's +0 gives 5. POP/GOTO's -5 gives 0, and POP2/GOTO at 5 with +3 gives 13.
         c.Op(O::OpGoto).Word(Offset(-20));
       },
       " [0] INC GlobalVar[0]\n [6] INC GlobalVar[0]\n [12] INC GlobalVar[0]\n"
       " [18] INC GlobalVar[0]\n [24] GOTO currpos + 4294967276 [9]\n"},
      // The executor counts a conditional jump from the end of its offset.
      {"cond_goto", [](C& c, const T&) { c.Op(O::OpCondGoto).Word(Offset(10)).Var(GlobalRef(1)); },
       " [0] COND_GOTO currpos + 10 GlobalVar[1] [15]\n"},
      {"cond_not_goto", [](C& c, const T&) { c.Op(O::OpCondNotGoto).Word(Offset(1)).Var(LocalRef(0)); },
       " [0] COND_NOT_GOTO currpos + 1 Base[1] [6]\n"},
      {"ret", [](C& c, const T&) { c.Op(O::OpRet); }, " [0] RET\n"},
      {"setstacktype, a retired opcode", [](C& c, const T&) { c.Byte(10).Word(3).Word(7); },
       " [0] SETSTACKTYPE Base[3] 7\n"},
      {"callvar", [](C& c, const T&) { c.Op(O::OpCallVar).Var(GlobalRef(2)); }, " [0] CALLVAR GlobalVar[2]\n"},
      {"setpointer", [](C& c, const T&) { c.Op(O::OpSetPointer).Var(LocalRef(0)).Var(GlobalRef(0)); },
       " [0] SETPOINTER Base[1]: GlobalVar[0]\n"},
      {"setcopypointer", [](C& c, const T&) { c.Op(O::OpSetCopyPointer).Var(LocalRef(0)).Var(GlobalRef(0)); },
       " [0] SETCOPYPOINTER Base[1]: GlobalVar[0]\n"},
      {"operations in place",
       [](C& c, const T&) {
         c.Op(O::OpBoolNot).Var(GlobalRef(0)).Op(O::OpNeg).Var(GlobalRef(1));
         c.Op(O::OpIntNot).Var(GlobalRef(2)).Op(O::OpDec).Var(GlobalRef(3));
       },
       " [0] BNOT GlobalVar[0]\n [6] MINUS GlobalVar[1]\n [12] INOT GlobalVar[2]\n [18] DEC GlobalVar[3]\n"},
      {"setflag, plain and inverted",
       [](C& c, const T&) {
         // The trailing byte picks the form: 0 lists plainly, 2 lists as NOT. Each SETFLAG takes 1
         // + 5 + 1 = 7 bytes.
         c.Op(O::OpSetFlag).Var(GlobalRef(0)).Byte(0);
         c.Op(O::OpSetFlag).Var(GlobalRef(0)).Byte(2);
       },
       " [0] SETFLAG GlobalVar[0]\n [7] SETFLAG NOT GlobalVar[0]\n"},
      {"flaggoto", [](C& c, const T&) { c.Op(O::OpFlagGoto).Word(Offset(0)); }, " [0] FLAGGOTO currpos + 0 [5]\n"},
      {"exception frames",
       [](C& c, const T&) {
         // Four words after the opcode make 17 bytes. kNoFrameOffset prints as 4294967295.
         c.Op(O::OpPushExcept).Word(kNoFrameOffset).Word(10).Word(kNoFrameOffset).Word(20);
         c.Op(O::OpPopExcept).Byte(2);
       },
       " [0] PUSHEXCEPTION 4294967295 10 4294967295 20\n [17] POPEXCEPTION 2\n"},
      {"pop and jump",
       [](C& c, const T&) { c.Op(O::OpPopGoto).Word(Offset(-5)).Op(O::OpPop2Goto).Word(Offset(3)); },
       " [0] POP/GOTO currpos + 4294967291 [0]\n [5] POP2/GOTO currpos + 3 [13]\n"},
  };
  // A name's position in this array is the operator byte its case emits, so the order must follow
  // the listing's numbering.
  const char* calc[] = {"+", "-", "*", "/", "MOD", "SHL", "SHR", "AND", "OR", "XOR"};
  for (std::uint8_t op = 0; op < 10; ++op) {
    cases.push_back({std::string("calc ") + calc[op],
                     [op](C& c, const T&) { c.Op(O::OpCalc).Byte(op).Var(LocalRef(0)).Var(GlobalRef(1)); },
                     std::string(" [0] CALC Base[1] ") + calc[op] + " GlobalVar[1]\n"});
  }
  // As with calc, a symbol's position is the comparison byte its case emits.
  const char* compare[] = {">=", "<=", ">", "<", "<>", "="};
  for (std::uint8_t op = 0; op < 6; ++op) {
    cases.push_back({std::string("compare ") + compare[op],
                     [op](C& c, const T& t) {
                       // The result goes to the first variable operand. The two that follow are
                       // the compared values.
                       c.Op(O::OpCompare).Byte(op).Var(LocalRef(0)).Var(GlobalRef(0)).ConstOf<std::int32_t>(t.s32, 3);
                     },
                     std::string(" [0] COMPARE into Base[1]: GlobalVar[0] ") + compare[op] + " [3]\n"});
  }
  Check(cases);
}

TEST(Listing, FaultsEndOnlyTheProcedure) {
  using C = CodeBuilder;
  using T = StandardTypes;
  // A fault stops the procedure's listing, and the lines already written stay. Some faults add "
  // Disasm Error" and others add nothing, as the expected texts show.
  Check({
      {"nop is not listed", [](C& c, const T&) { c.Op(O::OpRet).Op(O::OpNop).Op(O::OpRet); },
       " [0] RET\n Disasm Error\n"},
      {"an unassigned opcode", [](C& c, const T&) { c.Byte(27).Op(O::OpRet); }, " Disasm Error\n"},
      {"an operator the listing does not know (as)",
       [](C& c, const T&) { c.Op(O::OpRet).Op(O::OpCalc).Byte(CalcAs).Var(0).Var(1).Op(O::OpRet); },
       " [0] RET\n"},
      {"a comparison the listing does not know (in)",
       [](C& c, const T&) { c.Op(O::OpCompare).Byte(CmpIn).Var(0).Var(1).Var(2); }, ""},
      {"an operand cut short", [](C& c, const T&) { c.Op(O::OpRet).Op(O::OpAssign).Var(0).Byte(0).Byte(1); },
       " [0] RET\n"},
      {"a string constant cut short",
       [](C& c, const T& t) { c.Op(O::OpAssign).Var(0).Byte(OperandConst).Word(t.ansi).Word(10).Bytes("abc"); }, ""},
      {"a constant of a type that does not exist",
       [](C& c, const T&) { c.Op(O::OpAssign).Var(0).ConstOf<std::int32_t>(999, 1); }, ""},
      {"a jump cut short", [](C& c, const T&) { c.Op(O::OpGoto).Byte(0); }, ""},
  });

  // The next procedure is listed after a fault.
  TestProgram p;
  // Main holds only the unassigned opcode, and a second procedure gets a single RET. The check is
  // on the raw text, so the line ends are still CR LF.
  p.main.Byte(27);
  p.Code(p.Script()).Op(O::OpRet);
  std::string text;
  ASSERT_TRUE(MakeListing(p.Build(), text));
  EXPECT_NE(text.find(" Disasm Error\r\nProc [1] Export: P -1\r\n [0] RET\r\n"), std::string::npos);
}

TEST(Listing, EveryOperandKindAndConstant) {
  using T = StandardTypes;
  // One operand to put after "ASSIGN GlobalVar[0],": the code that emits it and the text it must
  // list as.
  struct Operand {
    std::string name;
    std::function<void(CodeBuilder&, const T&)> emit;
    std::string text;
  };
  // These are captured by value, since the lambdas cannot name locals otherwise. NaN and minus
  // infinity both list as "[NaNa]".
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Stack refs list relative to Base: parameter 1 is Base[-2] and local 0 is Base[1]. The
  // kFirstStackRef pair pins the boundary between the stack and global ranges of a ref. Strings
  // double their quotes and write control characters as #n, leaving no empty '' before a leading
  // #9.
  const std::vector<Operand> operands = {
      {"global", [](CodeBuilder& c, const T&) { c.Var(GlobalRef(7)); }, "GlobalVar[7]"},
      {"return address cell", [](CodeBuilder& c, const T&) { c.Var(kStackBaseRef); }, "Base[0]"},
      {"second parameter", [](CodeBuilder& c, const T&) { c.Var(ParamRef(1)); }, "Base[-2]"},
      {"lowest stack ref", [](CodeBuilder& c, const T&) { c.Var(kFirstStackRef); }, "Base[-536870912]"},
      {"highest global", [](CodeBuilder& c, const T&) { c.Var(kFirstStackRef - 1); }, "GlobalVar[1073741823]"},
      {"element by number", [](CodeBuilder& c, const T&) { c.VarIndex(GlobalRef(3), 2); }, "GlobalVar[3].[2]"},
      {"element by variable", [](CodeBuilder& c, const T&) { c.VarIndexVar(LocalRef(0), GlobalRef(4)); },
       "Base[1].GlobalVar[4]"},
      {"unknown kind", [](CodeBuilder& c, const T&) { c.Byte(9); }, ""},
      {"U8", [](CodeBuilder& c, const T& t) { c.ConstOf<std::uint8_t>(t.u8, 255); }, "[255]"},
      {"S8", [](CodeBuilder& c, const T& t) { c.ConstOf<std::int8_t>(t.s8, -5); }, "[-5]"},
      {"U16", [](CodeBuilder& c, const T& t) { c.ConstOf<std::uint16_t>(t.u16, 65535); }, "[65535]"},
      {"S16", [](CodeBuilder& c, const T& t) { c.ConstOf<std::int16_t>(t.s16, -300); }, "[-300]"},
      {"U32", [](CodeBuilder& c, const T& t) { c.ConstOf<std::uint32_t>(t.u32, 4294967295u); }, "[4294967295]"},
      {"S32", [](CodeBuilder& c, const T& t) { c.ConstOf<std::int32_t>(t.s32, -7); }, "[-7]"},
      {"S64", [](CodeBuilder& c, const T& t) { c.ConstOf<std::int64_t>(t.s64, -9000000000); }, "[-9000000000]"},
      {"Single", [](CodeBuilder& c, const T& t) { c.ConstOf<float>(t.single, 0.1f); }, "[0.1]"},
      {"Double", [](CodeBuilder& c, const T& t) { c.ConstOf<double>(t.dbl, 2.5); }, "[2.5]"},
      {"Double, large", [](CodeBuilder& c, const T& t) { c.ConstOf<double>(t.dbl, 1e300); }, "[1e+300]"},
      {"Double, not a number", [nan](CodeBuilder& c, const T& t) { c.ConstOf<double>(t.dbl, nan); }, "[NaNa]"},
      {"Double, infinite", [inf](CodeBuilder& c, const T& t) { c.ConstOf<double>(t.dbl, -inf); }, "[NaNa]"},
      {"Extended", [](CodeBuilder& c, const T& t) { c.ConstExtended(t.ext, 1.25L); }, "[1.25]"},
      {"Char", [](CodeBuilder& c, const T& t) { c.ConstOf<char>(t.chr, 'A'); }, "[#65]"},
      {"WideChar", [](CodeBuilder& c, const T& t) { c.ConstOf<char16_t>(t.wchr, u'\u20AC'); }, "[#8364]"},
      {"String with a quote and a line feed", [](CodeBuilder& c, const T& t) { c.ConstStr(t.ansi, "it's\n"); },
       "['it''s'#10]"},
      {"empty String", [](CodeBuilder& c, const T& t) { c.ConstStr(t.ansi, ""); }, "['']"},
      {"String starting with a tab", [](CodeBuilder& c, const T& t) { c.ConstStr(t.ansi, "\tx"); }, "[#9'x']"},
      {"PChar", [](CodeBuilder& c, const T& t) { c.ConstStr(t.pchar, "a"); }, "['a']"},
      {"WideString", [](CodeBuilder& c, const T& t) { c.ConstWide(t.wide, u"Ab\x1f"); }, "['Ab'#31]"},
      {"UnicodeString, as UTF-8", [](CodeBuilder& c, const T& t) { c.ConstWide(t.unicode, u"\u20AC"); },
       "['\xE2\x82\xAC']"},
      {"ProcPtr", [](CodeBuilder& c, const T& t) { c.ConstOf<std::uint32_t>(t.procptr, 2); }, "[PROC: 2]"},
      {"Set, its bytes", [](CodeBuilder& c, const T& t) { c.Const(t.set16, "\x05" "A"); }, "[#5'A']"},
      {"Currency, not encodable", [](CodeBuilder& c, const T& t) { c.Const(t.currency, ""); }, "[]"},
      {"Variant, not encodable", [](CodeBuilder& c, const T& t) { c.Const(t.variant, ""); }, "[]"},
  };
  // The expected texts are built after the cases, and each needs the size of its own operand.
  std::vector<Case> cases;
  for (const Operand& operand : operands) {
    // The RET after the operand shows that exactly the operand's bytes were read.
    cases.push_back({operand.name,
                     [&operand](CodeBuilder& c, const T& t) {
                       c.Op(O::OpAssign).Var(GlobalRef(0));
                       operand.emit(c, t);
                       c.Op(O::OpRet);
                     },
                     ""});
    // A separate builder measures the operand's bytes. Its types come from a fresh TestProgram,
    // like the one ListMain builds.
    CodeBuilder probe;
    TestProgram p;
    operand.emit(probe, p.t);
    // ASSIGN's opcode and its GlobalVar[0] operand take 6 bytes, so RET sits at 6 plus the operand
    // size. The "global" operand's 5 bytes put RET at [11].
    cases.back().expected = " [0] ASSIGN GlobalVar[0], " + operand.text + "\n [" +
                            std::to_string(6 + probe.Size()) + "] RET\n";
  }
  Check(cases);
}

TEST(Listing, ProcedureHeads) {
  ContainerWriter w;
  // The explicit length holds the 7 bytes "0", space, tab, backslash, 0x80, 0xC8, 0x01. They list
  // as "0 \09\\" then 0x80 itself, then "\C8\01".
  w.AddHostProc("TABBED", std::string("0 \t\\\x80\xC8\x01", 7));
  // PLAIN is added with false and lists with no Decl part. The host procedure with an empty name
  // lists its declaration, then a space and nothing.
  w.AddHostProc("PLAIN", "", false);
  w.AddHostProc("", "class:TLIST|ADD");
  // A script procedure with no name gets no Export part. The named one lists its name and then its
  // declaration.
  w.AddScriptProc(std::string(1, static_cast<char>(Opcode::OpRet)), "");
  w.AddScriptProc(std::string(1, static_cast<char>(Opcode::OpRet)), "SHOW", "0 @10");
  std::string text;
  // A fresh writer has no types or variables, so those sections are bare headers.
  ASSERT_TRUE(MakeListing(w.Finish(), text));
  // Declaration bytes 32 to 128 stand for themselves, a backslash doubled, others in hex.
  EXPECT_EQ(text,
            "[TYPES]\r\n[VARS]\r\n[PROCS]\r\n"
            "Proc [0]: External Decl: 0 \\09\\\\\x80\\C8\\01 TABBED\r\n"
            "Proc [1]: External: PLAIN\r\n"
            "Proc [2]: External Decl: class:TLIST|ADD \r\n"
            "Proc [3]\r\n [0] RET\r\n"
            "Proc [4] Export: SHOW 0 @10\r\n [0] RET\r\n");
}

TEST(Listing, AContainerThatDoesNotLoadLeavesTheTextAlone) {
  TestProgram p;
  std::string container = p.Build();
  container[4] = 24;  // format version out of range
  std::string text = container;
  // A failed listing must not touch the output string, which here still holds the container bytes.
  EXPECT_FALSE(MakeListing(container, text));
  EXPECT_EQ(text, container);
  // An empty container fails too, and the earlier contents of `text` survive.
  EXPECT_FALSE(MakeListing("", text));
  EXPECT_EQ(text, container);
}

// A program shaped like the code generator's output, with every kind of type and
// procedure entry.
std::string SampleContainer() {
  TestProgram p;
  ContainerWriter& w = p.w;
  // A named record of two S32s, which later types and one global use as a member type.
  const std::uint32_t point = w.AddRecordType({p.t.s32, p.t.s32}, "TPOINT");
  w.AddRecordType({point, p.t.ansi, p.t.static3});
  w.AddDynArrayType(point, "TPOINTS");
  w.AddClassType("TStringList", "TSTRINGLIST");
  w.AddInterfaceType(std::string(16, '\x11'), "IUNKNOWN");
  w.AddProcPtrType("0 @6", "TNOTIFY");
  p.Global(p.t.s32, "TOTAL");
  p.Global(point);
  p.Global(p.t.ansi, "NAME");
  // The refs that Global returns go straight into Var, as the loop below does with `i` and `sum`.
  const std::uint32_t i = p.Global(p.t.s32), sum = p.Global(p.t.s32);
  const std::uint32_t writeLn = p.Host("WRITELN", "0 @10\t");
  const std::uint32_t fib = testing::AddFib(p);
  CodeBuilder& c = p.main;
  // try TOTAL := Fib(10) except end;
  c.Op(O::OpPushExcept);
  // `frame` is the first of PUSHEXCEPT's four words, and frame + 16 is the end of the instruction.
  // The first and third words stay kNoFrameOffset, while the second and fourth are patched below.
  const std::size_t frame = c.Pos();
  c.Word(kNoFrameOffset).Word(0).Word(kNoFrameOffset).Word(0);
  c.Op(O::OpPushType).Word(p.t.s32);
  // The pushed S32 cell is Base[1]. It gets 10, and a var cell for GlobalRef(0) is pushed before
  // the call to Fib. Both cells are popped after it.
  c.Op(O::OpAssign).Var(LocalRef(0)).ConstOf<std::int32_t>(p.t.s32, 10);
  c.Op(O::OpPushVar).Var(GlobalRef(0));
  c.Op(O::OpCall).Word(fib);
  c.Op(O::OpPop).Op(O::OpPop);
  c.Op(O::OpPopExcept).Byte(PopExceptTryEnd);
  // The second word gets the distance from the end of PUSHEXCEPT to the code after the try part's
  // POPEXCEPT. The fourth word gets the distance past the except part's POPEXCEPT.
  c.PatchU32(frame + 4, static_cast<std::uint32_t>(c.Pos() - (frame + 16)));
  c.Op(O::OpPopExcept).Byte(PopExceptExceptEnd);
  c.PatchU32(frame + 12, static_cast<std::uint32_t>(c.Pos() - (frame + 16)));
  // for i := 1 to 3 do sum := sum + i;
  c.Op(O::OpAssign).Var(i).ConstOf<std::int32_t>(p.t.s32, 1);
  // The boolean cell becomes Base[1] and holds the loop test. The POP after the loop removes it.
  c.Op(O::OpPushType).Word(p.t.boolean);
  const std::size_t top = c.Pos();
  c.Op(O::OpCompare).Byte(CmpLessEqual).Var(LocalRef(0)).Var(i).ConstOf<std::int32_t>(p.t.s32, 3);
  c.Op(O::OpCondNotGoto);
  // JumpHere leaves COND_NOT_GOTO's offset open and returns its place. Land fills it in once the
  // POP after the loop is reached, and JumpTo(top) sends GOTO back to the COMPARE.
  const std::size_t exit = c.JumpHere();
  c.Var(LocalRef(0));
  c.Op(O::OpCalc).Byte(CalcAdd).Var(sum).Var(i);
  c.Op(O::OpInc).Var(i);
  c.Op(O::OpGoto).JumpTo(top);
  c.Land(exit);
  c.Op(O::OpPop);
  // WriteLn('Total: ''done''' + #13#10);
  c.Op(O::OpPush).ConstStr(p.t.ansi, "Total: 'done'\r\n");
  c.Op(O::OpCall).Word(writeLn);
  c.Op(O::OpPop);
  c.Op(O::OpRet);
  return p.Build();
}

TEST(Listing, WholeContainerMatchesTheGoldenFile) {
  std::string text;
  ASSERT_TRUE(MakeListing(SampleContainer(), text));
  // The CR LF lines become LF before the comparison, and any bare LF fails the test. With
  // VELMORA_UPDATE_GOLDEN=1, this text is written as the new golden file instead.
  testing::ExpectGolden("sample", WithoutCarriageReturns(text));
}

}  // namespace
}  // namespace velmora::engine
