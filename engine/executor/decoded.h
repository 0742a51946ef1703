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

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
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
  /* decoder: the position is outside a long body's window of decoded code (no hook) */  \
  X(Window)                                                                              \
  /* decoder: resolve the operands decoded so far, then raise arg[0] */                  \
  X(Fail)                                                                                \
  /* a backward jump (baseOp) of a procedure not fused yet: counts toward fusing it */   \
  X(HotJump)                                                                             \
  /* the RET of a plain form run once so far: its form is dropped when no call is left */ \
  X(PlainRet)                                                                            \
  /* fast forms, each guarded by the operand types it expects */                         \
  X(CalcFast) X(CompareFast) X(AssignFast) X(CondGotoU8) X(CondNotGotoU8)             \
  X(IncInt32) X(DecInt32) X(PushTypeSmall) X(CallScript) X(SetFlagU8) X(PushVarFast)                   \
  /* fused: OpCompare into a flag cell and the conditional jump on it that follows */  \
  X(CompareJumpFast)                                                                    \
  /* calls of the built-ins "STRGET", "INC" and "DEC" */                                 \
  X(CallStrGet) X(CallIncDec)                                                           \
  /* runs of instructions done as one (fusion.cpp); each falls back to its base op */    \
  FUSED_OPS(X)

// Fused forms, set up by OptimizeProcedure (fusion.cpp). Each covers `span` instructions
// from its own, checks everything the covered instructions would check before it changes
// anything, and otherwise runs its base op (the first covered instruction) instead.
#define FUSED_OPS(X)                                                                     \
  X(XPushTypes)   /* PUSHTYPE run */                                                     \
  X(XPops)        /* POP run */                                                          \
  X(XAssign)      /* typed ASSIGN, then POPs */                                          \
  X(XCalc)        /* typed CALC, then POPs */                                            \
  X(XPushCalc)    /* PUSHTYPEs, ASSIGN to the top, CALCs on it */                        \
  X(XCmpBranch)   /* PUSHTYPE flag, COMPARE into it, SETFLAG, POP, FLAGGOTO */          \
  X(XCmpJump)     /* COMPARE into a flag cell, COND(_NOT)_GOTO on it */                  \
  X(XBoolBranch)  /* PUSHTYPE flag, ASSIGN a Boolean to it, BNOT, SETFLAG, POP, FLAGGOTO */ \
  X(XIncDec)      /* INC/DEC of an integer */                                            \
  X(XStepJump)    /* INC/DEC or CALC, GOTO to a compare-and-jump: a loop's back edge */  \
  X(XPushPtr)     /* PUSHTYPE pointer, SETPOINTER to it */                               \
  X(XPushVarCall) /* PUSHVAR, CALL of a script procedure */                              \
  X(XGotoRet)     /* GOTO to RET */                                                      \
  X(XArgCall)     /* [POPs] PUSHTYPEs, ASSIGN, CALCs, PUSHVAR, CALL: a call's arguments */ \
  X(XChainRet)    /* [POPs] ASSIGN/CALCs on one variable [POPs] RET (or GOTO to RET) */   \
  X(XStrGet)      /* c := s[i] through the built-in STRGET, its pushes and pops */        \
  X(XCmp2Branch)  /* two compares into flags, AND/OR of them, SETFLAG, POPs, FLAGGOTO */  \
  /* the same for 32-bit integers (and XCalcD for Double), no pushes or pops */          \
  X(XChainI32) X(XChainD) X(XCmpBranchI32) X(XCmpJumpI32) X(XStepJumpI32) X(XPushCalcI32)  \
  /* any of these whose operands are fixed or plain slots: a handler made for its shape */ \
  X(XFn)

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
  // Never both: one word per operand less in every decoded instruction.
  union {
    VarRef indexVar;     // OperandVarIndexVar
    Cell* constant;      // OperandConst: prebuilt, read-only cell
  };
};

// An operand of a fused form, resolved as far as loading allows: a fixed address (global
// or constant) or a stack slot, then up to three index steps (field, element), pointers
// followed on the way. The value found must be of `code`, else the fused form gives way.
struct FastOperand {
  static constexpr int kMaxSteps = 3;
  // Fields ordered by size: every decoded fused form holds six operands of three steps.
  struct Step {
    const std::uint8_t* indexData;  // fixed index variable
    // Typed paths: the element type a dynamic array must hold, the container this step
    // indexes (its code), and the element size, field offset or element count.
    const TPSTypeRec* element;
    std::uint32_t index;     // constant index, or the index variable's slot
    std::uint32_t size;      // element size (arrays) or field offset (records)
    std::uint32_t count;     // static arrays: element count
    bool byVar;              // index read from a variable, else `index` itself
    bool fixedIndex;         // index variable at a fixed address (else a slot)
    BaseType indexCode;      // the index variable's base type
    BaseType container;
  };
  // How the handler finds it: the fixed address itself, the slot's cell (its value, or
  // what its pointer refers to), or the whole path.
  enum Mode : std::uint8_t { kFixed, kSlot, kPath };
  std::uint8_t mode = kPath;
  bool fixed = false;        // root at `data` (type `type`), else the slot `slot`
  bool viaPointer = false;   // kSlot: the pass expects a pointer cell there
  BaseType code{};           // base type of the value the handler works on
  std::uint8_t steps = 0;
  // Typed paths: every container's type was known at load; the root must be of rootType
  // (a slot's cell, or what its pointer cell refers to).
  bool typed = false;
  bool constant = false;     // a constant's prebuilt cell: its value never changes
  std::uint32_t slot = 0;    // offset from the stack base, mod 2^32
  std::uint8_t* data = nullptr;
  const TPSTypeRec* type = nullptr;
  Step step[kMaxSteps]{};
  const TPSTypeRec* rootType = nullptr;
  const TPSTypeRec* valueType = nullptr;  // the type of the value found (pointers not followed)
  // Typed paths that are one element of a dynamic array by an index variable, then only
  // record fields: the fields' offsets summed, so the element is found straight through.
  bool element = false;
  std::uint32_t tail = 0;
};

