// The compiler's back end: parses program and unit structure, procedure bodies,
// statements and expressions, and writes each procedure's bytecode in one pass.
//
// Expressions are parsed into trees (values.h) and emitted when their consumer is known;
// forward jumps are 4-byte placeholders patched in place once the target is reached.
// Routines return CompileStatus; the first failure travels up unchanged and becomes the
// compilation's one error message.
//
// Stack discipline: every cell a procedure pushes is counted in `height` (locals first,
// then temporaries). A temporary's local index is the height at which it was pushed, so
// its operand is 0x60000001 + index. Every construct leaves the height as it found it.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/common/container_writer.h"
#include "engine/common/debug_records.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/resolve.h"
#include "engine/compiler/values.h"

namespace velmora::engine::compiler {

// An operand's encoding, made before the instruction that takes it is written. Nearly all
// are a few bytes (a variable reference, a number) and stay on the stack; long text
// constants move to the heap.
class OperandBytes {
 public:
  std::string_view View() const noexcept {
    return heap_ ? std::string_view(*heap_) : std::string_view(inline_, size_);
  }
  void Clear() noexcept {
    size_ = 0;
    heap_.reset();
  }
  // Fixed-size values: one store while the bytes fit inline.
  template <typename T>
  void Put(T value) {
    if (!heap_ && size_ + sizeof(T) <= kInline) {
      std::memcpy(inline_ + size_, &value, sizeof(T));
      size_ = static_cast<std::uint8_t>(size_ + sizeof(T));
      return;
    }
    Append(&value, sizeof(T));
  }
  // Replaces the bytes with a kind byte and one or two words, the forms of variable
  // operands, in plain stores.
  void SetReference(std::uint8_t kind, std::uint32_t ref) noexcept {
    heap_.reset();
    inline_[0] = static_cast<char>(kind);
    std::memcpy(inline_ + 1, &ref, sizeof ref);
    size_ = 1 + sizeof ref;
  }
  void SetReference(std::uint8_t kind, std::uint32_t ref, std::uint32_t index) noexcept {
    SetReference(kind, ref);
    std::memcpy(inline_ + size_, &index, sizeof index);
    size_ = static_cast<std::uint8_t>(size_ + sizeof index);
  }
  void Append(const void* bytes, std::size_t count);
  void Append(std::string_view text) { Append(text.data(), text.size()); }
  void Byte(std::uint8_t value) { Put(value); }
  void Word(std::uint32_t value) { Put(value); }

  static constexpr std::size_t kInline = 23;
  bool IsInline() const noexcept { return !heap_; }
  // Copies an inline operand to `at` as one fixed-size move of the whole inline buffer
  // (`at` has room for kInline bytes) and returns the end of its bytes.
  char* CopyInline(char* at) const noexcept {
    std::memcpy(at, inline_, kInline);
    return at + size_;
  }

 private:
  char inline_[kInline];
  std::uint8_t size_ = 0;
  std::unique_ptr<std::string> heap_;  // set once the bytes outgrow inline_
};

#define VELMORA_TRY(expression)                  \
  do {                                           \
    CompileStatus velmora_status = (expression); \
    if (!velmora_status) return velmora_status;  \
  } while (false)

inline CompileStatus Fail(ErrorCode code, std::string param = {}) {
  return CompileStatus::Error(code, std::move(param));
}
inline CompileStatus FailAt(ErrorCode code, const SourcePos& where, std::string param = {}) {
  return CompileStatus::Error(code, std::move(param)).At(where.position, where.row, where.col);
}

// A failure whose message was already made (or that has none, like a refused unit).
inline constexpr ErrorCode kAlreadyReported = static_cast<ErrorCode>(255);
// Construct id of a label not placed yet.
inline constexpr std::uint32_t kLabelUnplaced = 0xFFFFFFFF;

// Special forms of calls, kept in the call node's op.
enum CallForm : std::uint8_t {
  kCallPlain = 0,
  kCallInc = 1,       // Inc(x [, n]): written in place
  kCallDec = 2,       // Dec(x [, n])
  kCallOwnTypes = 3,  // every value argument keeps its own type (!ASSIGNED)
};

// Recursion bounds of the parser and of code emission. A script nested deeper than these
// gets an error message instead of exhausting the machine's stack: at the limits a
// sanitizer build, whose frames are several times larger, stays within 4 MB of stack.
inline constexpr int kMaxNesting = 1000;               // nested statements, parentheses, arguments
inline constexpr std::uint32_t kMaxValueDepth = 1000;  // operators chained in one expression
inline constexpr std::string_view kTextTooDeep = "Nesting too deep";

// Counts one level of parser recursion (statements, factors) for as long as it lives.
class NestingLevel {
 public:
  explicit NestingLevel(int& depth) : depth_(depth) { ++depth_; }
  ~NestingLevel() { --depth_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
  bool TooDeep() const { return depth_ > kMaxNesting; }

 private:
  int& depth_;
};

class CodeGenerator {
 public:
  explicit CodeGenerator(TPSPascalCompiler& compiler);
  ~CodeGenerator();
  CodeGenerator(const CodeGenerator&) = delete;
  CodeGenerator& operator=(const CodeGenerator&) = delete;

