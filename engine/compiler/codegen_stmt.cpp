// Statements and blocks.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "engine/compiler/codegen.h"

namespace velmora::engine::compiler {

namespace {

using E = ErrorCode;

// These are the tokens that may follow a single statement; none of them is consumed here.
bool EndsSingleStatement(PascalToken token) {
  return token == TokSemicolon || token == KwEnd || token == KwElse || token == KwUntil || token == KwExcept ||
         token == KwFinally;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Blocks

CompileStatus CodeGenerator::Block(BlockKind kind) {
  // Gives the closing tokens for each list kind. kSingle and kThen fall to the default and are
  // handled separately below.
  const auto ends = [kind](PascalToken token) {
    switch (kind) {
      case BlockKind::kMainBody: case BlockKind::kProcBody: case BlockKind::kBeginEnd: case BlockKind::kCaseElse:
        return token == KwEnd;
      case BlockKind::kRepeat: return token == KwUntil;
      case BlockKind::kTry: return token == KwExcept || token == KwFinally;
      case BlockKind::kHandler: return token == KwEnd || token == KwExcept || token == KwFinally;
      default: return false;
    }
  };
  // A single statement may be empty when a closer follows at once. After the statement one of the
  // closers must follow, or "semicolon expected" is reported. The closer is left for the caller.
  if (kind == BlockKind::kSingle || kind == BlockKind::kThen) {
    if (lexer_->TokenKind() == TokEndOfText) return Fail(E::ErrUnexpectedEndOfFile);
    if (EndsSingleStatement(lexer_->TokenKind())) return CompileStatus::Ok();
    VELMORA_TRY(Statement());
    if (lexer_->TokenKind() == TokEndOfText) return Fail(E::ErrUnexpectedEndOfFile);
    if (!EndsSingleStatement(lexer_->TokenKind())) return Fail(E::ErrSemicolonExpected);
    return CompileStatus::Ok();
  }
  // In a statement list, stray semicolons are skipped, so "begin ; ; end" is accepted. The closing
  // token is left for the caller to consume.
  for (;;) {
    const PascalToken token = lexer_->TokenKind();
    if (token == TokEndOfText) return Fail(E::ErrUnexpectedEndOfFile);
    if (ends(token)) return CompileStatus::Ok();
    if (token == TokSemicolon) {
      lexer_->NextToken();
      continue;
    }
    // A closer belonging to another kind of block is an error here. For example, "until" inside
    // begin..end gives "identifier expected", and "finally" gives "end expected".
    if (token == KwEnd || token == KwElse || token == KwUntil) return Fail(E::ErrIdentifierExpected);
    if (token == KwExcept || token == KwFinally) return Fail(E::ErrEndExpected);
    VELMORA_TRY(Statement());
    if (lexer_->TokenKind() == TokSemicolon) {
      lexer_->NextToken();
      continue;
    }
    // A statement directly followed by the closer needs no semicolon.
    if (ends(lexer_->TokenKind())) return CompileStatus::Ok();
    if (lexer_->TokenKind() == TokEndOfText) return Fail(E::ErrUnexpectedEndOfFile);
    return Fail(E::ErrSemicolonExpected);
  }
}

// Records a line entry at the start of the current token. OnWriteLine returning false suppresses
// it. OnTranslateLineInfo may rewrite row, column and file name before the entry is keyed by
// procedure number and current code offset.
void CodeGenerator::WriteLine() {
  std::uint32_t position = lexer_->TokenStart();
  if (c_.OnWriteLine && !c_.OnWriteLine(c_, position)) return;
  if (!c_.WriteDebugInfo) return;
  std::uint32_t row = lexer_->Line();
  std::uint32_t col = lexer_->Column();
  std::string_view file_name;
  if (c_.OnTranslateLineInfo) c_.OnTranslateLineInfo(c_, position, row, col, file_name);
  debug_.Line(file_name, proc_->number, static_cast<std::uint32_t>(CodeSize()), position, row, col);
}

CompileStatus CodeGenerator::Statement() {
  // NestingLevel counts depth in nesting_ for the lifetime of this call, and too deep a nesting
  // fails.
  NestingLevel nesting(nesting_);
  if (nesting.TooDeep()) return Fail(E::ErrCustom, std::string(kTextTooDeep));
  const PascalToken token = lexer_->TokenKind();
  // "try" and "begin" get no line entry of their own; the statements inside them do.
  if (token != KwTry && token != KwBegin) WriteLine();
  switch (token) {
    case TokIdentifier: return IdentifierStatement();
    case KwBegin:
      lexer_->NextToken();
      VELMORA_TRY(Block(BlockKind::kBeginEnd));
      // This consumes the "end" that Block stopped at.
      lexer_->NextToken();
      return CompileStatus::Ok();
    case KwIf: return IfStatement();
    case KwWhile: return WhileStatement();
    case KwRepeat: return RepeatStatement();
    case KwFor: return ForStatement();
    case KwCase: return CaseStatement();
    case KwWith: return WithStatement();
    case KwTry: return TryStatement();
    case KwGoto: return GotoStatement();
    case KwExit:
      lexer_->NextToken();
      // "exit" compiles to a plain OpRet.
      proc_->code.Op(Opcode::OpRet);
      return CompileStatus::Ok();
    default:
      return Fail(E::ErrIdentifierExpected);
  }
}

// ---------------------------------------------------------------------------------------
// Assignments and calls

CompileStatus CodeGenerator::IdentifierStatement() {
  const std::string_view upper = lexer_->TokenText();
  // The token text is compared against upper-case names, both here and for labels.
  if (upper == "BREAK" || upper == "CONTINUE") {
    const bool is_break = upper == "BREAK";
    lexer_->NextToken();
    return BreakOrContinue(is_break);
  }
  // An identifier that names a declared label must be followed by a colon, and it places that
  // label before its statement.
  const std::span<const TPSLabel> labels = proc_->proc->Labels();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].UpperName != upper) continue;
    const SourcePos where = Here();
    lexer_->NextToken();
    if (lexer_->TokenKind() != TokColon) return Fail(E::ErrColonExpected);
    lexer_->NextToken();
    if (const CompileStatus placed = PlaceLabel(static_cast<int>(i)); !placed) {
      // A placing error is reported at the label's position, not at the token after the colon.
      return FailAt(placed.code(), where, placed.param());
    }
    // A label may stand before an empty statement.
    if (lexer_->TokenKind() == TokEndOfText || EndsSingleStatement(lexer_->TokenKind())) return CompileStatus::Ok();
    return Statement();
  }
  const SourcePos where = Here();
  ValuePtr target;
  VELMORA_TRY(Designator(target));
  if (lexer_->TokenKind() == TokAssign) return AssignmentTo(std::move(target), where);
  // A call used as a statement is evaluated and its result ignored.
  if (target->IsCall()) return Evaluate(*target);
  TPSType* type = FollowAlias(target->type);
  if (target->IsVariable() && type != nullptr && type->BaseTypeCode == Code(BaseType::tcProcPtr)) {
    // A procedure variable named alone is called.
    if (!static_cast<TPSProceduralType*>(type)->ProcDef.Params.empty()) {
      return Fail(E::ErrInvalidNumberOfParameters);
    }
    // Wraps the variable in a kProcVal node typed with the procedure's result, so Evaluate calls
    // it.
    auto call = MakeValue(ValueKind::kProcVal);
    call->pos = target->pos;
    call->type = static_cast<TPSProceduralType*>(type)->ProcDef.Result;
    call->left = std::move(target);
    return Evaluate(*call);
  }
  return Fail(E::ErrAssignmentExpected);
}