struct Instr;
class TPSExec;
struct TPSInternalProcRec;

// A call-threaded fused form (fastforms.cpp): the next instruction, or nullptr to run the
// instruction's base op instead.
struct FastCtx;
using FastFn = const Instr* (*)(FastCtx& ctx, const Instr* ip, std::uint32_t base);

// What a fused form needs beyond its first instruction.
struct FastArgs {
  FastOperand d, l, r;                 // destination, left and right operands (by form)
  std::uint8_t op = 0;                 // calc or compare operator (0xFE assign, 0xFF negate)
  std::uint8_t invert = 0;             // branches: jump when the test is false
  std::uint8_t pushes = 0;             // cells pushed first (pushType)
  std::uint8_t pops = 0;               // cells popped last
  // The base types the popped cells are expected to have, top first, when all of them own
  // nothing (scalars and pointer cells); 0xFF: the pops go the general way.
  std::uint8_t popCodes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::uint8_t prePops = 0;            // cells popped first (XArgCall, XChainRet)
  std::uint8_t prePopCodes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::uint8_t steps = 0;              // CALCs after the ASSIGN (XPushCalc), chain steps
  std::uint8_t vptr = 0;               // XPushCalc: a pointer pushed and set for the ASSIGN
  std::uint32_t topSlot = 0;           // slot of the cell the form pushes last
  std::uint32_t stepBy = 1;            // XStepJump: the step of INC/DEC
  TPSTypeRec* pushType[4]{};
  struct CalcStep {
    std::uint8_t op;
    FastOperand src;
  } step[3]{};
  const Instr* target = nullptr;       // branch target
  const Instr* next = nullptr;         // where the run goes on otherwise
  const Instr* loop = nullptr;         // XStepJump: the compare-and-jump
  TPSInternalProcRec* callee = nullptr;
  FastFn fn = nullptr;                 // XFn: the handler chosen for this shape
  // Signed div/mod by a constant: the divisor, the multiplier and shift that divide by it
  // (last, so that the fields every form reads keep their places).
  std::int64_t divMagic = 0;
  std::uint32_t divisor = 0;
  std::uint8_t divShift = 0;
  bool divNegative = false;
  // XChainRet: the type pass saw no cell left above the return address at the RET, so the
  // form's handler need not drop any (it still checks, and leaves others to the RET).
  bool bareReturn = false;
};

struct Instr {
  std::uint16_t op;        // InternalOp
  std::uint8_t sub;        // operator, flag byte or kind byte
  std::uint8_t operands;   // operands decoded (IFail: those to resolve first)
  std::uint32_t pos;       // position of the opcode byte
  std::uint32_t end;       // position after the operands
  std::uint16_t baseOp;    // the op alone: what hooked runs and fallbacks of fused forms run
  std::uint8_t span;       // instructions a fused form covers (1 otherwise)
  // The fused forms' fields next to op: the run loop of call-threaded forms reads op, fn
  // and fx of each, from one cache line.
  const FastArgs* fx;      // fused forms
  FastFn fn;               // XFn: fx->fn, kept here for the run loop
  const Instr* jump;       // jump target
  std::uint32_t arg[4];    // procedure or type index, frame positions, error code
  Operand a, b, c;
};

// The fused forms' arguments of one procedure. While the optimizer works they grow in
// blocks that never move (instructions point into them), and a form it gives up on is
// taken back at once; Compact then moves the forms in use of a procedure with few into
// one block of their exact size and keeps the growth blocks for the next procedure, so
// decoding many procedures neither allocates per form nor keeps room it does not use. A
// procedure with many keeps its growth blocks.
class FastArgsStore {
 public:
  FastArgsStore() = default;
  FastArgsStore(const FastArgsStore&) = delete;
  FastArgsStore& operator=(const FastArgsStore&) = delete;
  ~FastArgsStore();
  FastArgs& Add() {
    if (blocks_.empty() || used_ == blocks_[current_].capacity) NextBlock();
    ++size_;
    return *new (blocks_[current_].data + used_++) FastArgs{};
  }
  void pop_back() {
    --size_;
    if (--used_ == 0 && current_ > 0) {
      --current_;
      used_ = blocks_[current_].capacity;
    }
  }
  std::size_t size() const { return size_; }
  void Compact(std::vector<Instr>& instrs);