  // Steps 3 to 8 of a compilation: the top-level loop, label, forward and export checks,
  // the unused-variable hints and the output. The caller has run BeginCompilation.
  bool CompileScript();
  // Compiles a unit's text in place (a uses clause naming a unit the host supplies).
  bool CompileUnitText(const std::string& text);
  // The constant-expression reader the symbol layer uses (type bounds, const sections).
  CompileStatus ReadConstantExpression(TPSPascalParser& lexer, ConstValue& out);

 private:
  // Where a break or continue can go: a loop, or a try statement inside a loop whose
  // blocks the jump must leave through the exception frame first.
  struct ExitLayer {
    bool is_loop = true;
    std::uint32_t height = 0;  // loop: height at the targets; try: height inside the block
    std::vector<std::size_t> breaks;     // loop: placeholders landing after the loop
    std::vector<std::size_t> continues;  // loop: placeholders landing on the next round
    std::uint32_t flag = 0;              // try: local index of the pending-exit flag
    std::vector<std::size_t> to_block_end;  // try: jumps to the current block's end
    bool used_break = false;
    bool used_continue = false;
  };

  // The procedure being compiled.
  struct ProcedureState {
    TPSInternalProcedure* proc = nullptr;  // the main block is procedure 0
    std::uint32_t number = 0;
    CodeBuilder code;
    bool in_procedure_code = false;  // `code` continues the procedures' buffer (the main block)
    std::uint32_t height = 0;
    ResolveContext context;
    std::vector<ExitLayer> exits;
    // Gotos may not cross loops, cases, withs and try parts: each such construct gets an
    // id, labels and gotos remember the innermost one they stand in.
    std::uint32_t construct = 0;
    std::uint32_t next_construct = 1;
    std::vector<std::uint32_t> label_construct;  // by label index
    std::vector<std::uint32_t> goto_construct;   // by pending goto index
  };

  enum class BlockKind { kMainBody, kProcBody, kBeginEnd, kSingle, kThen, kRepeat, kTry, kHandler, kCaseElse };

  // ---- top level and declarations (codegen_decl.cpp)
  CompileStatus TopLevel(bool unit_text);
  CompileStatus UsesClause();
  CompileStatus LabelSection(TPSInternalProcedure& proc);
  CompileStatus ProcedureDeclaration(bool interface_part);
  CompileStatus ProcedureBody(TPSInternalProcedure& proc);
  CompileStatus MainBlock();
  CompileStatus ResolveLabels();
  void UnusedLocalHints(const TPSInternalProcedure& proc);
  bool ExportCheck();
  void UnusedGlobalHints();
  bool CallUses(const std::string& unit);
  int ProcedureNumber(const TPSInternalProcedure& proc) const;
  // Makes the message of a failed status (none after a lexical error, which has its own).
  void Report(const CompileStatus& status);
  void EnsureBuiltinTypes();

  // ---- statements (codegen_stmt.cpp)
  CompileStatus Block(BlockKind kind);
  CompileStatus Statement();
  CompileStatus IdentifierStatement();
  CompileStatus AssignmentTo(ValuePtr target, SourcePos where);
  CompileStatus IfStatement();
  CompileStatus WhileStatement();
  CompileStatus RepeatStatement();
  CompileStatus ForStatement();
  CompileStatus CaseStatement();
  CompileStatus WithStatement();
  CompileStatus TryStatement();
  CompileStatus GotoStatement();
  CompileStatus BreakOrContinue(bool is_break);
  CompileStatus PlaceLabel(int label);
  // Emits the jump of a break (or continue) from the current height through the exit
  // layers from `layer` down.
  void EmitExit(bool is_break, std::size_t layer);
  // Evaluates a Boolean condition into the temporary `flag`.
  CompileStatus Condition(ValuePtr& cond, TPSValue& flag);
  std::uint32_t OpenConstruct();
  CompileStatus CloseConstruct(std::uint32_t outer);
  // A loop is a construct with an exit layer whose targets lie at the current height.
  std::uint32_t OpenLoop();
  // Lands the loop's breaks here and its continues at `next_round`, then pops its flag.
  CompileStatus CloseLoop(std::uint32_t outer, std::size_t next_round);
  void WriteLine();
  std::size_t CodeSize() const { return proc_->code.Size(); }