CompileStatus CodeGenerator::AssignmentTo(ValuePtr target, SourcePos where) {
  lexer_->NextToken();
  ValuePtr source;
  VELMORA_TRY(Expression(source));
  // A call that returns nothing cannot be assigned.
  if (source->IsCall() && source->type == nullptr) return FailAt(E::ErrNoResult, source->pos);
  if (target->kind == ValueKind::kStringIndex) {
    // s[i] := c becomes a call of the setter with (c, i, s).
    static constexpr std::string_view kSetters[] = {"STRSET", "WSTRSET", "VARARRAYSET"};
    if (!target->left->IsVariable()) return FailAt(E::ErrVariableExpected, where);
    // A null source type counts as code 0, which matches neither char type.
    const TypeCode code = FollowAlias(source->type) != nullptr ? FollowAlias(source->type)->BaseTypeCode : 0;
    // target->op picks the setter from kSetters. Only the variant form (kIndexVariant) accepts a
    // source that is not a char or wide char.
    if (target->op != kIndexVariant && code != Code(BaseType::tcChar) && code != Code(BaseType::tcWideChar)) {
      return FailAt(E::ErrTypeMismatch, source->pos);
    }
    const int proc_no = c_.FindProc(kSetters[target->op]);
    ValuePtr call = NewCall(proc_no, where);
    call->args.push_back(std::move(source));
    call->args.push_back(std::move(target->right));
    // The arguments are pushed as value, index, container, and each is checked against the
    // setter's parameter at the same position.
    call->args.push_back(std::move(target->left));
    const TPSParametersDecl& decl = *DeclOfProc(proc_no);
    for (std::size_t i = 0; i < call->args.size(); ++i) VELMORA_TRY(CheckArgument(call->args[i], decl.Params[i]));
    return Evaluate(*call);
  }
  // Assigning to a notification variable calls "!NOTIFICATIONVARIANTSET" with the variable's name
  // as a string and the value coerced to VARIANT.
  if (target->kind == ValueKind::kNotification) {
    ValuePtr call = NewCall(c_.FindProc("!NOTIFICATIONVARIANTSET"), where);
    call->args.push_back(NewData(c_.FindBaseType(Code(BaseType::tcAnsiString)), c_.Vars()[target->index]->Name, where));
    VELMORA_TRY(Coerce(source, c_.FindType(HashUpper("VARIANT"))));
    call->args.push_back(std::move(source));
    return Evaluate(*call);
  }
  if (source->kind == ValueKind::kNil) {
    bool done = false;
    // NilAssignment may handle the whole assignment. When done stays false, the ordinary path
    // below runs.
    VELMORA_TRY(NilAssignment(target, where, done));
    if (done) return CompileStatus::Ok();
  }
  if (!target->IsVariable()) return FailAt(E::ErrVariableExpected, where);
  VELMORA_TRY(Coerce(source, target->type));
  return WriteValue(*target, *source);
}

