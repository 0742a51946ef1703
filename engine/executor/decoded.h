// The run loop's form of a procedure: its instruction stream decoded once at load.
//
// Every instruction becomes one Instr with its operands resolved to direct references
// (global cells, stack slots relative to the base, prebuilt constant cells) and its jumps
// to Instr pointers. Decoding starts at position 0 and at every jump and frame target,
// so even a stream whose jumps land inside other instructions decodes exactly as it
// would run. Whatever the original stream leaves to run time (stack ranges, pointer
// following, index ranges) stays a run-time check; what is wrong on its face (unknown
// opcode, truncated operand, bad constant type) becomes an instruction that raises that
// error when, and only when, it is reached.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/executor/stack.h"

namespace velmora::engine {

// Internal operations: one per opcode, pseudo operations of the decoder, and fast forms.
#define VELMORA_INTERNAL_OPS(X)                                                          \
  X(Assign) X(Calc) X(Push) X(PushVar) X(Pop) X(Call) X(Goto) X(CondGoto) X(CondNotGoto) \
  X(Ret) X(PushType) X(Compare) X(CallVar) X(SetPointer) X(BoolNot) X(Neg) X(SetFlag)    \
  X(FlagGoto) X(PushExcept) X(PopExcept) X(IntNot) X(SetCopyPointer) X(Inc) X(Dec)       \
  X(PopGoto) X(Pop2Goto) X(Nop)                                                          \
  /* decoder: fall through into an instruction decoded elsewhere (no hook) */            \
  X(Link)                                                                                \
  /* decoder: the position is outside the code */                                       \
  X(OutOfRange)                                                                          \
  /* decoder: resolve the operands decoded so far, then raise arg[0] */                  \
  X(Fail)                                                                                \
  /* fast forms, each guarded by the operand types it expects */                         \
  X(CalcFast) X(CompareFast) X(AssignFast) X(CondGotoU8) X(CondNotGotoU8)             \
  X(IncInt32) X(DecInt32) X(PushTypeSmall) X(CallScript) X(SetFlagU8) X(PushVarFast)                   \
  /* fused: OpCompare into a flag cell and the conditional jump on it that follows */  \
  X(CompareJumpFast)                                                                    \
  /* calls of the built-ins "STRGET", "INC" and "DEC" */                                 \
  X(CallStrGet) X(CallIncDec)

enum InternalOp : std::uint16_t {
#define VELMORA_INTERNAL_ENUM(name) I##name,
  VELMORA_INTERNAL_OPS(VELMORA_INTERNAL_ENUM)
#undef VELMORA_INTERNAL_ENUM
  kInternalOpCount
};

// A var ref: a global cell, or a stack slot at (base + offset) mod 2^32, in one word
// (cells are 8-byte aligned, so the low bit marks a slot) to keep instructions small.
struct VarRef {
  std::uintptr_t bits;
  static VarRef Global(Cell* cell) { return {reinterpret_cast<std::uintptr_t>(cell)}; }
  static VarRef Slot(std::uint32_t offset) {
    return {(static_cast<std::uintptr_t>(offset) << 1) | 1u};
  }
  Cell* global() const { return bits & 1u ? nullptr : reinterpret_cast<Cell*>(bits); }
  std::uint32_t offset() const { return static_cast<std::uint32_t>(bits >> 1); }
};

struct Operand {
  std::uint8_t kind;     // OperandVar .. OperandVarIndexVar
  std::uint32_t index;   // OperandVarIndexConst
  VarRef var;
  VarRef indexVar;       // OperandVarIndexVar
  Cell* constant;        // OperandConst: prebuilt, read-only cell
};

struct Instr {
  std::uint16_t op;        // InternalOp
  std::uint8_t sub;        // operator, flag byte or kind byte
  std::uint8_t operands;   // operands decoded (IFail: those to resolve first)
  std::uint32_t pos;       // position of the opcode byte
  std::uint32_t end;       // position after the operands
  const Instr* jump;       // jump target
  std::uint32_t arg[4];    // procedure or type index, frame positions, error code
  Operand a, b, c;
};

struct DecodedCode {
  std::vector<Instr> instrs;
  std::vector<std::int32_t> entry;  // code position -> index in instrs, -1 if none
  std::vector<Cell*> constants;     // owned; freed with their values

  ~DecodedCode();
  const Instr* At(std::uint32_t position) const {
    return position < entry.size() && entry[position] >= 0 ? &instrs[entry[position]] : nullptr;
  }
};

class TPSExec;
struct TPSInternalProcRec;
// Decodes a procedure's code for the executor's current tables.
std::unique_ptr<DecodedCode> DecodeProcedure(TPSExec& exec, const TPSInternalProcRec& proc);

}  // namespace velmora::engine
