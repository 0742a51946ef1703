// Expressions: parsing by a precedence table, typing of each operation as it is built,
// constant folding, and the fitting of values to the types they are given to.
#include <algorithm>
#include <array>
#include <utility>

#include "engine/compiler/codegen.h"
#include "engine/compiler/literals.h"

namespace velmora::engine::compiler {

namespace {

using E = ErrorCode;

// Binary operators by precedence level, lowest first; all are left-associative.
struct OperatorRow {
  // Kind of token that spells the operator; OperatorIndex uses its value, cut to a byte, as an
  // index into a 256-entry table, so every operator token must have a value below 256.
  PascalToken token;
  // Precedence level from 1 to 3; a higher level binds tighter, so 1 holds the relational
  // operators, in and is, 2 the additive ones and 3 the multiplicative ones.
  int level;
  BinaryOp op;
};
// Entries are looked up through kOperatorIndex by token, never scanned, so their order inside the
// table does not matter for lookup.
constexpr OperatorRow kOperators[] = {
    {TokEqual, 1, kOpEqual},      {TokNotEqual, 1, kOpNotEqual}, {TokLess, 1, kOpLess},
    {TokGreater, 1, kOpGreater},  {TokLessEqual, 1, kOpLessEqual}, {TokGreaterEqual, 1, kOpGreaterEqual},
    {KwIn, 1, kOpIn},             {KwIs, 1, kOpIs},
    {TokPlus, 2, kOpAdd},         {TokMinus, 2, kOpSub},         {KwOr, 2, kOpOr},
    {KwXor, 2, kOpXor},
    {TokStar, 3, kOpMul},         {TokSlash, 3, kOpDivide},      {KwDiv, 3, kOpIntDiv},
    {KwMod, 3, kOpMod},           {KwAnd, 3, kOpAnd},            {KwShl, 3, kOpShl},
    {KwShr, 3, kOpShr},           {KwAs, 3, kOpAs},
};
// One above the highest operator level; once BinaryLevel's next level reaches this it parses a
// Factor instead of recursing again.
constexpr int kFactorLevel = 4;

// Decimal literals of up to this many digits are below 2^31: Longint values.
constexpr std::size_t kShortDecimal = 9;

// Every token asks for its operator several times per operand, so by index, not by search.
struct OperatorIndex {
  // Entry i holds the kOperators index for token value i, or -1 when that token is no binary
  // operator; the table has 20 entries, so an int8 holds every index.
  std::array<std::int8_t, 256> row{};
  constexpr OperatorIndex() {
    for (auto& r : row) r = -1;
    // Tokens missing from the table keep -1; if two rows shared one token, the later row would
    // win.
    for (std::size_t i = 0; i < std::size(kOperators); ++i) row[kOperators[i].token] = static_cast<std::int8_t>(i);
  }
};
// Built at compile time by the constexpr constructor, so lookups never pay for filling the table.
constexpr OperatorIndex kOperatorIndex;

// The tokens that continue a designator: a field, an index or a call's arguments.
bool StartsSelector(PascalToken token) { return token == TokPeriod || token == TokOpenBlock || token == TokOpenRound; }

// Any token that is not a binary operator gives nullptr, which is what ends BinaryLevel's loop.
const OperatorRow* FindOperator(PascalToken token) {
  const int at = kOperatorIndex.row[static_cast<std::uint8_t>(token)];
  return at < 0 ? nullptr : &kOperators[at];
}

// Resolves aliases first, so an alias and its base type give the same code; a null type gives code
// 0.
TypeCode CodeOf(TPSType* type) {
  type = FollowAlias(type);
  return type != nullptr ? type->BaseTypeCode : 0;
}

bool Is(TPSType* type, BaseType code) { return CodeOf(type) == Code(code); }

// An open array parameter type is a dynamic array whose upper name starts with "!OPENARRAYOF";
// rfind from position 0 only matches at the start, so this is a prefix test.
bool IsOpenArrayType(TPSType* type) {
  type = FollowAlias(type);
  return type != nullptr && type->BaseTypeCode == Code(BaseType::tcDynArray) &&
         type->UpperName.rfind("!OPENARRAYOF", 0) == 0;
}

// A null value, such as the missing upper bound of a single set element, counts as depth 0, so
// SetConstructor can take the max without testing for null.
std::uint32_t DepthOf(const ValuePtr& value) { return value ? value->depth : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Type predicates

bool IsBooleanType(const std::vector<TPSType*>& booleans, TPSType* type) {
  // Membership is by identity against the given list after alias resolution, so an enum shaped
  // like Boolean that is not in the list does not count.
  type = FollowAlias(type);
  return type != nullptr && std::find(booleans.begin(), booleans.end(), type) != booleans.end();
}

bool IsRealType(TPSType* type) {
  // Currency counts as a real type here, so it takes part in real arithmetic and accepts integers
  // in Compatible.
  switch (CodeOf(type)) {
    case Code(BaseType::tcSingle): case Code(BaseType::tcDouble): case Code(BaseType::tcExtended):
    case Code(BaseType::tcCurrency):
      return true;
    default:
      return false;
  }
}

// IsIntegerType gets an already resolved type, while IsRealType resolves aliases itself through
// CodeOf.
bool IsNumberType(TPSType* type) { return IsIntegerType(FollowAlias(type)) || IsRealType(type); }

// Char and PChar count with AnsiString here, so a single character joins string concatenation and
// string parameters.
bool IsAnsiLike(TPSType* type) {
  const TypeCode code = CodeOf(type);
  return code == Code(BaseType::tcAnsiString) || code == Code(BaseType::tcPChar) || code == Code(BaseType::tcChar);
}

// WideChar counts with the wide string types, mirroring how IsAnsiLike includes Char.
bool IsWideLike(TPSType* type) {
  const TypeCode code = CodeOf(type);
  return code == Code(BaseType::tcWideString) || code == Code(BaseType::tcUnicodeString) ||
         code == Code(BaseType::tcWideChar);
}

// Unlike the Like predicates, this one leaves out single characters; string indexing and var
// string parameters depend on that.
bool IsStringType(TPSType* type) {
  const TypeCode code = CodeOf(type);
  return code == Code(BaseType::tcAnsiString) || code == Code(BaseType::tcPChar) ||
         code == Code(BaseType::tcWideString) || code == Code(BaseType::tcUnicodeString);
}

// Notification variants count as variants, so operators and selectors treat them like ordinary
// Variants.
bool IsVariantType(TPSType* type) {
  const TypeCode code = CodeOf(type);
  return code == Code(BaseType::tcVariant) || code == Code(BaseType::tcNotificationVariant);
}

namespace {

// Whether a value of type `source` may be stored in a variable of type `dest`. Casts also
// allow every ordinal to become any other ordinal.
bool Compatible(const std::vector<TPSType*>& booleans, TPSType* dest, TPSType* source, bool cast) {
  // Both sides are resolved through aliases, so the identity test and the pointer casts below see
  // the underlying type objects.
  dest = FollowAlias(dest);
  source = FollowAlias(source);
  // A missing type on either side is never compatible; this rejects values such as untyped nil
  // before any base code is read.
  if (dest == nullptr || source == nullptr) return false;
  if (dest == source) return true;
  const TypeCode d = dest->BaseTypeCode;
  const TypeCode s = source->BaseTypeCode;
  const auto is_aggregate = [](TypeCode code) {
    return code == Code(BaseType::tcRecord) || code == Code(BaseType::tcStaticArray) || code == Code(BaseType::tcSet) ||
           code == Code(BaseType::tcProcPtr);
  };
  // Equal base codes are enough for scalars, so two distinct Longint type objects match; enums,
  // dynamic arrays, classes, interfaces and the aggregate kinds fall through to the structural
  // checks in the switch below.
  if (d == s && !is_aggregate(d) && d != tcEnum && d != Code(BaseType::tcDynArray) && d != Code(BaseType::tcClass) &&
      d != Code(BaseType::tcInterface)) {
    return true;
  }
  // A Variant destination takes any non-aggregate source, including strings, numbers and class
  // references.
  if (IsVariantType(dest)) return !is_aggregate(s);
  // A Variant source goes into any non-aggregate destination except a type value.
  if (IsVariantType(source)) return !is_aggregate(d) && d != tcTypeValue;
  // A Pointer on either side matches anything, with no check of the other side's kind.
  if (d == Code(BaseType::tcPointer) || s == Code(BaseType::tcPointer)) return true;
  // Integers of any width are accepted both ways with no range check; narrowing happens later at
  // conversion.
  if (IsIntegerType(dest) && IsIntegerType(source)) return true;
  // Reals take integers and other reals, but integers never take reals, so assigning a real to a
  // Longint fails.
  if (IsRealType(dest) && (IsIntegerType(source) || IsRealType(source))) return true;
  // Any string type takes any ansi or wide value, including single characters: a Char can be
  // stored in a UnicodeString.
  if (IsStringType(dest) && (IsAnsiLike(source) || IsWideLike(source))) return true;
  // Char widens to WideChar, but WideChar to Char is accepted only by the ordinal rule for casts.
  if (d == Code(BaseType::tcWideChar) && s == Code(BaseType::tcChar)) return true;
  // Distinct enum objects are compatible only when both are registered Boolean types; other enums
  // must be the same object, which the identity test already caught.
  if (d == tcEnum && s == tcEnum && IsBooleanType(booleans, dest) && IsBooleanType(booleans, source)) return true;
  const auto ordinal = [](TPSType* t) {
    return IsIntegerType(t) || t->BaseTypeCode == tcEnum || t->BaseTypeCode == Code(BaseType::tcChar) ||
           t->BaseTypeCode == Code(BaseType::tcWideChar);
  };
  // Casts allow any ordinal to become any other ordinal, for example Char(65) or an enum cast from
  // an integer.
  if (cast && ordinal(dest) && ordinal(source)) return true;
  // A cast between class types is always accepted at compile time, whatever the hierarchy.
  if (cast && d == Code(BaseType::tcClass) && s == Code(BaseType::tcClass)) return true;
  switch (d) {
    case Code(BaseType::tcSet): {
      if (s != Code(BaseType::tcSet)) return false;
      // Compares the element types of the two sets after alias resolution.
      TPSType* a = FollowAlias(static_cast<TPSSetType*>(dest)->SetType);
      TPSType* b = FollowAlias(static_cast<TPSSetType*>(source)->SetType);
      // Sets of the same elements; Char and Byte sets are each one kind whatever the type object.
      return a == b || (a != nullptr && b != nullptr && a->BaseTypeCode == b->BaseTypeCode && a->BaseTypeCode != tcEnum);
    }
    // A dynamic array accepts a dynamic or static array whose element type is the same object;
    // lengths are not compared.
    case Code(BaseType::tcDynArray):
      return (s == Code(BaseType::tcDynArray) || s == Code(BaseType::tcStaticArray)) &&
             FollowAlias(static_cast<TPSArrayType*>(dest)->ElementType) ==
                 FollowAlias(static_cast<TPSArrayType*>(source)->ElementType);
    // Static arrays need the same element type and the same length; StartOffset is not compared,
    // so array[0..4] and array[1..5] of one element type match.
    case Code(BaseType::tcStaticArray):
      return s == Code(BaseType::tcStaticArray) &&
             FollowAlias(static_cast<TPSArrayType*>(dest)->ElementType) ==
                 FollowAlias(static_cast<TPSArrayType*>(source)->ElementType) &&
             static_cast<TPSStaticArrayType*>(dest)->Length == static_cast<TPSStaticArrayType*>(source)->Length;
    // Records match by shape: the same number of fields and the same resolved type at each
    // position; field names are not compared.
    case Code(BaseType::tcRecord): {
      if (s != Code(BaseType::tcRecord)) return false;
      const auto& a = static_cast<TPSRecordType*>(dest)->Fields;
      const auto& b = static_cast<TPSRecordType*>(source)->Fields;
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (FollowAlias(a[i].Type) != FollowAlias(b[i].Type)) return false;
      }
      return true;
    }
    // Procedural types match when their declarations agree according to ProcDef.Same.
    case Code(BaseType::tcProcPtr):
      return s == Code(BaseType::tcProcPtr) &&
             static_cast<TPSProceduralType*>(dest)->ProcDef.Same(static_cast<TPSProceduralType*>(source)->ProcDef);
    case Code(BaseType::tcClass): {
      if (s != Code(BaseType::tcClass)) return false;
      // A class type with no compile-time class accepts any class; otherwise the source class must
      // be compatible with the wanted one.
      const TPSCompileTimeClass* want = static_cast<TPSClassType*>(dest)->Cl;
      const TPSCompileTimeClass* have = static_cast<TPSClassType*>(source)->Cl;
      return want == nullptr || (have != nullptr && have->IsCompatibleWith(want));
    }
    case Code(BaseType::tcInterface): {
      // An object answers for the interface at run time, or the assignment fails there.
      if (s == Code(BaseType::tcClass)) return true;
      // Interfaces are checked through the source interface's own IsCompatibleWith against the
      // destination.
      if (s != Code(BaseType::tcInterface)) return false;
      return static_cast<TPSInterfaceType*>(source)->Intf->IsCompatibleWith(static_cast<TPSInterfaceType*>(dest)->Intf.get());
    }
    default:
      return false;
  }
}

// The element type a set constructor gets from its own elements: integers make a set of
// Byte.
TPSType* NaturalElementType(TPSSymbolTable& symbols, TPSType* type) {
  // For example [1, 2] gets a set of Byte, looked up by its upper name; chars and enums keep their
  // own resolved type.
  type = FollowAlias(type);
  if (IsIntegerType(type)) return symbols.FindType(HashUpper("BYTE"));
  return type;
}

// The integer result of two integer operands: the left operand's type, unless only the
// right one is 64-bit (a 32-bit result would silently drop its high half).
TPSType* IntegerResult(TPSType* left, TPSType* right) {
  // Otherwise the left type wins, so Int64 with Byte and Byte with Int64 both give Int64, while
  // Longint with Byte gives Longint.
  if (Is(right, BaseType::tcS64) && !Is(left, BaseType::tcS64)) return right;
  return left;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Small node builders

ValuePtr CodeGenerator::NewCall(int proc_no, SourcePos where) {
  // The node carries only the procedure number and position; callers set its type and arguments
  // afterwards.
  auto node = MakeValue(ValueKind::kProcNo);
  node->proc_no = proc_no;
  node->pos = where;
  return node;
}

// proc_no must be a valid index into the procedure list; internal procedures give their own
// declaration and host procedures give their registration's, and any other kind gives null.
const TPSParametersDecl* CodeGenerator::DeclOfProc(int proc_no) const {
  TPSProcedure* procedure = c_.Procedures()[static_cast<std::size_t>(proc_no)].get();
  if (const TPSInternalProcedure* internal = procedure->Internal()) return &internal->Decl;
  if (const TPSExternalProcedure* external = procedure->External()) return &external->RegProc->Decl;
  return nullptr;
}

// Null for internal procedures; Designator uses this to decide whether a call may need the generic
// path.
TPSRegProc* CodeGenerator::HostProc(int proc_no) const {
  const TPSExternalProcedure* external = c_.Procedures()[static_cast<std::size_t>(proc_no)]->External();
  return external != nullptr ? external->RegProc : nullptr;
}

// Each element type gets one set type, cached in set_types_; since the key is the natural element,
// every integer element shares the Byte set.
TPSType* CodeGenerator::SetTypeOf(TPSType* element) {
  element = NaturalElementType(c_, element);
  if (element == nullptr) return nullptr;
  if (const auto found = set_types_.find(element); found != set_types_.end()) return found->second;
  // The cache size is appended to keep names unique, so the first set created over BYTE is named
  // "!SETOFBYTE0".
  auto type = std::make_unique<TPSSetType>("!SETOF" + element->UpperName + std::to_string(set_types_.size()), element);
  // The type object is handed to the symbol table, which owns it; the cache keeps only the raw
  // pointer.
  TPSType* added = c_.AddTypeObject(std::move(type));
  set_types_[element] = added;
  return added;
}

// Only functions declared to return the generic string type are adjusted; any other result,
// including none, is returned as declared.
TPSType* CodeGenerator::CallResultType(const TPSParametersDecl& decl, const std::vector<ValuePtr>& args) const {
  if (decl.Result == nullptr || decl.Result != c_.StringType()) return decl.Result;
  // The first argument passed to a generic string parameter decides the result; null arguments are
  // skipped.
  for (std::size_t i = 0; i < decl.Params.size() && i < args.size(); ++i) {
    if (decl.Params[i].Type != c_.StringType() || !args[i]) continue;
    TPSType* type = FollowAlias(args[i]->type);
    // WideString keeps its own type, while UnicodeString and WideChar give UnicodeString.
    if (IsWideLike(type)) return Is(type, BaseType::tcWideString) ? type : c_.FindBaseType(Code(BaseType::tcUnicodeString));
    if (Is(type, BaseType::tcAnsiString)) return type;
    // Char, PChar and Variant arguments all give AnsiString.
    return c_.FindBaseType(Code(BaseType::tcAnsiString));
  }
  return decl.Result;
}

// ---------------------------------------------------------------------------------------
// Expressions

CompileStatus CodeGenerator::Expression(ValuePtr& out) { return BinaryLevel(1, out); }

// Operators of `level` and above, left to right: one call per operand rather than one per
// precedence level.
CompileStatus CodeGenerator::BinaryLevel(int level, ValuePtr& out) {
  // The first operand is parsed before any operator is examined, so every level starts at a
  // Factor.
  VELMORA_TRY(Factor(out));
  for (;;) {
    const OperatorRow* row = FindOperator(lexer_->TokenKind());
    // An operator below this level is left unread for the caller at the lower level; for example
    // in a * b + c, the call at level 3 stops at + and level 1 takes it.
    if (row == nullptr || row->level < level) return CompileStatus::Ok();
    const SourcePos where = Here();
    // The operator is consumed only after its position is saved, so errors point at the operator.
    lexer_->NextToken();
    ValuePtr right;
    // Parsing the right side one level higher is what makes equal operators left-associative: a -
    // b - c gives b alone on the right, and the loop builds (a - b) - c.
    if (row->level + 1 < kFactorLevel) {
      VELMORA_TRY(BinaryLevel(row->level + 1, right));
    } else {
      VELMORA_TRY(Factor(right));
    }
    // out is moved in as the left operand and then replaced by the new node, which becomes the
    // left side of the next operator.
    VELMORA_TRY(MakeBinary(row->op, std::move(out), std::move(right), where, out));
  }
}

// Used by Chr, Ord, Succ, Pred, Assigned and type casts: exactly one expression enclosed in round
// brackets.
CompileStatus CodeGenerator::ParenthesisedArgument(ValuePtr& out) {
  if (lexer_->TokenKind() != TokOpenRound) return Fail(E::ErrOpenRoundExpected);
  lexer_->NextToken();
  VELMORA_TRY(Expression(out));
  if (lexer_->TokenKind() != TokCloseRound) return Fail(E::ErrCloseRoundExpected);
  lexer_->NextToken();
  return CompileStatus::Ok();
}

CompileStatus CodeGenerator::Factor(ValuePtr& out) {
  // The guard counts recursive Factor calls on nesting_ and gives up before a deeply nested
  // expression can exhaust the stack.
  NestingLevel nesting(nesting_);
  if (nesting.TooDeep()) return Fail(E::ErrCustom, std::string(kTextTooDeep));
  const SourcePos where = Here();
  switch (lexer_->TokenKind()) {
    case TokInteger:
    case TokHexInteger: {
      // The raw text keeps the digits exactly as written, with any hex prefix, for the fast path
      // and the full parser.
      const std::string_view raw = lexer_->TokenRawText();
      IntegerLiteral literal;
      // With at most 9 digits the largest value is 999,999,999, below 2^31, so the digit loop
      // cannot overflow.
      if (lexer_->TokenKind() == TokInteger && raw.size() <= kShortDecimal) {
        // Most literals: their digits read here, their type Longint whatever the digits.
        for (const char digit : raw) literal.value = literal.value * 10 + (digit - '0');
      } else {
        // Longer decimals and every hex literal go through the full parser, which also picks the
        // literal's type.
        VELMORA_TRY(ParseIntegerLiteral(raw, literal));
      }
      out = NewData(c_.FindBaseType(Code(literal.type)), literal.value, where);
      lexer_->NextToken();
      return CompileStatus::Ok();
    }
    case TokReal: {
      long double value = 0;
      VELMORA_TRY(ParseRealLiteral(lexer_->TokenRawText(), value));
      // Every real literal is typed Extended, whatever its digits.
      out = NewData(c_.FindBaseType(Code(BaseType::tcExtended)), value, where);
      lexer_->NextToken();
      return CompileStatus::Ok();
    }
    case TokString:
    case TokChar: {
      StringLiteral literal;
      // The literal reader decides between narrow and wide text and reports the type that goes
      // with it.
      VELMORA_TRY(ReadStringLiteral(*lexer_, literal));
      ConstValue::Data value;
      if (literal.is_wide) {
        value = std::move(literal.wide);
      } else {
        value = std::move(literal.narrow);
      }
      out = NewData(c_.FindBaseType(Code(literal.type)), std::move(value), where);
      return CompileStatus::Ok();
    }
    case TokOpenRound:
      // A parenthesised expression restarts at the lowest level, so the brackets override every
      // precedence.
      lexer_->NextToken();
      VELMORA_TRY(Expression(out));
      if (lexer_->TokenKind() != TokCloseRound) return Fail(E::ErrCloseRoundExpected);
      lexer_->NextToken();
      return CompileStatus::Ok();
    case KwNot: {
      lexer_->NextToken();
      ValuePtr operand;
      // The operand is a single Factor, so not a = b parses as (not a) = b.
      VELMORA_TRY(Factor(operand));
      return MakeUnary(kOpNot, std::move(operand), nullptr, where, out);
    }
    case TokMinus: {
      lexer_->NextToken();
      if (lexer_->TokenKind() == TokInteger || lexer_->TokenKind() == TokHexInteger) {
        // A negative literal takes the type its own value needs.
        IntegerLiteral literal;
        // Parsing the digits without the sign and negating afterwards lets -2147483648 be read,
        // although 2147483648 alone does not fit a Longint.
        VELMORA_TRY(ParseIntegerLiteral(lexer_->TokenRawText(), literal));
        // Negation goes through unsigned 64-bit arithmetic so that the most negative Int64 value
        // wraps instead of overflowing a signed integer.
        const auto value = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(literal.value));
        out = NewData(c_.FindBaseType(Code(IntegerLiteralType(value))), value, where);
        lexer_->NextToken();
        return CompileStatus::Ok();
      }
      ValuePtr operand;
      // Any other operand is a Factor negated by MakeUnary, which folds it when it is constant.
      VELMORA_TRY(Factor(operand));
      return MakeUnary(kOpNegate, std::move(operand), nullptr, where, out);
    }
    case TokPlus: {
      lexer_->NextToken();
      // Unary plus adds no node; it only checks that its operand is a number or a Variant.
      VELMORA_TRY(Factor(out));
      if (!IsNumberType(out->type) && !IsVariantType(out->type)) return FailAt(E::ErrTypeMismatch, where);
      return CompileStatus::Ok();
    }
    case KwNil:
      // nil starts untyped; MakeBinary, MakeCast or Coerce give it the type of whatever it meets.
      out = MakeValue(ValueKind::kNil);
      out->pos = where;
      lexer_->NextToken();
      return CompileStatus::Ok();
    case TokAt: {
      lexer_->NextToken();
      if (lexer_->TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
      const std::string name(lexer_->TokenRawText());
      // In constant mode no procedure is looked up at all, so @ always reports an unknown
      // identifier there.
      const int proc_no = constant_only_ ? -1 : c_.FindProc(name);
      // Only script-defined procedures can have their address taken; host procedures are reported
      // as unknown identifiers.
      if (proc_no < 0 || c_.Procedures()[static_cast<std::size_t>(proc_no)]->Internal() == nullptr) {
        return Fail(E::ErrUnknownIdentifier, name);
      }
      out = MakeValue(ValueKind::kProcPtr);
      out->proc_no = proc_no;
      out->pos = where;
      lexer_->NextToken();
      return CompileStatus::Ok();
    }
    case TokOpenBlock:
      return SetConstructor(out);
    case KwChr: {
      lexer_->NextToken();
      ValuePtr operand;
      VELMORA_TRY(ParenthesisedArgument(operand));
      if (!IsIntegerType(FollowAlias(operand->type))) return FailAt(E::ErrTypeMismatch, operand->pos);
      // Chr is a cast to Char through MakeCast, which folds a constant operand.
      return MakeCast(c_.FindBaseType(Code(BaseType::tcChar)), std::move(operand), where, out);
    }
    case KwOrd: {
      lexer_->NextToken();
      ValuePtr operand;
      VELMORA_TRY(ParenthesisedArgument(operand));
      TPSType* type = FollowAlias(operand->type);
      // Type names are rejected explicitly because a type value also carries a type.
      if (type == nullptr || operand->kind == ValueKind::kTypeValue ||
          !(IsIntegerType(type) || type->BaseTypeCode == tcEnum || Is(type, BaseType::tcChar) ||
            Is(type, BaseType::tcWideChar))) {
        return FailAt(E::ErrTypeMismatch, operand->pos);
      }
      // Ord of any ordinal becomes a cast to an unsigned 32-bit value.
      return MakeCast(c_.FindBaseType(Code(BaseType::tcU32)), std::move(operand), where, out);
    }
    case TokIdentifier: {
      // TokenText is the upper-case spelling, so Succ, PRED and assigned all match.
      const std::string_view upper = lexer_->TokenText();
      const bool succ = upper == "SUCC";
      // Outside constant mode these names are handled here; in constant mode they go on to
      // Designator as constant names.
      if (!constant_only_ && (succ || upper == "PRED" || upper == "ASSIGNED")) {
        const bool assigned = upper == "ASSIGNED";
        lexer_->NextToken();
        ValuePtr operand;
        VELMORA_TRY(ParenthesisedArgument(operand));
        TPSType* type = FollowAlias(operand->type);
        if (!assigned) {
          if (type == nullptr || operand->kind == ValueKind::kTypeValue || !(IsOrdinalType(type) || Is(type, BaseType::tcChar) ||
                                                                            Is(type, BaseType::tcWideChar))) {
            return FailAt(E::ErrTypeMismatch, operand->pos);
          }
          // The step is a Longint constant 1, added for Succ and subtracted for Pred.
          ValuePtr one = NewData(c_.FindBaseType(Code(BaseType::tcS32)), std::int64_t{1}, where);
          auto node = MakeValue(ValueKind::kBinOp);
          node->op = succ ? kOpAdd : kOpSub;
          // The node is built directly rather than through MakeBinary, so the result keeps the
          // operand's type: Succ of a Char is a Char.
          node->type = operand->type;
          node->pos = where;
          node->depth = operand->depth + 1;
          node->left = std::move(operand);
          node->right = std::move(one);
          // A constant operand is folded at once; when FoldBinary declines, the node is returned
          // unfolded.
          if (node->left->kind == ValueKind::kData) {
            ConstValue folded;
            bool done = false;
            VELMORA_TRY(FoldBinary(node->op, *node->left, *node->right, node->type, folded, done));
            if (done) {
              out = NewData(node->type, std::move(folded.Value), where);
              return CompileStatus::Ok();
            }
          }
          out = std::move(node);
          return CompileStatus::Ok();
        }
        // Constants cannot be tested with Assigned, since only run-time values are checked.
        if (type == nullptr || operand->kind == ValueKind::kTypeValue || operand->kind == ValueKind::kData) {
          return FailAt(E::ErrTypeMismatch, operand->pos);
        }
        // A procedure variable is compared with nil, giving the same node as writing X <> nil.
        if (type->BaseTypeCode == Code(BaseType::tcProcPtr)) {
          auto nil = MakeValue(ValueKind::kNil);
          nil->pos = where;
          return MakeBinary(kOpNotEqual, std::move(operand), std::move(nil), where, out);
        }
        // Other types call the internal !ASSIGNED routine, and kCallOwnTypes marks the call as
        // taking its argument types from the argument values.
        const int proc_no = c_.FindProc("!ASSIGNED");
        out = NewCall(proc_no, where);
        out->op = kCallOwnTypes;
        out->type = boolean_;
        out->depth = operand->depth + 1;
        out->args.push_back(std::move(operand));
        return CompileStatus::Ok();
      }
      // Every other identifier is a name, which may carry selectors and calls.
      VELMORA_TRY(Designator(out));
      // Only string indexes and notification variants read differently from how they are written.
      if (out->kind != ValueKind::kStringIndex && out->kind != ValueKind::kNotification) return CompileStatus::Ok();
      return MakeReadable(out);
    }
    default:
      return Fail(E::ErrSyntaxError);
  }
}

CompileStatus CodeGenerator::SetConstructor(ValuePtr& out) {
  // The constructor is a kArray node: args holds each element or range start, and range_ends holds
  // the matching upper bound or null.
  out = MakeValue(ValueKind::kArray);
  out->pos = Here();
  lexer_->NextToken();
  // An empty constructor [] is returned with no elements; its set type must later come from the
  // other operand or a target.
  if (lexer_->TokenKind() == TokCloseBlock) {
    lexer_->NextToken();
    return CompileStatus::Ok();
  }
  for (;;) {
    ValuePtr element;
    VELMORA_TRY(Expression(element));
    ValuePtr high;
    if (lexer_->TokenKind() == TokTwoDots) {
      lexer_->NextToken();
      VELMORA_TRY(Expression(high));
    }
    // Depth is one more than the deepest element or bound, so a constructor full of calls still
    // respects the depth limit.
    out->depth = std::max({out->depth, DepthOf(element) + 1, DepthOf(high) + 1});
    out->args.push_back(std::move(element));
    // A null is pushed even for single elements, which keeps range_ends the same length as args.
    out->range_ends.push_back(std::move(high));
    if (lexer_->TokenKind() == TokCloseBlock) break;
    // Any other separator reports a missing closing bracket.
    if (lexer_->TokenKind() != TokComma) return Fail(E::ErrCloseBlockExpected);
    lexer_->NextToken();
  }
  // Consumes the closing bracket that ended the loop.
  lexer_->NextToken();
  return CompileStatus::Ok();
}

// ---------------------------------------------------------------------------------------
// Names and selectors

CompileStatus CodeGenerator::Designator(ValuePtr& out) {
  const SourcePos where = Here();
  // The view stays valid only while the source text is alive; it is copied into a std::string
  // wherever an error keeps the name.
  const std::string_view name = lexer_->TokenRawText();  // a view into the source text
  // In constant mode only named constants resolve; any other name is an unknown identifier.
  if (constant_only_) {
    const TPSConstant* constant = ResolveConstantName(c_, name);
    if (constant == nullptr) return Fail(E::ErrUnknownIdentifier, std::string(name));
    out = MakeValue(ValueKind::kData);
    out->data = constant->Value;
    out->type = constant->Value.Type;
    out->pos = where;
    lexer_->NextToken();
    return CompileStatus::Ok();
  }
  // Identifier tokens resolve by their upper text and precomputed hash; other tokens fall back to
  // the raw name.
  const ResolvedName resolved = lexer_->TokenKind() == TokIdentifier
                                    ? ResolveUpperName(c_, proc_->context, lexer_->TokenText(), lexer_->TokenHash())
                                    : ResolveName(c_, proc_->context, name);
  switch (resolved.kind) {
    case NameKind::kWithField: {
      out = MakeValue(ValueKind::kAllocatedStackVar);
      // A with target lives in an allocated stack cell that holds a reference, and the field
      // becomes a selector on that cell.
      const WithTarget& target = proc_->context.with_targets[resolved.with_level];
      out->index = static_cast<std::uint32_t>(target.cell);
      out->by_reference = true;
      TPSSubSelector selector;
      selector.number = static_cast<std::uint32_t>(resolved.index);
      selector.type = resolved.type;
      out->selectors.push_back(std::move(selector));
      out->type = resolved.type;
      break;
    }
    case NameKind::kResult:
    case NameKind::kParameter: {
      out = MakeValue(ValueKind::kParamVar);
      out->index = static_cast<std::uint32_t>(resolved.index);
      out->type = resolved.type;
      // The result variable is always addressed by reference and flagged, so assignments write
      // into the caller's result.
      if (resolved.kind == NameKind::kResult) {
        out->by_reference = true;
        out->is_result = true;
      } else {
        const TPSParametersDecl& decl = proc_->proc->Decl;
        // When the function has a result, parameter slot 0 belongs to the result, so slot 2 refers
        // to Params[1].
        const std::size_t param = static_cast<std::size_t>(resolved.index - (decl.Result != nullptr ? 1 : 0));
        // Every mode except a plain value parameter is accessed through a reference.
        out->by_reference = decl.Params[param].Mode != ParamMode::ParamIn;
      }
      break;
    }
    case NameKind::kLocalVariable:
      out = MakeValue(ValueKind::kLocalVar);
      out->index = static_cast<std::uint32_t>(resolved.index);
      out->type = resolved.type;
      break;
    case NameKind::kGlobalVariable:
      // Notification variants are not read directly; MakeReadable later turns this node into a
      // getter call by variable name.
      if (CodeOf(resolved.type) == Code(BaseType::tcNotificationVariant)) {
        out = MakeValue(ValueKind::kNotification);
        out->index = static_cast<std::uint32_t>(resolved.index);
        out->type = c_.FindType(HashUpper("VARIANT"));
        break;
      }
      out = MakeValue(ValueKind::kGlobalVar);
      out->index = static_cast<std::uint32_t>(resolved.index);
      out->type = resolved.type;
      break;
    case NameKind::kType:
      // A type name consumes its own token, because its three forms each read further tokens.
      lexer_->NextToken();
      if (lexer_->TokenKind() == TokOpenRound) {
        ValuePtr operand;
        VELMORA_TRY(ParenthesisedArgument(operand));
        VELMORA_TRY(MakeReadable(operand));
        // T(x) is a class cast or an ordinary conversion, and its result may itself carry
        // selectors.
        if (IsClassCast(resolved.type, *operand)) {
          VELMORA_TRY(ClassCast(resolved.type, std::move(operand), where, out));
        } else {
          VELMORA_TRY(MakeCast(resolved.type, std::move(operand), where, out));
        }
        return Selectors(out);
      }
      // T.Name calls a constructor of the type.
      if (lexer_->TokenKind() == TokPeriod) {
        VELMORA_TRY(ConstructorCall(resolved.type, where, out));
        return Selectors(out);
      }
      // A bare type name becomes a type value, the form SizeOf, Low, High, is and as accept.
      out = MakeValue(ValueKind::kTypeValue);
      out->type = resolved.type;
      out->pos = where;
      return CompileStatus::Ok();
    case NameKind::kProcedure: {
      lexer_->NextToken();
      TPSRegProc* host = HostProc(resolved.index);
      bool generic = false;
      if (host != nullptr) {
        // A host procedure with any untyped parameter goes through GenericCall, which handles the
        // built-ins that take type names or a variable number of arguments.
        for (const TPSParameterDecl& param : host->Decl.Params) generic = generic || param.Type == nullptr;
      }
      if (generic) {
        VELMORA_TRY(GenericCall(out, resolved.index, *host, where));
      } else {
        out = NewCall(resolved.index, where);
        // Ordinary procedures may be called without brackets when they have no parameters.
        VELMORA_TRY(CallArguments(out, *DeclOfProc(resolved.index), true));
      }
      return Selectors(out);
    }
    case NameKind::kConstant:
      out = MakeValue(ValueKind::kData);
      // A named constant becomes a copy of its stored value, so it folds like a literal.
      out->data = resolved.constant->Value;
      out->type = resolved.constant->Value.Type;
      break;
    case NameKind::kWithMember: {
      // The member of a class with target, as if written after the target and a period.
      const WithTarget& target = proc_->context.with_targets[resolved.with_level];
      out = MakeValue(ValueKind::kAllocatedStackVar);
      out->index = static_cast<std::uint32_t>(target.cell);
      out->by_reference = true;
      out->type = target.type;
      out->pos = where;
      bool ended = false;
      // ClassMember reads the member name from the current token; ended tells whether the member
      // already consumed everything that can follow it.
      VELMORA_TRY(ClassMember(out, ClassOf(target.type), ended));
      return ended ? CompileStatus::Ok() : Selectors(out);
    }
    case NameKind::kUnknown:
      return Fail(E::ErrUnknownIdentifier, std::string(name));
  }
  // Shared tail for the cases that break: the name's token is consumed here.
  out->pos = where;
  lexer_->NextToken();
  // Most names stand alone.
  return StartsSelector(lexer_->TokenKind()) ? Selectors(out) : CompileStatus::Ok();
}

// Called on a value that may be followed by periods, brackets or call arguments; it applies them
// left to right until a token that continues nothing.
CompileStatus CodeGenerator::Selectors(ValuePtr& value) {
  if (!StartsSelector(lexer_->TokenKind())) return CompileStatus::Ok();
  for (;;) {
    const SourcePos where = Here();
    TPSType* type = FollowAlias(value->type);
    // Selectors need a variable base; a call result is wrapped in a kComputed node so fields and
    // indexes can apply to the computed value, and any other non-variable is an error.
    const auto as_variable = [&]() -> CompileStatus {
      if (value->IsVariableKind()) return CompileStatus::Ok();
      if (!value->IsCall()) return FailAt(E::ErrVariableExpected, where);
      auto computed = MakeValue(ValueKind::kComputed);
      computed->type = value->type;
      computed->pos = value->pos;
      computed->depth = value->depth + 1;
      computed->base = std::move(value);
      value = std::move(computed);
      return CompileStatus::Ok();
    };
    switch (lexer_->TokenKind()) {
      case TokPeriod: {
        // Interface and Variant members are parsed by their own routines, which read the period
        // themselves.
        if (type != nullptr && type->BaseTypeCode == Code(BaseType::tcInterface)) {
          VELMORA_TRY(InterfaceMember(value));
          break;
        }
        if (IsVariantType(type)) {
          bool ended = false;
          VELMORA_TRY(VariantMember(value, ended));
          if (ended) return CompileStatus::Ok();
          break;
        }
        lexer_->NextToken();
        if (lexer_->TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
        // Class members consume their own tail when ended is set, which stops this loop.
        if (type != nullptr && type->BaseTypeCode == Code(BaseType::tcClass)) {
          bool ended = false;
          VELMORA_TRY(ClassMember(value, ClassOf(type), ended));
          if (ended) return CompileStatus::Ok();
          break;
        }
        const std::string field_name(lexer_->TokenRawText());
        if (type == nullptr || type->BaseTypeCode != Code(BaseType::tcRecord)) {
          return Fail(E::ErrUnknownIdentifier, field_name);
        }
        auto* record = static_cast<TPSRecordType*>(type);
        // Fields are found by their upper-case name.
        const int field = record->FindField(lexer_->TokenText());
        if (field < 0) return Fail(E::ErrUnknownIdentifier, field_name);
        VELMORA_TRY(as_variable());
        TPSSubSelector selector;
        selector.number = static_cast<std::uint32_t>(field);
        // The selector records the field's index and type; no new node is made, the chain grows on
        // the same value.
        selector.type = record->Fields[static_cast<std::size_t>(field)].Type;
        value->selectors.push_back(std::move(selector));
        value->type = record->Fields[static_cast<std::size_t>(field)].Type;
        lexer_->NextToken();
        break;
      }
      case TokOpenBlock: {
        const bool array = type != nullptr && (type->BaseTypeCode == Code(BaseType::tcDynArray) ||
                                               type->BaseTypeCode == Code(BaseType::tcStaticArray));
        const bool text = IsStringType(type) || IsVariantType(type);
        // Brackets after a class object read its default property.
        if (type != nullptr && type->BaseTypeCode == Code(BaseType::tcClass)) {
          bool ended = false;
          VELMORA_TRY(DefaultPropertyAccess(value, ended));
          if (ended) return CompileStatus::Ok();
          break;
        }
        // Any other type leaves the bracket unread for the caller.
        if (!array && !text) return CompileStatus::Ok();
        lexer_->NextToken();
        ValuePtr index;
        VELMORA_TRY(Expression(index));
        // Every index must be an integer type; characters and enums are rejected.
        if (!IsIntegerType(FollowAlias(index->type))) return FailAt(E::ErrTypeMismatch, index->pos);
        if (lexer_->TokenKind() != TokCloseBlock) return Fail(E::ErrCloseBlockExpected);
        lexer_->NextToken();
        if (text) {
          // A string or Variant index stops the chain: the node is returned at once, so no
          // selector can follow it.
          auto node = MakeValue(ValueKind::kStringIndex);
          // The index kind records whether the base is a Variant, a wide string or an ansi string,
          // and MakeReadable picks its getter by this kind.
          node->op = IsVariantType(type) ? kIndexVariant : IsWideLike(type) ? kIndexWide : kIndexAnsi;
          node->type = node->op == kIndexVariant ? c_.FindType(HashUpper("VARIANT"))
                       : node->op == kIndexWide  ? c_.FindBaseType(Code(BaseType::tcWideChar))
                                                 : c_.FindBaseType(Code(BaseType::tcChar));
          node->pos = value->pos;
          node->depth = std::max(value->depth, index->depth) + 1;
          node->left = std::move(value);
          node->right = std::move(index);
          value = std::move(node);
          return CompileStatus::Ok();
        }
        VELMORA_TRY(as_variable());
        auto* array_type = static_cast<TPSArrayType*>(type);
        TPSSubSelector selector;
        selector.type = array_type->ElementType;
        // Static arrays may start at any offset; dynamic arrays always start at 0.
        const std::int32_t low = type->BaseTypeCode == Code(BaseType::tcStaticArray)
                                     ? static_cast<TPSStaticArrayType*>(type)->StartOffset
                                     : 0;
        if (index->kind == ValueKind::kData) {
          // A constant index becomes a fixed element number: in array[5..9], a[7] selects element
          // 2.
          selector.number = static_cast<std::uint32_t>(index->data.GetInt() - low);
        } else {
          // A run-time index is kept with the array's low bound, and the depth grows with the
          // index expression.
          selector.by_value = true;
          selector.low_bound = low;
          value->depth = std::max(value->depth, index->depth + 1);
          selector.index = std::move(index);
        }
        value->selectors.push_back(std::move(selector));
        value->type = array_type->ElementType;
        break;
      }
      case TokOpenRound: {
        // Round brackets start a call only on a variable of procedural type; anything else leaves
        // them for the caller.
        if (type == nullptr || type->BaseTypeCode != Code(BaseType::tcProcPtr) || !value->IsVariableKind()) {
          return CompileStatus::Ok();
        }
        auto call = MakeValue(ValueKind::kProcVal);
        call->pos = value->pos;
        call->depth = value->depth + 1;
        call->left = std::move(value);
        value = std::move(call);
        // Brackets are required here, since the variable's name alone already reads the procedure
        // value.
        VELMORA_TRY(CallArguments(value, static_cast<TPSProceduralType*>(type)->ProcDef, false));
        break;
      }
      default:
        return CompileStatus::Ok();
    }
  }
}

CompileStatus CodeGenerator::MakeReadable(ValuePtr& value) {
  // A string or Variant index turns into a call of the matching getter, with the indexed value and
  // the index as its two arguments.
  if (value->kind == ValueKind::kStringIndex) {
    // The getter is chosen by the index kind's numeric value, so this order must follow the kIndex
    // constants.
    static constexpr std::string_view kGetters[] = {"STRGET", "WSTRGET", "VARARRAYGET"};
    ValuePtr call = NewCall(c_.FindProc(kGetters[value->op]), value->pos);
    call->type = value->type;
    call->depth = value->depth;
    call->args.push_back(std::move(value->left));
    call->args.push_back(std::move(value->right));
    // A base that is not a variable, such as a call result, is wrapped in a kComputed node before
    // being passed.
    if (!call->args[0]->IsVariable()) {
      auto computed = MakeValue(ValueKind::kComputed);
      computed->type = call->args[0]->type;
      computed->pos = call->args[0]->pos;
      computed->base = std::move(call->args[0]);
      call->args[0] = std::move(computed);
    }
    value = std::move(call);
  } else if (value->kind == ValueKind::kNotification) {
    // A notification variant is read by calling !NOTIFICATIONVARIANTGET with the variable's name
    // as an AnsiString constant.
    ValuePtr call = NewCall(c_.FindProc("!NOTIFICATIONVARIANTGET"), value->pos);
    call->type = value->type;
    call->args.push_back(NewData(c_.FindBaseType(Code(BaseType::tcAnsiString)), c_.Vars()[value->index]->Name, value->pos));
    value = std::move(call);
  }
  return CompileStatus::Ok();
}

// ---------------------------------------------------------------------------------------
// Calls

CompileStatus CodeGenerator::CallArguments(ValuePtr& call, const TPSParametersDecl& decl, bool allow_no_parens) {
  // The position before any argument is where a wrong argument count is reported when none was
  // read.
  const SourcePos where = Here();
  std::vector<ValuePtr>& args = call->args;
  if (lexer_->TokenKind() == TokOpenRound) {
    lexer_->NextToken();
    // Empty brackets give no arguments, the same as having none at all.
    if (lexer_->TokenKind() == TokCloseRound) {
      lexer_->NextToken();
    } else {
      // One allocation for the list rather than one per doubling.
      args.reserve(decl.Params.size());
      for (;;) {
        ValuePtr arg;
        VELMORA_TRY(Expression(arg));
        // Checked as soon as an extra argument is parsed, so with two parameters the error points
        // at the third argument.
        if (args.size() >= decl.Params.size()) return FailAt(E::ErrInvalidNumberOfParameters, arg->pos);
        call->depth = std::max(call->depth, arg->depth + 1);
        args.push_back(std::move(arg));
        if (lexer_->TokenKind() == TokCloseRound) break;
        if (lexer_->TokenKind() != TokComma) return Fail(E::ErrCloseRoundExpected);
        lexer_->NextToken();
      }
      lexer_->NextToken();
    }
  } else if (!allow_no_parens && !decl.Params.empty()) {
    return Fail(E::ErrOpenRoundExpected);
  }
  // Also catches too few arguments, and a missing list for a procedure that has parameters.
  if (args.size() != decl.Params.size()) return FailAt(E::ErrInvalidNumberOfParameters, where);
  // Arguments are checked only after all have been parsed, so set constructors and nil can take
  // their parameter's type.
  for (std::size_t i = 0; i < args.size(); ++i) VELMORA_TRY(CheckArgument(args[i], decl.Params[i]));
  // Set after the checks, because a generic string result follows the type of a checked argument.
  call->type = CallResultType(decl, args);
  // Guards the depth reached by long or nested argument lists.
  if (call->depth > kMaxValueDepth) return Fail(E::ErrCustom, std::string(kTextTooDeep));
  return CompileStatus::Ok();
}

CompileStatus CodeGenerator::CheckArgument(ValuePtr& arg, const TPSParameterDecl& param) {
  TPSType* want = param.Type;
  // By-value parameters take any compatible value and convert it; the other modes need a variable
  // of a matching kind.
  if (param.Mode == ParamMode::ParamIn) {
    // An untyped parameter accepts any typed value; a set constructor is typed by its own
    // elements, since there is no parameter type to suggest one.
    if (want == nullptr) {
      if (arg->kind == ValueKind::kTypeValue) return FailAt(E::ErrTypeMismatch, arg->pos);
      if (arg->kind == ValueKind::kArray) return CoerceSet(arg, nullptr);
      if (arg->type == nullptr) return FailAt(E::ErrTypeMismatch, arg->pos);
      return CompileStatus::Ok();
    }
    // A generic string parameter takes ansi, wide or Variant values unconverted; CallResultType
    // then follows their type.
    if (want == c_.StringType()) {
      if (!IsAnsiLike(arg->type) && !IsWideLike(arg->type) && !IsVariantType(arg->type)) {
        return FailAt(E::ErrTypeMismatch, arg->pos);
      }
      return CompileStatus::Ok();
    }
    return Coerce(arg, want);
  }
  // A parameter passed by reference must receive a variable.
  if (!arg->IsVariable()) return FailAt(E::ErrVariableExpected, arg->pos);
  if (want == nullptr) return CompileStatus::Ok();
  if (want == c_.StringType()) {
    if (!IsStringType(arg->type)) return FailAt(E::ErrTypeMismatch, arg->pos);
    return CompileStatus::Ok();
  }
  // Open arrays need only compatibility, so a static array can be passed.
  if (IsOpenArrayType(want)) {
    if (!Compatible(boolean_types_, want, arg->type, false)) return FailAt(E::ErrTypeMismatch, arg->pos);
    return CompileStatus::Ok();
  }
  // Beyond compatibility, the executor kinds must be equal: a Byte variable cannot be passed for a
  // var Longint, although Compatible alone would allow it.
  if (!Compatible(boolean_types_, want, arg->type, false) || ExecutorCode(want) != ExecutorCode(arg->type)) {
    return FailAt(E::ErrTypeMismatch, arg->pos);
  }
  return CompileStatus::Ok();
}

namespace {

// The size SizeOf reports: the container's value size of the type.
std::int64_t SizeOfType(TPSType* type) {
  // A missing type has size 0.
  type = FollowAlias(type);
  if (type == nullptr) return 0;
  switch (type->BaseTypeCode) {
    case Code(BaseType::tcRecord): {
      std::int64_t size = 0;
      // A record's size is the sum of its fields' sizes, with no padding between them.
      for (const auto& field : static_cast<TPSRecordType*>(type)->Fields) size += SizeOfType(field.Type);
      return size;
    }
    case Code(BaseType::tcStaticArray): {
      auto* array = static_cast<TPSStaticArrayType*>(type);
      // A static array's size is its length times the size of one element.
      return SizeOfType(array->ElementType) * array->Length;
    }
    case Code(BaseType::tcSet): return static_cast<TPSSetType*>(type)->ByteSize();
    default: {
      // A negative fixed size means the executor size is not fixed; SizeOf reports 0 for those
      // types.
      const int size = FixedValueSize(ExecutorCode(type));
      return size < 0 ? 0 : size;
    }
  }
}

}  // namespace

CompileStatus CodeGenerator::GenericCall(ValuePtr& out, int proc_no, TPSRegProc& reg, SourcePos where) {
  // A view: each comparison below is a length test, not a call.
  const std::string_view name = reg.UpperName;
  // These names come in upper case, so a plain comparison is enough.
  const bool inc_dec = name == "INC" || name == "DEC";
  const bool bounds = name == "LOW" || name == "HIGH";
  const bool size_of = name == "SIZEOF";
  if (!inc_dec && !bounds && !size_of && name != "LENGTH" && name != "INCLUDE" && name != "EXCLUDE") {
    // Every other generic host procedure is an ordinary call whose untyped parameters accept
    // anything.
    out = NewCall(proc_no, where);
    return CallArguments(out, reg.Decl, true);
  }
  // Arguments of these may be type names and need not match the declaration's count.
  std::vector<ValuePtr> args;
  // These routines always need brackets; missing ones report a wrong parameter count at the
  // current token.
  if (lexer_->TokenKind() != TokOpenRound) return FailAt(E::ErrInvalidNumberOfParameters, Here());
  args.reserve(2);
  lexer_->NextToken();
  // At least one argument is parsed, so args[0] exists below.
  for (;;) {
    ValuePtr arg;
    VELMORA_TRY(Expression(arg));
    args.push_back(std::move(arg));
    if (lexer_->TokenKind() == TokCloseRound) break;
    if (lexer_->TokenKind() != TokComma) return Fail(E::ErrCloseRoundExpected);
    lexer_->NextToken();
  }
  lexer_->NextToken();
  // Inc and Dec accept one or two arguments; the others must match their declared parameter count.
  const std::size_t wanted = inc_dec ? args.size() : reg.Decl.Params.size();
  if (args.size() != wanted || (inc_dec && args.size() > 2)) return FailAt(E::ErrInvalidNumberOfParameters, where);
  TPSValue& first = *args[0];
  TPSType* type = FollowAlias(first.type);

  if (inc_dec) {
    // Inc and Dec change their first argument, so it must be a variable of an ordinal type; a
    // second argument is the integer step.
    if (!first.IsVariable()) return FailAt(E::ErrVariableExpected, first.pos);
    if (type == nullptr || !(IsIntegerType(type) || type->BaseTypeCode == tcEnum || Is(type, BaseType::tcChar) ||
                             Is(type, BaseType::tcWideChar))) {
      return FailAt(E::ErrTypeMismatch, first.pos);
    }
    if (args.size() == 2 && !IsIntegerType(FollowAlias(args[1]->type))) return FailAt(E::ErrTypeMismatch, args[1]->pos);
    out = NewCall(proc_no, where);
    // The call's op tells whether it adds or subtracts; no result type is set.
    out->op = name == "INC" ? kCallInc : kCallDec;
    out->args = std::move(args);
    return CompileStatus::Ok();
  }
  if (name == "INCLUDE" || name == "EXCLUDE") {
    if (!first.IsVariable()) return FailAt(E::ErrVariableExpected, first.pos);
    if (type == nullptr || type->BaseTypeCode != Code(BaseType::tcSet)) return FailAt(E::ErrTypeMismatch, first.pos);
    // The element is first fitted to the set's element type, which also range-checks a constant
    // against the set's bits.
    VELMORA_TRY(Coerce(args[1], static_cast<TPSSetType*>(type)->SetType));
    // The executor takes the element as a byte.
    ValuePtr element;
    const SourcePos element_pos = args[1]->pos;
    // The checked element is then cast to Byte for the executor.
    VELMORA_TRY(MakeCast(c_.FindType(HashUpper("BYTE")), std::move(args[1]), element_pos, element));
    args[1] = std::move(element);
    out = NewCall(proc_no, where);
    out->args = std::move(args);
    return CompileStatus::Ok();
  }
  const bool type_named = first.kind == ValueKind::kTypeValue;
  TPSType* s32 = c_.FindType(HashUpper("LONGINT"));
  if (size_of) {
    // A set constructor has no type until fitted, so SizeOf rejects it.
    if (first.kind == ValueKind::kArray) return FailAt(E::ErrTypeMismatch, first.pos);
    // SizeOf always folds into a Longint constant, whether it was given a type name or a value.
    out = NewData(s32, SizeOfType(type), where);
    return CompileStatus::Ok();
  }
  if (name == "LENGTH") {
    if (type_named || first.kind == ValueKind::kArray) return FailAt(E::ErrTypeMismatch, first.pos);
    // Constant strings fold to their length: Length('abc') gives 3, and a wide constant counts
    // UTF-16 units.
    if (first.kind == ValueKind::kData) {
      if (const auto* text = std::get_if<std::string>(&first.data.Value)) {
        out = NewData(s32, static_cast<std::int64_t>(text->size()), where);
        return CompileStatus::Ok();
      }
      if (const auto* wide = std::get_if<std::u16string>(&first.data.Value)) {
        out = NewData(s32, static_cast<std::int64_t>(wide->size()), where);
        return CompileStatus::Ok();
      }
      return FailAt(E::ErrTypeMismatch, first.pos);
    }
    // A static array's length is fixed, so it folds to a constant too.
    if (Is(type, BaseType::tcStaticArray)) {
      out = NewData(s32, static_cast<std::int64_t>(static_cast<TPSStaticArrayType*>(type)->Length), where);
      return CompileStatus::Ok();
    }
    // Strings, dynamic arrays, Chars and Variants are measured by calling the host procedure at
    // run time.
    if (!(IsStringType(type) || Is(type, BaseType::tcDynArray) || Is(type, BaseType::tcChar) || IsVariantType(type))) {
      return FailAt(E::ErrTypeMismatch, first.pos);
    }
    out = NewCall(proc_no, where);
    out->args = std::move(args);
    out->type = reg.Decl.Result;
    return CompileStatus::Ok();
  }
  // Low and High: constants for ordinal types and static arrays, a call otherwise.
  const bool high = name == "HIGH";
  // Type names and values both reach the constant cases; set constructors do not.
  if (type != nullptr && (type_named || first.kind != ValueKind::kArray)) {
    std::int64_t low_value = 0;
    std::int64_t high_value = 0;
    TPSType* result = type;
    bool known = true;
    if (type->BaseTypeCode == tcEnum) {
      // Enums run from 0 to their HighValue.
      high_value = static_cast<TPSEnumType*>(type)->HighValue;
    } else if (Is(type, BaseType::tcStaticArray)) {
      auto* array = static_cast<TPSStaticArrayType*>(type);
      low_value = array->StartOffset;
      // Static array bounds are Longint constants: array[5..9] gives Low 5 and High 5 + 5 - 1 = 9.
      high_value = static_cast<std::int64_t>(array->StartOffset) + array->Length - 1;
      result = s32;
    } else {
      switch (ExecutorCode(type)) {
        case BaseType::tcU8: high_value = 255; break;
        case BaseType::tcS8: low_value = -128; high_value = 127; break;
        case BaseType::tcU16: high_value = 65535; break;
        case BaseType::tcS16: low_value = -32768; high_value = 32767; break;
        // Written as a 64-bit literal because 4294967295 does not fit a 32-bit int.
        case BaseType::tcU32: high_value = 4294967295LL; break;
        case BaseType::tcS32: low_value = -2147483648LL; high_value = 2147483647LL; break;
        case BaseType::tcS64: low_value = INT64_MIN; high_value = INT64_MAX; break;
        case BaseType::tcChar:
          // Char bounds are single-character strings holding byte 0 or byte 255.
          out = NewData(type, std::string(1, high ? '\xFF' : '\0'), where);
          return CompileStatus::Ok();
        // Any other type, WideChar included, is not folded here and falls to the checks that
        // follow.
        default: known = false; break;
      }
    }
    if (known) {
      out = NewData(result, high ? high_value : low_value, where);
      return CompileStatus::Ok();
    }
  }
  // Only ansi-like values and dynamic arrays reach the run-time call; type names and other values
  // fail.
  if (type_named || first.kind == ValueKind::kArray ||
      !(IsAnsiLike(type) || Is(type, BaseType::tcDynArray))) {
    return FailAt(E::ErrTypeMismatch, first.pos);
  }
  out = NewCall(proc_no, where);
  out->args = std::move(args);
  out->type = reg.Decl.Result;
  return CompileStatus::Ok();
}

// ---------------------------------------------------------------------------------------
// Typing

TPSType* CodeGenerator::BinaryResultType(std::uint8_t op, TPSValue& left, TPSValue& right) {
  // Returns the result type, or null when the operator does not apply to these operands;
  // MakeBinary turns null into a type mismatch.
  TPSType* l = FollowAlias(left.type);
  TPSType* r = FollowAlias(right.type);
  // Integers on both sides are most operations: the rules below come to this for them.
  const auto plain = [](const TPSValue& value) {
    return value.kind != ValueKind::kTypeValue && value.kind != ValueKind::kNil;
  };
  // Type values and nil are excluded so that their placeholder types cannot pass as integers.
  if (IsIntegerType(l) && IsIntegerType(r) && plain(left) && plain(right)) {
    // Relies on the numeric order of the op codes: kOpGreaterEqual to kOpNotEqual are the
    // comparisons, and codes up to kOpIntDiv other than kOpAs are arithmetic and logic; any other
    // op goes on to the full rules.
    if (op >= kOpGreaterEqual && op <= kOpNotEqual) return boolean_;
    if (op == kOpShl || op == kOpShr) return left.type;
    if (op <= kOpIntDiv && op != kOpAs) return IntegerResult(left.type, right.type);
  }
  const auto is_class = [](TPSType* t) { return t != nullptr && t->BaseTypeCode == Code(BaseType::tcClass); };
  if (op == kOpAs) {
    // as needs a class value on the left and a class type name on the right, and yields that class
    // type.
    return right.kind == ValueKind::kTypeValue && is_class(l) && is_class(r) ? right.type : nullptr;
  }
  if (op == kOpIs) {
    return right.kind == ValueKind::kTypeValue && is_class(l) && is_class(r) ? boolean_ : nullptr;
  }
  // Outside is and as, a type value is never an operand, nor is a value with no type.
  if (left.kind == ValueKind::kTypeValue || right.kind == ValueKind::kTypeValue || l == nullptr || r == nullptr) {
    return nullptr;
  }
  const bool equality = op == kOpEqual || op == kOpNotEqual;
  // nil combines only through = or <> with PChar, AnsiString, class, interface or procedural
  // values.
  if (left.kind == ValueKind::kNil || right.kind == ValueKind::kNil) {
    TPSType* other = left.kind == ValueKind::kNil ? r : l;
    const TypeCode code = other->BaseTypeCode;
    const bool nil_able = code == Code(BaseType::tcPChar) || code == Code(BaseType::tcAnsiString) ||
                          code == Code(BaseType::tcClass) || code == Code(BaseType::tcInterface) ||
                          code == Code(BaseType::tcProcPtr);
    return equality && nil_able ? boolean_ : nullptr;
  }
  if (op == kOpIn) {
    if (r->BaseTypeCode == Code(BaseType::tcSet)) {
      TPSType* element = FollowAlias(static_cast<TPSSetType*>(r)->SetType);
      // The element fits when it is the same type, or both are integers, both Chars or both
      // Booleans.
      const bool fits = element == l || (IsIntegerType(element) && IsIntegerType(l)) ||
                        (element != nullptr && element->BaseTypeCode == Code(BaseType::tcChar) &&
                         l->BaseTypeCode == Code(BaseType::tcChar)) ||
                        (IsBooleanType(boolean_types_, element) && IsBooleanType(boolean_types_, l));
      return fits ? boolean_ : nullptr;
    }
    // in also tests membership in a TVARIANTARRAY value.
    if (r == FollowAlias(c_.FindType(HashUpper("TVARIANTARRAY")))) return boolean_;
    return nullptr;
  }
  const bool lv = IsVariantType(l);
  const bool rv = IsVariantType(r);
  const auto simple = [&](TPSType* t) {
    return IsVariantType(t) || IsNumberType(t) || IsAnsiLike(t) || IsWideLike(t) || t->BaseTypeCode == tcEnum;
  };
  if (IsComparisonOp(op)) {
    // A comparison with a Variant on either side is allowed against numbers, strings, characters,
    // enums and other Variants.
    if ((lv && simple(r)) || (rv && simple(l))) return boolean_;
    const bool strict = op == kOpLess || op == kOpGreater;
    if (IsNumberType(l) && IsNumberType(r)) return boolean_;
    if ((IsAnsiLike(l) || IsWideLike(l)) && (IsAnsiLike(r) || IsWideLike(r))) return boolean_;
    if (l->BaseTypeCode == Code(BaseType::tcSet) && r->BaseTypeCode == Code(BaseType::tcSet)) {
      // Sets compare only with =, <>, <= and >=, for inclusion; < and > are rejected.
      return !strict && Compatible(boolean_types_, l, r, false) ? boolean_ : nullptr;
    }
    if (l->BaseTypeCode == tcEnum && r->BaseTypeCode == tcEnum) {
      return l == r || (IsBooleanType(boolean_types_, l) && IsBooleanType(boolean_types_, r)) ? boolean_ : nullptr;
    }
    // From here on only = and <> remain: classes, interfaces and procedural values compare by
    // identity, and records compare when compatible.
    if (!equality) return nullptr;
    if (is_class(l) && is_class(r)) return boolean_;
    if (l->BaseTypeCode == Code(BaseType::tcInterface) && r->BaseTypeCode == Code(BaseType::tcInterface)) return boolean_;
    if (l->BaseTypeCode == Code(BaseType::tcProcPtr) && r->BaseTypeCode == Code(BaseType::tcProcPtr)) return boolean_;
    if (l->BaseTypeCode == Code(BaseType::tcRecord) && Compatible(boolean_types_, l, r, false)) return boolean_;
    return nullptr;
  }
  // Arithmetic with a Variant yields the Variant's own type, on whichever side it stands.
  if (lv && simple(r)) return left.type;
  if (rv && simple(l)) return right.type;
  const bool li = IsIntegerType(l);
  const bool ri = IsIntegerType(r);
  // Integers follow IntegerResult, an integer with a real takes the real, and two reals take the
  // left one: Single + Double gives Single.
  const auto numeric = [&]() -> TPSType* {
    if (li && ri) return IntegerResult(left.type, right.type);
    if (li && IsRealType(r)) return right.type;
    if (IsRealType(l) && (ri || IsRealType(r))) return left.type;
    return nullptr;
  };
  const bool sets = l->BaseTypeCode == Code(BaseType::tcSet) && r->BaseTypeCode == Code(BaseType::tcSet) &&
                    Compatible(boolean_types_, l, r, false);
  switch (op) {
    case kOpAdd:
      // + on compatible sets is set union, typed as the left set.
      if (sets) return left.type;
      if (TPSType* number = numeric()) return number;
      // Ansi-like operands concatenate to AnsiString, so Char + Char gives AnsiString; any wide
      // side gives UnicodeString.
      if (IsAnsiLike(l) && IsAnsiLike(r)) return c_.FindBaseType(Code(BaseType::tcAnsiString));
      if ((IsAnsiLike(l) || IsWideLike(l)) && (IsAnsiLike(r) || IsWideLike(r))) {
        return c_.FindBaseType(Code(BaseType::tcUnicodeString));
      }
      return nullptr;
    case kOpSub:
    case kOpMul:
      if (sets) return left.type;
      return numeric();
    case kOpDivide:
    case kOpIntDiv:
      // / takes its type from the operands as well, so two integers divide to an integer type.
      return numeric();
    case kOpMod:
      return li && ri ? IntegerResult(left.type, right.type) : nullptr;
    case kOpShl:
    case kOpShr:
      // A shift keeps the type of the value being shifted.
      return li && ri ? left.type : nullptr;
    case kOpAnd:
    case kOpOr:
    case kOpXor:
      if (li && ri) return IntegerResult(left.type, right.type);
      // On Booleans, and, or and xor are logical and keep the left type.
      if (IsBooleanType(boolean_types_, l) && IsBooleanType(boolean_types_, r)) return left.type;
      return nullptr;
    default:
      return nullptr;
  }
}

void CodeGenerator::ConstantOperandWarnings(std::uint8_t op, const TPSValue& left, const TPSValue& right) {
  // Only Boolean and and or with exactly one constant operand warn; two constants fold instead and
  // two variables say nothing.
  if (!IsBooleanType(boolean_types_, left.type) || !IsBooleanType(boolean_types_, right.type)) return;
  const bool left_constant = left.kind == ValueKind::kData;
  if (left_constant == (right.kind == ValueKind::kData)) return;
  const TPSValue& constant = left_constant ? left : right;
  const bool truth = constant.data.GetInt() != 0;
  const auto warn = [&](WarningCode code, std::string_view param) {
    // The warning points at the constant operand rather than the operator.
    c_.MakeWarning({}, code, param).SetCustomPosition(constant.pos.position, constant.pos.row, constant.pos.col);
  };
  if (op == kOpAnd) {
    if (!truth) {
      // x and False always evaluates to False, while True and x has a needless True and.
      warn(WarningCode::WarnAlwaysEvaluates, "False");
    } else {
      warn(WarningCode::WarnNotNeeded, left_constant ? "\"True and\"" : "\"and True\"");
    }
  } else if (truth) {
    // x or True always evaluates to True, while False or x has a needless False or.
    warn(WarningCode::WarnAlwaysEvaluates, "True");
  } else {
    warn(WarningCode::WarnNotNeeded, left_constant ? "\"False or\"" : "\"or False\"");
  }
}

CompileStatus CodeGenerator::MakeBinary(std::uint8_t op, ValuePtr left, ValuePtr right, SourcePos where, ValuePtr& out) {
  // Set constructors take the type the other operand suggests.
  if (left->kind == ValueKind::kArray) {
    // A constructor on the left takes the right side's set type when there is one, and otherwise
    // its own elements decide.
    TPSType* other = FollowAlias(right->type);
    VELMORA_TRY(CoerceSet(left, other != nullptr && other->BaseTypeCode == Code(BaseType::tcSet) ? other : nullptr));
  }
  if (right->kind == ValueKind::kArray) {
    TPSType* other = FollowAlias(left->type);
    TPSType* set = nullptr;
    // For in, the constructor is a set of the left operand's type: c in ['a'..'z'] with a Char c
    // makes a set of Char, and an integer makes a set of Byte.
    if (op == kOpIn) {
      if (other == nullptr || left->kind == ValueKind::kTypeValue) return FailAt(E::ErrTypeMismatch, where);
      set = SetTypeOf(other);
    } else if (other != nullptr && other->BaseTypeCode == Code(BaseType::tcSet)) {
      set = other;
    }
    VELMORA_TRY(CoerceSet(right, set));
  }
  // nil takes the other side's type here, which BinaryResultType then uses for its nil rules.
  if (left->kind == ValueKind::kNil && right->kind != ValueKind::kNil) left->type = right->type;
  if (right->kind == ValueKind::kNil && left->kind != ValueKind::kNil) right->type = left->type;
  // @Proc is fitted to the other side's procedural type, so comparing it with a procedure variable
  // type-checks the signature.
  if (left->kind == ValueKind::kProcPtr && right->type != nullptr) VELMORA_TRY(Coerce(left, right->type));
  if (right->kind == ValueKind::kProcPtr && left->type != nullptr) VELMORA_TRY(Coerce(right, left->type));

  // Typing runs only after constructors, nil and @ have their types.
  TPSType* type = BinaryResultType(op, *left, *right);
  if (type == nullptr) return FailAt(E::ErrTypeMismatch, where);
  // A set constant against a set of another (compatible) type is written as that type.
  if (left->kind == ValueKind::kData && Is(left->type, BaseType::tcSet) && Is(right->type, BaseType::tcSet)) {
    // A set constant facing another compatible set type is retyped, which resizes its bytes to
    // match.
    VELMORA_TRY(Coerce(left, right->type));
  } else if (right->kind == ValueKind::kData && Is(right->type, BaseType::tcSet) && Is(left->type, BaseType::tcSet)) {
    VELMORA_TRY(Coerce(right, left->type));
  }
  // Only and/or of a constant and a variable Boolean warn: most operations skip the call.
  if (op == kOpAnd || op == kOpOr) ConstantOperandWarnings(op, *left, *right);
  if (left->kind == ValueKind::kData && right->kind == ValueKind::kData) {
    ConstValue folded;
    bool done = false;
    // Folding needs both sides to be constants; done stays false when the operation is not folded,
    // and the node is built anyway.
    CompileStatus status = FoldBinary(op, *left, *right, type, folded, done);
    if (!status) {
      // A fold error without a position is placed at the operator.
      if (status.has_position()) return status;
      return FailAt(status.code(), where, status.param());
    }
    if (done) {
      // The folded constant takes the left operand's position, like the node built below.
      out = NewData(type, std::move(folded.Value), left->pos);
      return CompileStatus::Ok();
    }
  }
  auto node = MakeValue(ValueKind::kBinOp);
  node->op = op;
  node->type = type;
  node->pos = left->pos;
  node->depth = std::max(left->depth, right->depth) + 1;
  // A chain of operators raises depth by one per node; past the limit the expression is rejected
  // instead of building an over-deep tree.
  if (node->depth > kMaxValueDepth) return FailAt(E::ErrCustom, where, std::string(kTextTooDeep));
  node->left = std::move(left);
  node->right = std::move(right);
  out = std::move(node);
  return CompileStatus::Ok();
}

// The type argument is used only by kOpConvert, as the target; not and negation replace it with
// the operand's type.
CompileStatus CodeGenerator::MakeUnary(std::uint8_t op, ValuePtr operand, TPSType* type, SourcePos where, ValuePtr& out) {
  TPSType* operand_type = FollowAlias(operand->type);
  if (operand->kind == ValueKind::kTypeValue || operand_type == nullptr) return FailAt(E::ErrTypeMismatch, where);
  if (op == kOpNot) {
    // not works bitwise on integers and logically on Booleans, and also accepts Variants.
    if (!IsBooleanType(boolean_types_, operand_type) && !IsIntegerType(operand_type) && !IsVariantType(operand_type)) {
      return FailAt(E::ErrTypeMismatch, where);
    }
    type = operand->type;
  } else if (op == kOpNegate) {
    if (!IsNumberType(operand_type) && !IsVariantType(operand_type)) return FailAt(E::ErrTypeMismatch, where);
    type = operand->type;
  }
  if (operand->kind == ValueKind::kData) {
    ConstValue folded;
    bool done = false;
    // As in MakeBinary, a constant operand folds when the folder can handle it, and fold errors
    // without a position go to the operator.
    CompileStatus status = FoldUnary(op, *operand, type, folded, done);
    if (!status) {
      if (status.has_position()) return status;
      return FailAt(status.code(), where, status.param());
    }
    if (done) {
      out = NewData(type, std::move(folded.Value), where);
      return CompileStatus::Ok();
    }
  }
  auto node = MakeValue(ValueKind::kUnOp);
  node->op = op;
  node->type = type;
  node->pos = where;
  node->depth = operand->depth + 1;
  if (node->depth > kMaxValueDepth) return FailAt(E::ErrCustom, where, std::string(kTextTooDeep));
  node->left = std::move(operand);
  out = std::move(node);
  return CompileStatus::Ok();
}

CompileStatus CodeGenerator::MakeCast(TPSType* target, ValuePtr operand, SourcePos where, ValuePtr& out) {
  // A constructor cast to a set type takes that type; otherwise its own elements decide.
  if (operand->kind == ValueKind::kArray) {
    VELMORA_TRY(CoerceSet(operand, Is(target, BaseType::tcSet) ? target : nullptr));
  }
  // nil and @Proc are only retyped; with cast set, @Proc may also become an integer.
  if (operand->kind == ValueKind::kNil || operand->kind == ValueKind::kProcPtr) {
    VELMORA_TRY(Coerce(operand, target, true));
    out = std::move(operand);
    return CompileStatus::Ok();
  }
  // Casts are checked with the looser cast rules of Compatible, so ordinals and classes may change
  // type.
  if (operand->kind == ValueKind::kTypeValue || !Compatible(boolean_types_, target, operand->type, true)) {
    return FailAt(E::ErrTypeMismatch, where);
  }
  // Casting to the type a value already has adds no node.
  if (FollowAlias(target) == FollowAlias(operand->type)) {
    out = std::move(operand);
    return CompileStatus::Ok();
  }
  // Any other cast becomes a kOpConvert node, folded when its operand is constant.
  return MakeUnary(kOpConvert, std::move(operand), target, where, out);
}

// ---------------------------------------------------------------------------------------
// Fitting values to their targets

CompileStatus CodeGenerator::Coerce(ValuePtr& value, TPSType* target, bool cast) {
  // Fits a value to a target type in place: untyped values get the target type, constructors are
  // built for it, and everything else is checked with Compatible.
  TPSType* type = FollowAlias(target);
  if (type == nullptr) return FailAt(E::ErrTypeMismatch, value->pos);
  switch (value->kind) {
    case ValueKind::kNil: {
      const TypeCode code = type->BaseTypeCode;
      // nil fits only reference-like targets: classes, interfaces, procedural types, PChar,
      // AnsiString, dynamic arrays and Variants.
      if (code != Code(BaseType::tcClass) && code != Code(BaseType::tcInterface) && code != Code(BaseType::tcProcPtr) &&
          code != Code(BaseType::tcPChar) && code != Code(BaseType::tcAnsiString) && code != Code(BaseType::tcDynArray) &&
          !IsVariantType(type)) {
        return FailAt(E::ErrTypeMismatch, value->pos);
      }
      value->type = target;
      return CompileStatus::Ok();
    }
    case ValueKind::kProcPtr: {
      // The cast is sound because Factor produces @ values only for internal procedures.
      const auto* procedure =
          static_cast<const TPSInternalProcedure*>(c_.Procedures()[static_cast<std::size_t>(value->proc_no)].get());
      if (type->BaseTypeCode != Code(BaseType::tcProcPtr) ||
          !static_cast<TPSProceduralType*>(type)->ProcDef.Same(procedure->Decl)) {
        // A signature mismatch passes only in a cast to an integer type.
        if (!(cast && IsIntegerType(type))) return FailAt(E::ErrTypeMismatch, value->pos);
      }
      value->type = target;
      return CompileStatus::Ok();
    }
    case ValueKind::kArray:
      // A constructor becomes a set for set targets, or an element list for dynamic arrays; ranges
      // are not allowed in the list.
      if (type->BaseTypeCode == Code(BaseType::tcSet)) return CoerceSet(value, type);
      if (type->BaseTypeCode == Code(BaseType::tcDynArray)) {
        TPSType* element = static_cast<TPSArrayType*>(type)->ElementType;
        // A Pointer element type takes any typed value as it is; other element types fit each
        // element to themselves.
        const bool any = Is(element, BaseType::tcPointer);
        for (std::size_t i = 0; i < value->args.size(); ++i) {
          if (value->range_ends[i]) return FailAt(E::ErrTypeMismatch, value->range_ends[i]->pos);
          VELMORA_TRY(MakeReadable(value->args[i]));
          if (any) {
            if (value->args[i]->kind == ValueKind::kArray || value->args[i]->kind == ValueKind::kTypeValue ||
                value->args[i]->type == nullptr) {
              return FailAt(E::ErrTypeMismatch, value->args[i]->pos);
            }
          } else {
            VELMORA_TRY(Coerce(value->args[i], element));
          }
        }
        value->type = target;
        return CompileStatus::Ok();
      }
      return FailAt(E::ErrTypeMismatch, value->pos);
    // A type name is never a value that can be fitted.
    case ValueKind::kTypeValue:
      return FailAt(E::ErrTypeMismatch, value->pos);
    default:
      break;
  }
  // Other values are only checked; their node keeps its own type unless it is a set constant.
  if (!Compatible(boolean_types_, type, value->type, cast)) return FailAt(E::ErrTypeMismatch, value->pos);
  if (value->kind == ValueKind::kData && type->BaseTypeCode == Code(BaseType::tcSet)) {
    // Same elements, perhaps another set type: the bytes are resized to the target's.
    auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value->data.Value);
    // A set constant being fitted to another set type is padded or cut to the target's byte size.
    if (bytes != nullptr) bytes->resize(static_cast<TPSSetType*>(type)->ByteSize(), 0);
    value->type = target;
    value->data.Type = target;
  }
  return CompileStatus::Ok();
}

CompileStatus CodeGenerator::CoerceSet(ValuePtr& value, TPSType* set_type) {
  // Values that are not constructors are fitted by Coerce instead.
  if (value->kind != ValueKind::kArray) return Coerce(value, set_type);
  // Elements and bounds are made readable first, so string indexes and notification variants
  // become getter calls before being typed.
  for (ValuePtr& element : value->args) VELMORA_TRY(MakeReadable(element));
  for (ValuePtr& element : value->range_ends) {
    if (element) VELMORA_TRY(MakeReadable(element));
  }
  if (set_type == nullptr) {
    // An empty constructor with no suggested type cannot be typed.
    if (value->args.empty()) return FailAt(E::ErrTypeMismatch, value->pos);
    set_type = SetTypeOf(value->args.front()->type);
    if (set_type == nullptr) return FailAt(E::ErrTypeMismatch, value->pos);
  }
  auto* set = static_cast<TPSSetType*>(FollowAlias(set_type));
  TPSType* element_type = set->SetType;
  // BitCount bounds every member: an ordinal at or beyond it does not fit the set.
  const std::uint32_t bits = set->BitCount();
  std::vector<std::uint8_t> bytes(set->ByteSize(), 0);
  bool constant = true;
  const auto ordinal = [&](TPSValue& element, std::int64_t& out) -> CompileStatus {
    if (const auto* text = std::get_if<std::string>(&element.data.Value)) {
      // Character constants contribute their first code unit, and an empty string counts as 0.
      out = text->empty() ? 0 : static_cast<unsigned char>((*text)[0]);
    } else if (const auto* wide = std::get_if<std::u16string>(&element.data.Value)) {
      out = wide->empty() ? 0 : (*wide)[0];
    } else {
      out = element.data.GetInt();
    }
    if (out < 0 || out >= bits) return FailAt(E::ErrTypeMismatch, element.pos);
    return CompileStatus::Ok();
  };
  for (std::size_t i = 0; i < value->args.size(); ++i) {
    ValuePtr& low = value->args[i];
    ValuePtr& high = value->range_ends[i];
    // Each element is fitted to the set's element type before its value is read.
    VELMORA_TRY(Coerce(low, element_type));
    if (high) VELMORA_TRY(Coerce(high, element_type));
    if (low->kind != ValueKind::kData || (high && high->kind != ValueKind::kData)) {
      // Ranges with bounds known only at run time are not supported.
      if (high) return FailAt(E::ErrTypeMismatch, high->pos);
      constant = false;
      continue;
    }
    std::int64_t from = 0;
    VELMORA_TRY(ordinal(*low, from));
    std::int64_t to = from;
    if (high) VELMORA_TRY(ordinal(*high, to));
    // Bits are set from low to high inclusive: ['a'..'c'] sets bits 97 to 99, which are bits 1 to
    // 3 of byte 12; a range whose high end is below its low end sets none.
    for (std::int64_t bit = from; bit <= to; ++bit) {
      bytes[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
  }
  if (constant) {
    // When every element is constant, the whole constructor becomes one set constant.
    value = NewData(set_type, std::move(bytes), value->pos);
    return CompileStatus::Ok();
  }
  // Otherwise the node stays a constructor, typed as the set, and its data holds the bits of the
  // constant elements.
  value->type = set_type;
  value->data.Type = set_type;
  value->data.Value = std::move(bytes);  // the constant part
  return CompileStatus::Ok();
}

// ---------------------------------------------------------------------------------------
// Constant expressions

CompileStatus CodeGenerator::ReadConstantExpression(TPSPascalParser& lexer, ConstValue& out) {
  // The current lexer and mode are saved, so a constant can be read from another source in the
  // middle of a compile.
  TPSPascalParser* saved_lexer = lexer_;
  const bool saved_mode = constant_only_;
  lexer_ = &lexer;
  constant_only_ = true;
  ValuePtr value;
  // Steps below are guarded by status rather than VELMORA_TRY, so the lexer and mode are restored
  // even when parsing fails.
  CompileStatus status = Expression(value);
  // A constant set is typed by its own elements.
  if (status && value->kind == ValueKind::kArray) status = CoerceSet(value, nullptr);
  // The result must have folded to a single constant.
  if (status && value->kind != ValueKind::kData) status = FailAt(E::ErrTypeMismatch, value->pos);
  if (status) out = value->data;
  lexer_ = saved_lexer;
  constant_only_ = saved_mode;
  return status;
}

}  // namespace velmora::engine::compiler