// ---------------------------------------------------------------------------------------
// Conditions and loops

CompileStatus CodeGenerator::Condition(ValuePtr& cond, TPSValue& flag) {
  // Only boolean types or variants are accepted as conditions. The value is written into the
  // caller's flag temp.
  if (!IsBooleanType(boolean_types_, cond->type) && !IsVariantType(cond->type)) {
    return FailAt(E::ErrTypeMismatch, cond->pos);
  }
  return WriteValue(flag, *cond);
}

CompileStatus CodeGenerator::IfStatement() {
  lexer_->NextToken();
  ValuePtr cond;
  VELMORA_TRY(Expression(cond));
  if (lexer_->TokenKind() != KwThen) return Fail(E::ErrThenExpected);
  // The condition is evaluated into a boolean temp, and OpSetFlag is emitted with the temp and the
  // byte 1.
  ValuePtr flag = NewTemp(boolean_);
  VELMORA_TRY(Condition(cond, *flag));
  proc_->code.Op(Opcode::OpSetFlag);
  proc_->code.Var(LocalRef(flag->index));
  proc_->code.Byte(1);
  // The flag temp is released once OpSetFlag is emitted, so both branches compile at the stack
  // height from before the statement.
  Pop();
  proc_->code.Op(Opcode::OpFlagGoto);
  // JumpHere leaves a placeholder whose offset Land patches later.
  const std::size_t skip_then = proc_->code.JumpHere();
  lexer_->NextToken();
  VELMORA_TRY(Block(BlockKind::kThen));
  // Without "else", the conditional jump lands just after the then branch.
  if (lexer_->TokenKind() != KwElse) {
    proc_->code.Land(skip_then);
    return CompileStatus::Ok();
  }
  std::size_t skip_else = 0;
  // With "else", the then branch ends with a jump over the else branch, and the conditional jump
  // lands at the else branch's start.
  EmitGoto(skip_else);
  proc_->code.Land(skip_then);
  lexer_->NextToken();
  VELMORA_TRY(Block(BlockKind::kSingle));
  proc_->code.Land(skip_else);
  return CompileStatus::Ok();
}

// Lands a loop's pending breaks and continues and closes it.
namespace {
// Patches every placeholder in the list to jump to target.
void LandAll(CodeBuilder& code, const std::vector<std::size_t>& placeholders, std::size_t target) {
  for (std::size_t placeholder : placeholders) code.Land(placeholder, target);
}

// The jumps of a case statement's arms to its end. Arms are few, so their placeholders stay
// on the stack rather than in a list allocated for every case statement.
class ArmExits {
 public:
  // The first eight exits are kept in the inline array and any further ones in spill_. LandAt
  // patches both.
  void Add(std::size_t placeholder) {
    if (size_ < kInline) {
      inline_[size_++] = placeholder;
    } else {
      spill_.push_back(placeholder);
    }
  }
  void LandAt(CodeBuilder& code, std::size_t target) const {
    for (std::size_t i = 0; i < size_; ++i) code.Land(inline_[i], target);
    LandAll(code, spill_, target);
  }

 private:
  static constexpr std::size_t kInline = 8;
  std::array<std::size_t, kInline> inline_{};
  std::size_t size_ = 0;
  std::vector<std::size_t> spill_;
};
}  // namespace

// The flag temp is allocated before OpenLoop, so the layer's recorded height includes it, and
// CloseLoop's Pop releases it.
CompileStatus CodeGenerator::WhileStatement() {
  lexer_->NextToken();
  ValuePtr cond;
  VELMORA_TRY(Expression(cond));
  if (lexer_->TokenKind() != KwDo) return Fail(E::ErrDoExpected);
  ValuePtr flag = NewTemp(boolean_);
  const std::uint32_t outer = OpenLoop();
  // Code for the parsed condition is emitted after start, so each round evaluates it again.
  const std::size_t start = CodeSize();
  VELMORA_TRY(Condition(cond, *flag));
  // The loop is left when the flag is false. The jump placeholder comes before the flag operand.
  proc_->code.Op(Opcode::OpCondNotGoto);
  const std::size_t leave = proc_->code.JumpHere();
  proc_->code.Var(LocalRef(flag->index));
  lexer_->NextToken();
  VELMORA_TRY(Block(BlockKind::kSingle));
  proc_->code.Op(Opcode::OpGoto).JumpTo(start);
  proc_->code.Land(leave);
  // A continue goes back to the test at start, and a break lands after the loop.
  return CloseLoop(outer, start);
}