  // ---- expressions (codegen_expr.cpp)
  CompileStatus Expression(ValuePtr& out);
  CompileStatus BinaryLevel(int level, ValuePtr& out);
  CompileStatus Factor(ValuePtr& out);
  CompileStatus Designator(ValuePtr& out);
  CompileStatus Selectors(ValuePtr& value);
  CompileStatus CallArguments(ValuePtr& call, const TPSParametersDecl& decl, bool allow_no_parens);
  CompileStatus GenericCall(ValuePtr& out, int proc_no, TPSRegProc& reg, SourcePos where);
  CompileStatus SetConstructor(ValuePtr& out);
  CompileStatus ParenthesisedArgument(ValuePtr& out);
  CompileStatus MakeBinary(std::uint8_t op, ValuePtr left, ValuePtr right, SourcePos where, ValuePtr& out);
  CompileStatus MakeUnary(std::uint8_t op, ValuePtr operand, TPSType* type, SourcePos where, ValuePtr& out);
  CompileStatus MakeCast(TPSType* target, ValuePtr operand, SourcePos where, ValuePtr& out);
  // Turns a node only assignments know (s[i], notification variants) into a read.
  CompileStatus MakeReadable(ValuePtr& value);
  // Fits a value to the type it is given to: nil, @procedure, set constructors and open
  // arrays take the target's type. "Type mismatch" when the value cannot be assigned.
  CompileStatus Coerce(ValuePtr& value, TPSType* target, bool cast = false);
  CompileStatus CoerceSet(ValuePtr& value, TPSType* set_type);
  CompileStatus CheckArgument(ValuePtr& arg, const TPSParameterDecl& param);
  TPSType* BinaryResultType(std::uint8_t op, TPSValue& left, TPSValue& right);
  void ConstantOperandWarnings(std::uint8_t op, const TPSValue& left, const TPSValue& right);
  TPSType* SetTypeOf(TPSType* element);
  TPSType* CallResultType(const TPSParametersDecl& decl, const std::vector<ValuePtr>& args) const;
  // A constant node; the value goes straight into its alternative, without a variant in
  // between.
  template <typename T>
  ValuePtr NewData(TPSType* type, T&& value, SourcePos where) {
    if constexpr (std::is_same_v<std::decay_t<T>, std::int64_t>) {
      return MakeInteger(type, value, where);
    } else {
      ValuePtr node = MakeValue(ValueKind::kData);
      node->type = type;
      node->data.Type = type;
      node->data.Value = std::forward<T>(value);
      node->pos = where;
      return node;
    }
  }
  ValuePtr NewCall(int proc_no, SourcePos where);
  SourcePos Here() const { return SourcePos{lexer_->TokenStart(), lexer_->Line(), lexer_->Column()}; }
  const TPSParametersDecl* DeclOfProc(int proc_no) const;
  TPSRegProc* HostProc(int proc_no) const;

  // ---- host classes (codegen_class.cpp)
  // A member of a class value, the lexer on its name; `ended` when a property write ended
  // the designator.
  CompileStatus ClassMember(ValuePtr& value, TPSCompileTimeClass* cls, bool& ended);
  CompileStatus DefaultPropertyAccess(ValuePtr& value, bool& ended);
  CompileStatus PropertyAccess(ValuePtr& value, TPSClassProperty& property, SourcePos where, bool& ended);
  // Index arguments in square brackets (none without them), appended after `first`.
  CompileStatus BracketArguments(ValuePtr& call, const TPSParametersDecl& decl, std::size_t first);
  // ClassName.Constructor(...), the lexer on the period.
  CompileStatus ConstructorCall(TPSType* class_type, SourcePos where, ValuePtr& out);
  bool IsClassCast(TPSType* target, const TPSValue& operand) const;
  CompileStatus ClassCast(TPSType* target, ValuePtr operand, SourcePos where, ValuePtr& out);
  // x := nil for a class or interface x goes through the nil procedure; `done` says so.
  CompileStatus NilAssignment(ValuePtr& target, SourcePos where, bool& done);
  CompileStatus InterfaceMember(ValuePtr& value);
  CompileStatus VariantMember(ValuePtr& value, bool& ended);
  ValuePtr TypeIndexConstant(TPSType* type, SourcePos where);
  ValuePtr MemberCall(int proc_no, ValuePtr self, SourcePos where);

  // ---- constant folding (codegen_fold.cpp)
  // Computes an operation of constants as the executor would; `folded` stays false for
  // combinations left to run time (variants, currency, classes).
  CompileStatus FoldBinary(std::uint8_t op, const TPSValue& left, const TPSValue& right, TPSType* type,
                           ConstValue& out, bool& folded);
  CompileStatus FoldUnary(std::uint8_t op, const TPSValue& operand, TPSType* type, ConstValue& out, bool& folded);