  struct Block {
    FastArgs* data;
    std::size_t capacity;
  };

 private:
  static_assert(std::is_trivially_copyable_v<FastArgs>);
  // The growth blocks' sizes: the first holds 16 forms, each next one twice as many as the
  // one before, up to 256.
  static constexpr std::size_t kFirstBlock = 16, kLargestBlock = 256;
  // Most forms Compact copies: those the first two growth blocks hold.
  static constexpr std::size_t kCopiedAtMost = kFirstBlock * 3;
  void NextBlock();
  std::vector<Block> blocks_;
  std::size_t current_ = 0, used_ = 0, size_ = 0;
  FastArgs* compact_ = nullptr;
};

// A procedure's prebuilt constant cells, freed with their values. Cells never move
// (instructions point at them); a procedure without constants allocates nothing, and the
// blocks grow with the count so that a few constants take little room.
class ConstantStore {
 public:
  ConstantStore() = default;
  ConstantStore(const ConstantStore&) = delete;
  ConstantStore& operator=(const ConstantStore&) = delete;
  ~ConstantStore();
  Cell& Add() {
    if (!last_ || last_->used == last_->capacity) NextBlock();
    return *new (last_->cells() + last_->used++) Cell{};
  }
  // The first block's size, from what the code suggests (before any Add).
  void ExpectAbout(std::uint32_t count) { first_ = std::clamp<std::uint32_t>(count, 4, 64); }
  // Frees every constant (none may be in use).
  void Clear();

 private:
  struct Block {
    Block* previous;
    std::uint32_t capacity, used;
    Cell* cells() { return reinterpret_cast<Cell*>(this + 1); }
  };
  static_assert(sizeof(Block) % alignof(Cell) == 0);
  void NextBlock();
  Block* last_ = nullptr;
  std::uint32_t first_ = 4;
};

struct DecodedCode {
  std::vector<Instr> instrs;
  ConstantStore constants;
  FastArgsStore fused;
  // Plain tier: entries and backward jumps left before the fused forms are made; both 0
  // once they are.
  std::uint32_t entriesLeft = 0;
  std::uint32_t backJumpsLeft = 0;
  bool Plain() const { return entriesLeft != 0; }
  // A first plain form is dropped once its calls have all returned (IPlainRet): code run
  // once, like most of a long script, does not keep its form for the rest of the run.
  bool dropAfterRun = false;
  std::uint32_t active = 0;  // calls in progress, never fewer than there are
  // A long main body runs once from a window of its code: [windowFrom, windowTo) decoded,
  // the rest reached through IWindow, which decodes the window there in place of this one.
  // Its memory stays that of a window, not of the whole body.
  bool windowed = false;
  std::uint32_t windowFrom = 0, windowTo = 0;
  // Positions known to start instructions on the sweep from position 0, in order: where a
  // later window's sweep may start.
  std::vector<std::uint32_t> windowStarts;
  // A window left while something may still point into it (the body entered again).
  std::unique_ptr<DecodedCode> retired;

  // The instruction starting at the position, or nullptr.
  const Instr* At(std::uint32_t position) const;

 private:
  // (position, index) of every instruction, in order: made on the first At, which only
  // exception frames and fusion ask for.
  mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> starts_;
};

// Decodes a procedure's code for the executor's current tables, fused forms and all.
std::unique_ptr<DecodedCode> DecodeProcedure(TPSExec& exec, const TPSInternalProcRec& proc);
// The plain form only: backward jumps count toward fusing (IHotJump); with dropAfterRun,
// its RETs are IPlainRet.
std::unique_ptr<DecodedCode> DecodePlain(TPSExec& exec, const TPSInternalProcRec& proc,
                                         bool dropAfterRun = false);
// The instruction at the position in the procedure's current form, or its last one (which
// raises ErOutOfRange) when none starts there; a windowed form moves its window there, or
// gives way to the whole form.
const Instr* InstrAt(TPSExec& exec, TPSInternalProcRec& proc, std::uint32_t position);
// Gives a plain form its fused forms in place: instructions keep their addresses, so
// frames and return addresses into the procedure stay valid while it runs.
void FuseDecoded(TPSExec& exec, const TPSInternalProcRec& proc, DecodedCode& code);

// A backward jump in a plain form: fuses the procedure when its loops turn hot. Returns
// the jump in the form that runs on (a windowed form gives way to the whole one).
const Instr* CountBackJump(TPSExec& exec, TPSInternalProcRec& proc, const Instr* jump);
// A call of a procedure decoded with dropAfterRun has returned to a script caller: the
// last one drops its plain form.
void LeavePlain(TPSInternalProcRec& proc);
// Picks fused forms for the runs of instructions that allow them (fusion.cpp).
void OptimizeProcedure(TPSExec& exec, const TPSInternalProcRec& proc, DecodedCode& code);

}  // namespace velmora::engine