// The body runs first. The until condition then jumps back to start while it is false.
CompileStatus CodeGenerator::RepeatStatement() {
  lexer_->NextToken();
  ValuePtr flag = NewTemp(boolean_);
  const std::uint32_t outer = OpenLoop();
  const std::size_t start = CodeSize();
  VELMORA_TRY(Block(BlockKind::kRepeat));
  lexer_->NextToken();
  // A continue lands at again, the condition code, so the test still runs.
  const std::size_t again = CodeSize();
  ValuePtr cond;
  VELMORA_TRY(Expression(cond));
  VELMORA_TRY(Condition(cond, *flag));
  proc_->code.Op(Opcode::OpCondNotGoto).JumpTo(start);
  proc_->code.Var(LocalRef(flag->index));
  return CloseLoop(outer, again);
}

// The counter must be an ordinal variable. The start value is coerced to its type. The limit must
// be an ordinal value, not a type, and comparable with the counter by <=.
CompileStatus CodeGenerator::ForStatement() {
  lexer_->NextToken();
  if (lexer_->TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
  ValuePtr counter;
  VELMORA_TRY(Designator(counter));
  if (!counter->IsVariable()) return FailAt(E::ErrVariableExpected, counter->pos);
  TPSType* type = FollowAlias(counter->type);
  if (!IsOrdinalType(type)) return FailAt(E::ErrTypeMismatch, counter->pos);
  if (lexer_->TokenKind() != TokAssign) return Fail(E::ErrAssignmentExpected);
  lexer_->NextToken();
  ValuePtr first;
  VELMORA_TRY(Expression(first));
  VELMORA_TRY(Coerce(first, counter->type));
  const bool up = lexer_->TokenKind() == KwTo;
  if (!up && lexer_->TokenKind() != KwDownTo) return Fail(E::ErrToExpected);
  lexer_->NextToken();
  ValuePtr last;
  VELMORA_TRY(Expression(last));
  if (last->kind == ValueKind::kTypeValue || !IsOrdinalType(FollowAlias(last->type)) ||
      BinaryResultType(kOpLessEqual, *counter, *last) == nullptr) {
    return FailAt(E::ErrTypeMismatch, last->pos);
  }
  if (lexer_->TokenKind() != KwDo) return Fail(E::ErrDoExpected);
  // The counter is assigned once, before the loop opens.
  VELMORA_TRY(WriteValue(*counter, *first));
  ValuePtr flag = NewTemp(boolean_);
  const std::uint32_t outer = OpenLoop();
  const std::size_t start = CodeSize();
  {
    // The limit's operand code is emitted after start, so it runs at each test. "to" compares with
    // <= and "downto" with >=. PopTo then releases the temps the operands pushed.
    const std::uint32_t mark = proc_->height;
    OperandBytes a;
    OperandBytes b;
    VELMORA_TRY(Operand(*counter, a));
    VELMORA_TRY(Operand(*last, b));
    proc_->code.Op(Opcode::OpCompare).Byte(up ? CmpLessEqual : CmpGreaterEqual);
    proc_->code.Var(LocalRef(flag->index));
    proc_->code.Bytes(a.View());
    proc_->code.Bytes(b.View());
    PopTo(mark);
  }
  proc_->code.Op(Opcode::OpCondNotGoto);
  const std::size_t leave = proc_->code.JumpHere();
  proc_->code.Var(LocalRef(flag->index));
  lexer_->NextToken();
  VELMORA_TRY(Block(BlockKind::kSingle));
  // A continue lands at the step, so the counter still moves before the test runs again.
  const std::size_t next = CodeSize();
  {
    const std::uint32_t mark = proc_->height;
    OperandBytes operand;
    VELMORA_TRY(Operand(*counter, operand));
    // For a variant counter, a LONGINT 1 is added or subtracted with OpCalc. Other counters use
    // OpInc or OpDec in place.
    if (IsVariantType(type)) {
      // Variants do not take the in-place step; add or subtract one instead.
      TPSValue one(ValueKind::kData);
      one.type = c_.FindType(HashUpper("LONGINT"));
      one.data.Type = one.type;
      one.data.Value = std::int64_t{1};
      OperandBytes amount;
      VELMORA_TRY(Operand(one, amount));
      proc_->code.Op(Opcode::OpCalc).Byte(up ? CalcAdd : CalcSub);
      proc_->code.Bytes(operand.View());
      proc_->code.Bytes(amount.View());
    } else {
      proc_->code.Op(up ? Opcode::OpInc : Opcode::OpDec);
      proc_->code.Bytes(operand.View());
    }
    PopTo(mark);
  }
  proc_->code.Op(Opcode::OpGoto).JumpTo(start);
  proc_->code.Land(leave);
  return CloseLoop(outer, next);
}

// ---------------------------------------------------------------------------------------
// Case and with

CompileStatus CodeGenerator::CaseStatement() {
  // The selector is evaluated once into a temp. Each arm becomes a condition over that copy that
  // either runs the arm and jumps to the end, or falls to the next arm.
  lexer_->NextToken();
  ValuePtr selector;
  VELMORA_TRY(Expression(selector));
  if (selector->kind == ValueKind::kTypeValue || selector->kind == ValueKind::kArray || selector->type == nullptr) {
    return FailAt(E::ErrTypeMismatch, selector->pos);
  }
  if (lexer_->TokenKind() != KwOf) return Fail(E::ErrOfExpected);
  lexer_->NextToken();
  ValuePtr copy = NewTemp(selector->type);
  VELMORA_TRY(WriteValue(*copy, *selector));
  ValuePtr flag = NewTemp(boolean_);
  const std::uint32_t outer = OpenConstruct();
  // A fresh node for the copy is built for each use, since MakeBinary takes ownership of its
  // operands.
  const auto selector_value = [&]() {
    auto node = MakeValue(ValueKind::kAllocatedStackVar);
    node->index = copy->index;
    node->type = copy->type;
    node->pos = selector->pos;
    return node;
  };
  ArmExits to_end;
  while (lexer_->TokenKind() != KwElse && lexer_->TokenKind() != KwEnd) {
    ValuePtr cond;
    for (;;) {
      const SourcePos where = Here();
      ValuePtr low;
      VELMORA_TRY(Expression(low));
      ValuePtr test;
      // A range low..high tests low <= selector and high >= selector.
      if (lexer_->TokenKind() == TokTwoDots) {
        lexer_->NextToken();
        ValuePtr high;
        VELMORA_TRY(Expression(high));
        ValuePtr above;
        ValuePtr below;
        VELMORA_TRY(MakeBinary(kOpLessEqual, std::move(low), selector_value(), where, above));
        VELMORA_TRY(MakeBinary(kOpGreaterEqual, std::move(high), selector_value(), where, below));
        VELMORA_TRY(MakeBinary(kOpAnd, std::move(above), std::move(below), where, test));
      } else {
        VELMORA_TRY(MakeBinary(kOpEqual, selector_value(), std::move(low), where, test));
      }
      // Labels separated by commas are ORed. For example, "1, 3..5" gives (selector = 1) or (3 <=
      // selector and 5 >= selector).
      if (cond) {
        VELMORA_TRY(MakeBinary(kOpOr, std::move(cond), std::move(test), where, cond));
      } else {
        cond = std::move(test);
      }
      if (lexer_->TokenKind() != TokComma) break;
      lexer_->NextToken();
    }
    if (lexer_->TokenKind() != TokColon) return Fail(E::ErrColonExpected);
    lexer_->NextToken();
    VELMORA_TRY(WriteValue(*flag, *cond));
    proc_->code.Op(Opcode::OpCondNotGoto);
    const std::size_t next_arm = proc_->code.JumpHere();
    proc_->code.Var(LocalRef(flag->index));
    VELMORA_TRY(Block(BlockKind::kSingle));
    std::size_t done = 0;
    EmitGoto(done);
    to_end.Add(done);
    proc_->code.Land(next_arm);
    // The semicolon after an arm is optional.
    if (lexer_->TokenKind() == TokSemicolon) lexer_->NextToken();
  }
  if (lexer_->TokenKind() == KwElse) {
    lexer_->NextToken();
    VELMORA_TRY(Block(BlockKind::kCaseElse));
  }
  if (lexer_->TokenKind() != KwEnd) return Fail(E::ErrEndExpected);
  lexer_->NextToken();
  // Every arm's jump to the end lands after "end". CloseConstruct then checks gotos, and the two
  // Pops release the flag and then the selector copy.
  to_end.LandAt(proc_->code, CodeSize());
  VELMORA_TRY(CloseConstruct(outer));
  Pop();
  Pop();
  return CompileStatus::Ok();
}

CompileStatus CodeGenerator::WithStatement() {
  lexer_->NextToken();
  // Cells each target keeps on the stack until the statement ends.
  std::vector<std::uint32_t> cells;
  for (;;) {
    if (lexer_->TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
    ValuePtr target;
    VELMORA_TRY(Designator(target));
    TPSType* type = FollowAlias(target->type);
    if (!(target->IsVariableKind() || target->IsCall()) || type == nullptr ||
        (type->BaseTypeCode != Code(BaseType::tcRecord) && type->BaseTypeCode != Code(BaseType::tcClass))) {
      return FailAt(E::ErrClassTypeExpected, target->pos);
    }
    // The height before this target's temps, used to count how many cells it keeps.
    const std::uint32_t first = proc_->height;
    // A property or function result is evaluated once, into a cell that lives as long as the
    // statement, so the members inside all act on the same object.
    if (target->IsCall() || target->kind == ValueKind::kComputed) {
      // For a computed target, its base is evaluated and its selectors are moved onto the held
      // copy.
      TPSValue& source = target->kind == ValueKind::kComputed ? *target->base : *target;
      ValuePtr held = NewTemp(source.type);
      VELMORA_TRY(WriteValue(*held, source));
      if (target->kind == ValueKind::kComputed) held->selectors = std::move(target->selectors);
      held->type = target->type;
      held->pos = target->pos;
      target = std::move(held);
    }
    // A pointer temp holds the target's address. Members inside the statement are resolved through
    // with_targets, which maps the type to that temp.
    ValuePtr pointer = NewTemp(pointer_type_);
    const std::uint32_t mark = proc_->height;
    OperandBytes operand;
    VELMORA_TRY(Operand(*target, operand));
    EmitSetPointer(LocalRef(pointer->index), operand);
    PopTo(mark);
    proc_->context.with_targets.push_back(WithTarget{type, static_cast<int>(pointer->index)});
    cells.push_back(proc_->height - first);
    if (lexer_->TokenKind() != TokComma) break;
    lexer_->NextToken();
  }
  if (lexer_->TokenKind() != KwDo) return Fail(E::ErrDoExpected);
  lexer_->NextToken();
  const std::uint32_t outer = OpenConstruct();
  VELMORA_TRY(Block(BlockKind::kSingle));
  VELMORA_TRY(CloseConstruct(outer));
  // Each target removes one with_targets entry and pops its own count of cells.
  for (const std::uint32_t held : cells) {
    proc_->context.with_targets.pop_back();
    for (std::uint32_t i = 0; i < held; ++i) Pop();
  }
  return CompileStatus::Ok();
}

// ---------------------------------------------------------------------------------------
// Exceptions

CompileStatus CodeGenerator::TryStatement() {
  lexer_->NextToken();
  // Inside a loop, a break or continue leaves the protected blocks through the frame:
  // it records itself in a flag, goes to the block's end, and is carried out after the
  // statement.
  const bool in_loop = !proc_->exits.empty();
  ValuePtr flag;
  std::size_t layer = 0;
  if (in_loop) {
    flag = NewTemp(c_.FindType(HashUpper("BYTE")));
    proc_->exits.push_back(ExitLayer{});
    layer = proc_->exits.size() - 1;
    proc_->exits[layer].is_loop = false;
    proc_->exits[layer].flag = flag->index;
    // The layer records the height after its flag temp, so a break from inside pops only down to
    // that point.
    proc_->exits[layer].height = proc_->height;
  }
  // Recorded break and continue jumps are landed at the current end of the block, before its
  // OpPopExcept, so the frame is still popped normally.
  const auto land_block_exits = [&]() {
    if (!in_loop) return;
    LandAll(proc_->code, proc_->exits[layer].to_block_end, CodeSize());
    proc_->exits[layer].to_block_end.clear();
  };
  // OpPushExcept is followed by four 32-bit offsets, all first kNoFrameOffset. set_offset patches
  // a slot with the distance from base, the end of the offsets. Slot 0 is finally, 1 except, 2 the
  // second finally and 3 the statement's end.
  proc_->code.Op(Opcode::OpPushExcept);
  const std::size_t offsets = CodeSize();
  for (int i = 0; i < 4; ++i) proc_->code.Word(kNoFrameOffset);
  const std::size_t base = CodeSize();
  const auto set_offset = [&](int which) {
    proc_->code.PatchU32(offsets + 4 * static_cast<std::size_t>(which), static_cast<std::uint32_t>(CodeSize() - base));
  };

  std::uint32_t outer = OpenConstruct();
  VELMORA_TRY(Block(BlockKind::kTry));
  VELMORA_TRY(CloseConstruct(outer));
  land_block_exits();
  proc_->code.Op(Opcode::OpPopExcept).Byte(PopExceptTryEnd);

  const PascalToken first = lexer_->TokenKind();
  lexer_->NextToken();
  // The first handler goes in slot 0 for "finally" and slot 1 for "except".
  set_offset(first == KwFinally ? 0 : 1);
  outer = OpenConstruct();
  VELMORA_TRY(Block(BlockKind::kHandler));
  VELMORA_TRY(CloseConstruct(outer));
  land_block_exits();
  proc_->code.Op(Opcode::OpPopExcept).Byte(first == KwFinally ? PopExceptFinallyEnd : PopExceptExceptEnd);

  const PascalToken second = lexer_->TokenKind();
  // The same handler keyword twice in a row is rejected.
  if (second == first) return Fail(E::ErrEndExpected);
  if (second == KwExcept || second == KwFinally) {
    lexer_->NextToken();
    // finally then except: the except block; except then finally: the second finally.
    set_offset(first == KwFinally ? 1 : 2);
    outer = OpenConstruct();
    VELMORA_TRY(Block(BlockKind::kHandler));
    VELMORA_TRY(CloseConstruct(outer));
    if (lexer_->TokenKind() != KwEnd) return Fail(E::ErrEndExpected);
    land_block_exits();
    proc_->code.Op(Opcode::OpPopExcept).Byte(second == KwExcept ? PopExceptExceptEnd : PopExceptFinally2End);
  }
  if (lexer_->TokenKind() != KwEnd) return Fail(E::ErrEndExpected);
  lexer_->NextToken();
  set_offset(3);
  if (!in_loop) return CompileStatus::Ok();

  // Carry out a break or continue recorded in the flag.
  const ExitLayer exit = proc_->exits[layer];
  proc_->exits.pop_back();
  if (exit.used_break || exit.used_continue) {
    // A flag of zero means no break or continue happened, and all of this is skipped.
    proc_->code.Op(Opcode::OpCondNotGoto);
    const std::size_t none = proc_->code.JumpHere();
    proc_->code.Var(LocalRef(flag->index));
    std::size_t to_continue = 0;
    // When both were used, the flag is 1 for break and 2 for continue. Flag 1 drops to 0 and falls
    // into the break exit. Flag 2 drops to 1 and jumps to the continue exit.
    if (exit.used_break && exit.used_continue) {
      // 1 is break, 2 continue: one less leaves continue non-zero.
      proc_->code.Op(Opcode::OpDec);
      proc_->code.Var(LocalRef(flag->index));
      proc_->code.Op(Opcode::OpCondGoto);
      to_continue = proc_->code.JumpHere();
      proc_->code.Var(LocalRef(flag->index));
    }
    // The exit is emitted against the enclosing layer. If that layer is another try layer, it
    // records the exit again and passes it further out.
    EmitExit(exit.used_break, layer - 1);
    if (exit.used_break && exit.used_continue) {
      proc_->code.Land(to_continue);
      EmitExit(false, layer - 1);
    }
    proc_->code.Land(none);
  }
  // This releases the try statement's flag temp.
  Pop();
  return CompileStatus::Ok();
}

// ---------------------------------------------------------------------------------------
// Jumps

void CodeGenerator::EmitExit(bool is_break, std::size_t layer_index) {
  // Pops the cells above the layer's recorded height before jumping. In a loop layer, the jump is
  // kept to be landed as a break or continue. In a try layer, 1 (break) or 2 (continue) is stored
  // in the flag, and the jump goes to the block's end.
  ExitLayer& layer = proc_->exits[layer_index];
  const std::uint32_t pops = proc_->height - layer.height;
  std::size_t placeholder = 0;
  if (layer.is_loop) {
    EmitPopGoto(pops, placeholder);
    (is_break ? layer.breaks : layer.continues).push_back(placeholder);
    return;
  }
  proc_->code.Op(Opcode::OpAssign);
  proc_->code.Var(LocalRef(layer.flag));
  proc_->code.Byte(OperandConst).Word(TypeNumber(c_.FindType(HashUpper("BYTE")))).Byte(is_break ? 1 : 2);
  EmitPopGoto(pops, placeholder);
  layer.to_block_end.push_back(placeholder);
  (is_break ? layer.used_break : layer.used_continue) = true;
}

CompileStatus CodeGenerator::BreakOrContinue(bool is_break) {
  // The exits list is empty outside every loop, because try layers are pushed only inside one.
  if (proc_->exits.empty()) return Fail(E::ErrNotInLoop);
  EmitExit(is_break, proc_->exits.size() - 1);
  return CompileStatus::Ok();
}

// The layer's height is taken after the loop's flag temp, so an exit does not pop it.
std::uint32_t CodeGenerator::OpenLoop() {
  const std::uint32_t outer = OpenConstruct();
  proc_->exits.push_back(ExitLayer{});
  proc_->exits.back().height = proc_->height;
  return outer;
}

// Breaks land at the current end of the code and continues at next_round. The goto check then
// runs, and Pop frees the flag temp allocated before OpenLoop.
CompileStatus CodeGenerator::CloseLoop(std::uint32_t outer, std::size_t next_round) {
  LandAll(proc_->code, proc_->exits.back().breaks, CodeSize());
  LandAll(proc_->code, proc_->exits.back().continues, next_round);
  proc_->exits.pop_back();
  VELMORA_TRY(CloseConstruct(outer));
  Pop();
  return CompileStatus::Ok();
}

// Each construct in a procedure gets the next number. The enclosing one is returned for
// CloseConstruct to restore.
std::uint32_t CodeGenerator::OpenConstruct() {
  const std::uint32_t outer = proc_->construct;
  proc_->construct = proc_->next_construct++;
  return outer;
}

// For every goto, the goto and its label must be both inside or both outside the construct being
// closed. A goto leaving a construct toward a label not yet placed fails here.
CompileStatus CodeGenerator::CloseConstruct(std::uint32_t outer) {
  const std::uint32_t inner = proc_->construct;
  const TPSInternalProcedure& proc = *proc_->proc;
  for (std::size_t g = 0; g < proc.Gotos().size(); ++g) {
    const auto label = static_cast<std::size_t>(proc.Gotos()[g].LabelIndex);
    const bool goto_inside = proc_->goto_construct[g] == inner;
    const bool label_inside = proc_->label_construct[label] == inner;
    if (goto_inside != label_inside) return Fail(E::ErrInvalidJump);
  }
  proc_->construct = outer;
  return CompileStatus::Ok();
}

CompileStatus CodeGenerator::GotoStatement() {
  lexer_->NextToken();
  if (lexer_->TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
  TPSInternalProcedure& proc = *proc_->proc;
  int label = -1;
  // Labels are matched by upper name. LabelSection rejects duplicates, so at most one can match.
  for (std::size_t i = 0; i < proc.Labels().size(); ++i) {
    if (proc.Labels()[i].UpperName == lexer_->TokenText()) label = static_cast<int>(i);
  }
  if (label < 0) return Fail(E::ErrUnknownIdentifier, std::string(lexer_->TokenRawText()));
  const std::uint32_t placed = proc_->label_construct[static_cast<std::size_t>(label)];
  // A label already placed must be in the current construct. Forward jumps are checked later, by
  // PlaceLabel and CloseConstruct.
  if (placed != kLabelUnplaced && placed != proc_->construct) return Fail(E::ErrInvalidJump);
  lexer_->NextToken();
  proc_->code.Op(Opcode::OpGoto);
  TPSPendingGoto pending;
  pending.Placeholder = static_cast<std::uint32_t>(proc_->code.JumpHere());
  pending.LabelIndex = label;
  proc.MutableBody().Gotos.push_back(pending);
  // goto_construct runs parallel to Gotos, one entry per pending goto.
  proc_->goto_construct.push_back(proc_->construct);
  return CompileStatus::Ok();
}

// Records the label's code position and construct. Any earlier goto to this label from another
// construct is rejected.
CompileStatus CodeGenerator::PlaceLabel(int label) {
  TPSInternalProcedure& proc = *proc_->proc;
  proc.MutableBody().Labels[static_cast<std::size_t>(label)].Position = static_cast<int>(CodeSize());
  proc_->label_construct[static_cast<std::size_t>(label)] = proc_->construct;
  for (std::size_t g = 0; g < proc.Gotos().size(); ++g) {
    if (proc.Gotos()[g].LabelIndex == label && proc_->goto_construct[g] != proc_->construct) {
      return Fail(E::ErrInvalidJump);
    }
  }
  return CompileStatus::Ok();
}

// Reads a comma-separated list of labels ending in a semicolon, and rejects a name already
// declared. label_construct grows only when proc is the procedure being compiled.
CompileStatus CodeGenerator::LabelSection(TPSInternalProcedure& proc) {
  for (;;) {
    if (lexer_->TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
    const std::string upper(lexer_->TokenText());
    for (const TPSLabel& label : proc.Labels()) {
      if (label.UpperName == upper) return Fail(E::ErrDuplicateIdentifier, std::string(lexer_->TokenRawText()));
    }
    TPSLabel label;
    label.Name = std::string(lexer_->TokenRawText());
    label.UpperName = upper;
    label.Hash = NameHash(upper);
    proc.MutableBody().Labels.push_back(std::move(label));
    if (proc_ != nullptr && proc_->proc == &proc) proc_->label_construct.push_back(kLabelUnplaced);
    lexer_->NextToken();
    if (lexer_->TokenKind() == TokSemicolon) break;
    if (lexer_->TokenKind() != TokComma) return Fail(E::ErrSemicolonExpected);
    lexer_->NextToken();
  }
  // This consumes the closing semicolon.
  lexer_->NextToken();
  return CompileStatus::Ok();
}

// Runs once the body is compiled. Every declared label must have been placed, with a position not
// below zero. Then each pending goto is patched to its label's position.
CompileStatus CodeGenerator::ResolveLabels() {
  TPSInternalProcedure& proc = *proc_->proc;
  for (const TPSLabel& label : proc.Labels()) {
    if (label.Position < 0) return Fail(E::ErrUnsetLabel, label.Name);
  }
  for (const TPSPendingGoto& pending : proc.Gotos()) {
    const auto target = static_cast<std::size_t>(proc.Labels()[static_cast<std::size_t>(pending.LabelIndex)].Position);
    proc_->code.Land(pending.Placeholder, target);
  }
  return CompileStatus::Ok();
}

}  // namespace velmora::engine::compiler