  // ---- emission (codegen_emit.cpp)
  ValuePtr NewTemp(TPSType* type);
  void Pop();
  void PopTo(std::uint32_t height);
  // Asked for by nearly every instruction written, so inline.
  std::uint32_t TypeNumber(TPSType* type) {
    TPSType* base = FollowAlias(type);
    c_.MarkTypeUsed(base);
    return static_cast<std::uint32_t>(base->OutputNumber);
  }
  // Most operands are plain cells: their reference is written here, without a call.
  CompileStatus Operand(TPSValue& value, OperandBytes& out) {
    if (value.selectors.empty()) {
      switch (value.kind) {
        case ValueKind::kGlobalVar: out.SetReference(OperandVar, GlobalRef(value.index)); return CompileStatus::Ok();
        case ValueKind::kParamVar: out.SetReference(OperandVar, ParamRef(value.index)); return CompileStatus::Ok();
        case ValueKind::kLocalVar:
        case ValueKind::kAllocatedStackVar:
          out.SetReference(OperandVar, LocalRef(value.index));
          return CompileStatus::Ok();
        default:
          break;
      }
    }
    return GeneralOperand(value, out);
  }
  CompileStatus GeneralOperand(TPSValue& value, OperandBytes& out);
  CompileStatus VariableOperand(TPSValue& value, OperandBytes& out);
  CompileStatus IndexReference(TPSSubSelector& selector, std::uint32_t& ref);
  bool EncodeConstant(const ConstValue& value, TPSType* type, OperandBytes& out);
  CompileStatus WriteValue(TPSValue& dest, TPSValue& source);
  CompileStatus WriteBinary(TPSValue& dest, TPSValue& source);
  CompileStatus WriteUnary(TPSValue& dest, TPSValue& source);
  CompileStatus WriteThroughTemp(TPSValue& dest, TPSValue& source);
  CompileStatus WriteArray(TPSValue& dest, TPSValue& source);
  CompileStatus WriteCall(TPSValue& call, TPSValue* dest);
  CompileStatus Assign(TPSValue& dest, TPSValue& source);
  // Discards the value of an expression statement (a call whose result is unused).
  CompileStatus Evaluate(TPSValue& value);
  void EmitSetPointer(std::uint32_t pointer_ref, const OperandBytes& target);
  void EmitGoto(std::size_t& placeholder);
  void EmitPopGoto(std::uint32_t pops, std::size_t& placeholder);

  // ---- output (codegen_output.cpp)
  bool WriteOutput();
  std::string ExportDeclaration(const TPSInternalProcedure& proc, bool names);
  std::string TypePayload(TPSType* type, BaseType& code);

  TPSPascalCompiler& c_;
  TPSPascalParser* lexer_;  // the compiler's, or a host type text's while it is read
  ProcedureState* proc_ = nullptr;
  int nesting_ = 0;
  bool constant_only_ = false;  // names are constants only (constant expressions)
  bool is_unit_ = false;
  std::vector<std::string> used_units_;
  std::map<TPSType*, TPSType*> set_types_;
  DebugRecords debug_;
  // The procedures' code, each body appended as it is finished; the container is built
  // around it.
  std::string procedure_code_;
  TPSType* pointer_type_ = nullptr;
  TPSType* boolean_ = nullptr;
  std::vector<TPSType*> boolean_types_;
};

// Type predicates of the back end; every one follows aliases first.
bool IsBooleanType(const std::vector<TPSType*>& booleans, TPSType* type);
bool IsRealType(TPSType* type);
bool IsNumberType(TPSType* type);
bool IsAnsiLike(TPSType* type);      // AnsiString, PChar, Char
bool IsWideLike(TPSType* type);      // WideString, UnicodeString, WideChar
bool IsStringType(TPSType* type);    // the string kinds without the characters
bool IsVariantType(TPSType* type);
// The base type code the executor sees (enumerations by size, type values as U32). Asked
// for by most operands and assignments, so inline.
inline BaseType ExecutorCode(TPSType* type) {
  type = FollowAlias(type);
  if (type == nullptr) return BaseType::tcReturnAddress;
  switch (type->BaseTypeCode) {
    case tcEnum: return static_cast<TPSEnumType*>(type)->StorageType();
    case tcTypeValue: return BaseType::tcU32;
    case Code(BaseType::tcNotificationVariant): return BaseType::tcU32;
    default: return static_cast<BaseType>(type->BaseTypeCode);
  }
}

}  // namespace velmora::engine::compiler
