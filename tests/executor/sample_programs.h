// Small programs assembled by hand, shaped like the code generator's output; shared by
// the tests and the benchmarks.
#pragma once

#include "tests/executor/test_program.h"

namespace velmora::engine::testing {

// Adds function Fib(n: Integer): Integer (recursive) and returns its procedure index.
inline std::uint32_t AddFib(TestProgram& p) {
  using O = Opcode;
  const std::uint32_t fib = p.Script("6 @6");
  CodeBuilder& c = p.Code(fib);
  const std::uint32_t result = ParamRef(0), n = ParamRef(1);
  c.Op(O::OpPushType).Word(p.t.boolean);                                  // local 0
  c.Op(O::OpCompare).Byte(CmpLess).Var(LocalRef(0)).Var(n).ConstOf<std::int32_t>(p.t.s32, 2);
  c.Op(O::OpCondNotGoto);
  const std::size_t toElse = c.JumpHere();
  c.Var(LocalRef(0));
  c.Op(O::OpAssign).Var(result).Var(n);
  c.Op(O::OpRet);
  c.Land(toElse);
  c.Op(O::OpPushType).Word(p.t.s32);                                      // local 1: Fib(n-1)
  c.Op(O::OpPushType).Word(p.t.s32);                                      // local 2: argument
  c.Op(O::OpAssign).Var(LocalRef(2)).Var(n);
  c.Op(O::OpCalc).Byte(CalcSub).Var(LocalRef(2)).ConstOf<std::int32_t>(p.t.s32, 1);
  c.Op(O::OpPushVar).Var(LocalRef(1));
  c.Op(O::OpCall).Word(fib);
  c.Op(O::OpPop).Op(O::OpPop);
  c.Op(O::OpPushType).Word(p.t.s32);                                      // local 2: Fib(n-2)
  c.Op(O::OpPushType).Word(p.t.s32);                                      // local 3: argument
  c.Op(O::OpAssign).Var(LocalRef(3)).Var(n);
  c.Op(O::OpCalc).Byte(CalcSub).Var(LocalRef(3)).ConstOf<std::int32_t>(p.t.s32, 2);
  c.Op(O::OpPushVar).Var(LocalRef(2));
  c.Op(O::OpCall).Word(fib);
  c.Op(O::OpPop).Op(O::OpPop);
  c.Op(O::OpAssign).Var(result).Var(LocalRef(1));
  c.Op(O::OpCalc).Byte(CalcAdd).Var(result).Var(LocalRef(2));
  c.Op(O::OpRet);
  return fib;
}

// Main: global := Fib(n).
inline void MainCallsFib(TestProgram& p, std::uint32_t fib, std::uint32_t global, std::int32_t n) {
  using O = Opcode;
  p.main.Op(O::OpPushType).Word(p.t.s32);
  p.main.Op(O::OpAssign).Var(LocalRef(0)).ConstOf<std::int32_t>(p.t.s32, n);
  p.main.Op(O::OpPushVar).Var(global);
  p.main.Op(O::OpCall).Word(fib);
  p.main.Op(O::OpPop).Op(O::OpPop);
  p.main.Op(O::OpRet);
}

// Main: for i := 1 to n do begin s := s + i; if s mod 7 = 0 then hits := hits + 1 end,
// as the code generator lays out a for loop (compare, conditional jump, body, OpInc).
inline void MainCountLoop(TestProgram& p, std::uint32_t i, std::uint32_t s, std::uint32_t hits,
                          std::int32_t n) {
  using O = Opcode;
  CodeBuilder& c = p.main;
  c.Op(O::OpAssign).Var(i).ConstOf<std::int32_t>(p.t.s32, 1);
  c.Op(O::OpPushType).Word(p.t.boolean);  // loop test, local 0
  const std::size_t top = c.Pos();
  c.Op(O::OpCompare).Byte(CmpLessEqual).Var(LocalRef(0)).Var(i).ConstOf<std::int32_t>(p.t.s32, n);
  c.Op(O::OpCondNotGoto);
  const std::size_t exit = c.JumpHere();
  c.Var(LocalRef(0));
  c.Op(O::OpCalc).Byte(CalcAdd).Var(s).Var(i);
  c.Op(O::OpPushType).Word(p.t.s32);      // local 1: s mod 7
  c.Op(O::OpAssign).Var(LocalRef(1)).Var(s);
  c.Op(O::OpCalc).Byte(CalcMod).Var(LocalRef(1)).ConstOf<std::int32_t>(p.t.s32, 7);
  c.Op(O::OpPushType).Word(p.t.boolean);  // local 2: condition
  c.Op(O::OpCompare).Byte(CmpEqual).Var(LocalRef(2)).Var(LocalRef(1)).ConstOf<std::int32_t>(p.t.s32, 0);
  c.Op(O::OpSetFlag).Var(LocalRef(2)).Byte(1);
  c.Op(O::OpPop).Op(O::OpPop);
  c.Op(O::OpFlagGoto);
  const std::size_t skip = c.JumpHere();
  c.Op(O::OpCalc).Byte(CalcAdd).Var(hits).ConstOf<std::int32_t>(p.t.s32, 1);
  c.Land(skip);
  c.Op(O::OpInc).Var(i);
  c.Op(O::OpGoto).JumpTo(top);
  c.Land(exit);
  c.Op(O::OpPop);
  c.Op(O::OpRet);
}

// Main: for i := 1 to n do text := text + 'ab' + IntToStr-free piece; the body appends.
inline void MainConcatLoop(TestProgram& p, std::uint32_t i, std::uint32_t text, std::int32_t n) {
  using O = Opcode;
  CodeBuilder& c = p.main;
  c.Op(O::OpAssign).Var(i).ConstOf<std::int32_t>(p.t.s32, 1);
  c.Op(O::OpPushType).Word(p.t.boolean);
  const std::size_t top = c.Pos();
  c.Op(O::OpCompare).Byte(CmpLessEqual).Var(LocalRef(0)).Var(i).ConstOf<std::int32_t>(p.t.s32, n);
  c.Op(O::OpCondNotGoto);
  const std::size_t exit = c.JumpHere();
  c.Var(LocalRef(0));
  c.Op(O::OpCalc).Byte(CalcAdd).Var(text).ConstStr(p.t.ansi, "ab");
  c.Op(O::OpInc).Var(i);
  c.Op(O::OpGoto).JumpTo(top);
  c.Land(exit);
  c.Op(O::OpPop);
  c.Op(O::OpRet);
}

}  // namespace velmora::engine::testing
