// The type grammar, the declaration-string grammar and the script's type, var and const
// sections.
#include <algorithm>
#include <array>
#include <utility>

#include "engine/common/opcodes.h"
#include "engine/compiler/literals.h"
#include "engine/compiler/symboltable.h"

namespace velmora::engine::compiler {

namespace {

// The current identifier as the lexer read it: upper-case and hashed already.
HashedName TokenName(const TPSPascalParser& lexer) { return {lexer.TokenText(), lexer.TokenHash()}; }

using E = ErrorCode;

// Wraps an error code and its optional message parameter in a failing CompileStatus, so every
// parse step reports errors as values instead of throwing.
CompileStatus Fail(ErrorCode code, std::string param = {}) { return CompileStatus::Error(code, std::move(param)); }

// Checks the current token, then moves past it.
CompileStatus Expect(TPSPascalParser& lexer, PascalToken kind, ErrorCode error) {
  // On a mismatch the lexer is not advanced, so it stays on the offending token for the message.
  if (lexer.TokenKind() != kind) return Fail(error);
  lexer.NextToken();
  return CompileStatus::Ok();
}

// Evaluates the step once and returns its failing status from the enclosing function. The
// do/while(false) makes the macro a single statement that needs its trailing semicolon and works
// after an if or else.
#define VELMORA_TRY(expression)                    \
  do {                                             \
    CompileStatus velmora_status = (expression);   \
    if (!velmora_status) return velmora_status;    \
  } while (false)

// Copies the current token's start offset, line and column into a declaration. Call it before
// NextToken so the position is that of the name itself.
void RecordPosition(const TPSPascalParser& lexer, TPSDeclaration& where) {
  where.DeclarePos = lexer.TokenStart();
  where.DeclareRow = lexer.Line();
  where.DeclareCol = lexer.Column();
}

// A name of a list as read: a view into the source text, which outlives the list.
struct ListedName : TPSDeclaration {
  std::string_view name;   // as written
  // Compared first in duplicate checks, so SameUpper only runs for names whose hashes already
  // match.
  std::uint32_t hash = 0;  // of the upper-case spelling
};

// `written` spelled in upper case is `upper` (ASCII letters only, as names are folded).
bool SameUpper(std::string_view written, std::string_view upper) {
  // Different lengths mean different names. Otherwise each written byte is folded to upper case
  // and compared with the upper-case spelling, so "Count" matches "COUNT". Bytes outside a-z are
  // compared unchanged.
  if (written.size() != upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    char c = written[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// The names of one list. Lists are nearly always a few names: those stay on the stack.
class NameList {
 public:
  NameList() = default;
  // Copying is deleted because data_ may point into this object's own inline_ array, and a copy
  // would keep pointing at the source's storage.
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;

  const ListedName* begin() const { return data_; }
  const ListedName* end() const { return data_ + size_; }
  std::size_t size() const { return size_; }
  // Returns a default entry for the caller to fill. The reference is valid only until the next
  // Add, because a growth moves every entry.
  ListedName& Add() {
    if (size_ == capacity_) Grow();
    return data_[size_++];
  }

 private:
  // Doubles the capacity into a new heap vector and copies the current entries over: 8 inline,
  // then 16, 32 and so on. After the first growth inline_ is no longer used, and each later growth
  // copies out of spill_ before replacing it.
  void Grow() {
    std::vector<ListedName> bigger(capacity_ * 2);
    std::copy(begin(), end(), bigger.begin());
    spill_ = std::move(bigger);
    data_ = spill_.data();
    capacity_ = spill_.size();
  }

  static constexpr std::size_t kInline = 8;
  std::array<ListedName, kInline> inline_;
  // Points at inline_ until the first growth, then at spill_'s buffer. size_ and capacity_ always
  // count entries in whichever storage is current.
  ListedName* data_ = inline_.data();
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
  std::vector<ListedName> spill_;
};

// Reads `a, b, c`: identifiers separated by commas, each neither `taken` (given the
// hashed upper-case name) nor an earlier name of the list.
template <typename Taken>
CompileStatus ReadNameList(TPSPascalParser& lexer, const Taken& taken, NameList& names) {
  // Each pass reads one identifier. The loop ends after a name that is not followed by a comma,
  // leaving the lexer on that token, typically the colon the caller expects next.
  for (;;) {
    if (lexer.TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
    const HashedName upper = TokenName(lexer);
    // A name is rejected if the caller's predicate finds it taken, or if an earlier name of this
    // list matches by hash and then by spelling. For example, `a, b, A` fails on the third name,
    // reported with the raw text 'A'.
    bool duplicate = taken(upper);
    for (const ListedName& earlier : names) {
      duplicate = duplicate || (earlier.hash == upper.hash && SameUpper(earlier.name, upper.upper));
    }
    if (duplicate) return Fail(E::ErrDuplicateIdentifier, std::string(lexer.TokenRawText()));
    // The entry keeps the spelling as written for the declaration, and the hash of the upper-case
    // form for later comparisons.
    ListedName& name = names.Add();
    name.name = lexer.TokenRawText();
    name.hash = upper.hash;
    RecordPosition(lexer, name);
    lexer.NextToken();
    if (lexer.TokenKind() != TokComma) return CompileStatus::Ok();
    lexer.NextToken();
  }
}

// Sets accept only enumeration, tcChar and tcU8 element types; a null type counts as none.
bool IsSetElementType(const TPSType* type) {
  return type != nullptr && (type->BaseTypeCode == tcEnum || type->BaseTypeCode == Code(BaseType::tcChar) ||
                             type->BaseTypeCode == Code(BaseType::tcU8));
}

}  // namespace

// Runs the heading grammar over its own copy of the text with a fresh lexer, so declaration
// strings and script headings share one parser.
CompileStatus TPSSymbolTable::ParseDeclarationString(std::string_view text, const HeadingOptions& options,
                                                     ParsedHeading& out) {
  TPSPascalParser lexer;
  lexer.SetSource(std::string(text));
  return ParseHeading(lexer, options, out);
}

// Leaves the lexer after the result type, or after the parameter list when there is no result
// type.
CompileStatus TPSSymbolTable::ParseHeading(TPSPascalParser& lexer, const HeadingOptions& options,
                                           ParsedHeading& out) {
  // Reset first, so no name, parameters or flags from an earlier use of out remain.
  out = ParsedHeading{};
  switch (lexer.TokenKind()) {
    case KwFunction: out.IsFunction = true; break;
    case KwProcedure: break;
    case KwConstructor:
      // `constructor` is accepted only when the options name a class; otherwise it is reported
      // like any other token that cannot start a heading.
      if (options.constructor_class == nullptr) return Fail(E::ErrIdentifierExpected);
      out.IsConstructor = true;
      break;
    default: return Fail(E::ErrIdentifierExpected);
  }
  lexer.NextToken();
  // Procedural types skip the name, so Name stays empty and no position is recorded.
  if (options.has_name) {
    if (lexer.TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
    out.Name = std::string(lexer.TokenRawText());
    RecordPosition(lexer, out);
    lexer.NextToken();
  }
  // The upper-case routine name lets a parameter spelled like the routine be rejected as a
  // duplicate, as in `function Max(Max: Integer)`.
  const std::string upper_name = UpperName(out.Name);

  // The parameter list is optional, and `()` gives no parameters.
  if (lexer.TokenKind() == TokOpenRound) {
    lexer.NextToken();
    if (lexer.TokenKind() == TokCloseRound) {
      lexer.NextToken();
    } else {
      // Each pass reads one group such as `var a, b: Integer`, ended by `;` or by the closing
      // parenthesis.
      for (;;) {
        // `const` parameters keep the ParamIn mode; only `var` and `out` change it.
        ParamMode mode = ParamMode::ParamIn;
        if (lexer.TokenKind() == KwConst) {
          lexer.NextToken();
        } else if (lexer.TokenKind() == KwVar) {
          mode = ParamMode::ParamVar;
          lexer.NextToken();
        } else if (lexer.TokenKind() == KwOut) {
          mode = ParamMode::ParamOut;
          lexer.NextToken();
        }
        // Marks where this group's parameters start, so the type read after the colon is given to
        // them alone.
        const std::size_t group_start = out.Decl.Params.size();
        NameList names;
        VELMORA_TRY(ReadNameList(
            lexer,
            [&](const HashedName& name) {
              // A name is taken if it equals the routine's name or any parameter of an earlier
              // group. Repeats within the current group are caught by ReadNameList itself.
              if (name.upper == upper_name) return true;
              for (const TPSParameterDecl& other : out.Decl.Params) {
                if (other.Matches(name.hash, name.upper)) return true;
              }
              return false;
            },
            names));
        // A procedure's parameters live as long as the compilation: no room to spare.
        out.Decl.Params.reserve(out.Decl.Params.size() + names.size());
        for (const ListedName& name : names) {
          // Parameters are added untyped first, then given the recorded position of their name by
          // copying its declaration part.
          static_cast<TPSDeclaration&>(out.Decl.AddParam(name.name, mode, nullptr)) = name;
        }
        VELMORA_TRY(Expect(lexer, TokColon, E::ErrColonExpected));
        TPSType* type = nullptr;
        if (lexer.TokenKind() == KwConst) {
          lexer.NextToken();  // untyped: accepts any type
        } else if (lexer.TokenKind() == KwArray && options.allow_open_arrays) {
          lexer.NextToken();
          // With anonymous types allowed, `array [` starts a static array with bounds.
          // ParseArrayType is entered after the keyword, which is what it expects.
          if (lexer.TokenKind() == TokOpenBlock && options.allow_anonymous_types) {
            VELMORA_TRY(ParseArrayType(lexer, {}, type));  // a static array, not an open one
          } else {
            VELMORA_TRY(Expect(lexer, KwOf, E::ErrOfExpected));
            TPSType* element = nullptr;
            // `array of const` leaves the element null, which OpenArrayType takes to mean array of
            // const.
            if (lexer.TokenKind() == KwConst) {
              lexer.NextToken();
            } else {
              if (lexer.TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
              element = FindType(TokenName(lexer));
              if (element == nullptr) return Fail(E::ErrUnknownType, std::string(lexer.TokenRawText()));
            }
            type = OpenArrayType(element);
            // An element type with no open-array form rejects the heading.
            if (type == nullptr) return Fail(E::ErrTypeMismatch);
            // The element name is passed only after OpenArrayType succeeds, so a type-mismatch
            // error leaves the lexer on it. `const` was already consumed above.
            if (element != nullptr) lexer.NextToken();
          }
        } else if (options.allow_anonymous_types) {
          VELMORA_TRY(ParseType(lexer, {}, type));
        } else {
          if (lexer.TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
          type = FindType(TokenName(lexer));
          if (type == nullptr) return Fail(E::ErrUnknownType, std::string(lexer.TokenRawText()));
          lexer.NextToken();
        }
        // Every parameter of the group gets the same type, or null for untyped `const`.
        for (std::size_t i = group_start; i < out.Decl.Params.size(); ++i) out.Decl.Params[i].Type = type;
        // `)` ends the list; otherwise a `;` must come before the next group. A `;` directly
        // before `)` therefore fails on the next pass as a missing identifier.
        if (lexer.TokenKind() == TokCloseRound) {
          lexer.NextToken();
          break;
        }
        VELMORA_TRY(Expect(lexer, TokSemicolon, E::ErrSemicolonExpected));
      }
    }
  }

  // A function's result must be an existing named type, not a type text; a constructor's result is
  // the class given in the options.
  if (out.IsFunction) {
    VELMORA_TRY(Expect(lexer, TokColon, E::ErrColonExpected));
    if (lexer.TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
    out.Decl.Result = FindType(TokenName(lexer));
    if (out.Decl.Result == nullptr) return Fail(E::ErrUnknownType, std::string(lexer.TokenRawText()));
    lexer.NextToken();
  } else if (out.IsConstructor) {
    out.Decl.Result = options.constructor_class;
  }
  return CompileStatus::Ok();
}

// Dispatches on the first token. Each branch that builds a type registers it through AddTypeObject
// before returning it; a plain type name without a given name returns the existing type instead.
CompileStatus TPSSymbolTable::ParseType(TPSPascalParser& lexer, std::string_view name, TPSType*& out) {
  out = nullptr;
  const bool named = !name.empty();
  // Unnamed types still get a generated name, which AddTypeObject indexes like any other.
  const std::string type_name = named ? std::string(name) : AnonymousName();

  switch (lexer.TokenKind()) {
    // Procedural types reuse the heading grammar without a name, and only the parameter and result
    // declaration is kept.
    case KwProcedure:
    case KwFunction: {
      HeadingOptions options;
      options.has_name = false;
      ParsedHeading heading;
      VELMORA_TRY(ParseHeading(lexer, options, heading));
      auto type = std::make_unique<TPSProceduralType>(type_name);
      type->ProcDef = std::move(heading.Decl);
      out = AddTypeObject(std::move(type));
      return CompileStatus::Ok();
    }
    case KwSet: {
      lexer.NextToken();
      VELMORA_TRY(Expect(lexer, KwOf, E::ErrOfExpected));
      if (lexer.TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
      TPSType* element = FindType(TokenName(lexer));
      if (element == nullptr) return Fail(E::ErrUnknownType, std::string(lexer.TokenRawText()));
      // For example, `set of Integer` is a type mismatch.
      if (!IsSetElementType(element)) return Fail(E::ErrTypeMismatch);
      lexer.NextToken();
      out = AddTypeObject(std::make_unique<TPSSetType>(type_name, element));
      return CompileStatus::Ok();
    }
    // An enumeration `(Red, Green, Blue)`: one or more names separated by commas.
    case TokOpenRound: {
      lexer.NextToken();
      std::vector<std::pair<std::string, TPSDeclaration>> values;
      for (;;) {
        if (lexer.TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
        // A value named like an existing type is reported as a duplicate.
        if (FindType(TokenName(lexer)) != nullptr) {
          return Fail(E::ErrDuplicateIdentifier, std::string(lexer.TokenRawText()));
        }
        TPSDeclaration where;
        RecordPosition(lexer, where);
        values.emplace_back(std::string(lexer.TokenRawText()), where);
        lexer.NextToken();
        // A token other than `)` or a comma after a value reports a missing closing parenthesis.
        if (lexer.TokenKind() == TokCloseRound) break;
        VELMORA_TRY(Expect(lexer, TokComma, E::ErrCloseRoundExpected));
      }
      lexer.NextToken();
      auto owned = std::make_unique<TPSEnumType>(type_name);
      // HighValue is the last ordinal: `(Red, Green, Blue)` gives 2. The list always has at least
      // one value, so the subtraction cannot wrap.
      owned->HighValue = static_cast<std::uint32_t>(values.size() - 1);
      TPSEnumType* type = AddTypeObject(std::move(owned));
      // Each value becomes a constant of the new type whose value is its position (Red 0, Green 1,
      // Blue 2). The constants are created after the type so they can refer to it.
      for (std::size_t i = 0; i < values.size(); ++i) {
        TPSConstant* constant = NewConstant(values[i].first, type);
        static_cast<TPSDeclaration&>(*constant) = values[i].second;
        constant->SetInt(static_cast<std::int64_t>(i));
      }
      out = type;
      return CompileStatus::Ok();
    }
    case KwArray:
      lexer.NextToken();
      return ParseArrayType(lexer, name, out);
    case KwRecord: {
      lexer.NextToken();
      // Added to the type list only when complete, so no field can name the record itself.
      auto record = std::make_unique<TPSRecordType>(type_name);
      // At least one field: a container cannot hold a record without fields.
      if (lexer.TokenKind() == KwEnd) return Fail(E::ErrIdentifierExpected);
      // Each pass reads one field group `a, b: T;`. Every group needs its semicolon, including the
      // last one before `end`.
      while (lexer.TokenKind() != KwEnd) {
        const std::size_t group_start = record->Fields.size();
        NameList names;
        // Field names must be unique only within this record.
        VELMORA_TRY(ReadNameList(
            lexer, [&](const HashedName& name) { return record->FindField(name.upper) >= 0; }, names));
        for (const ListedName& name : names) record->AddField(name.name, nullptr);
        VELMORA_TRY(Expect(lexer, TokColon, E::ErrColonExpected));
        TPSType* field_type = nullptr;
        // A field type may be any type text, so nested records, arrays and enumerations become
        // anonymous types of their own.
        VELMORA_TRY(ParseType(lexer, {}, field_type));
        for (std::size_t i = group_start; i < record->Fields.size(); ++i) record->Fields[i].Type = field_type;
        VELMORA_TRY(Expect(lexer, TokSemicolon, E::ErrSemicolonExpected));
      }
      // Steps past `end`.
      lexer.NextToken();
      out = AddTypeObject(std::move(record));
      return CompileStatus::Ok();
    }
    // Interfaces always get a name: an unnamed one uses the generated name.
    case KwInterface:
      return ParseInterfaceType(lexer, named ? name : std::string_view(type_name), out);
    case TokIdentifier: {
      TPSType* target = FindType(TokenName(lexer));
      if (target == nullptr) return Fail(E::ErrUnknownType, std::string(lexer.TokenRawText()));
      lexer.NextToken();
      // A named declaration such as `T = Integer` adds a link type; an unnamed reference returns
      // the target type itself.
      out = named ? AddTypeObject(std::make_unique<TPSTypeLink>(type_name, target)) : target;
      return CompileStatus::Ok();
    }
    default:
      return Fail(E::ErrIdentifierExpected);
  }
}

// Entered after the `array` keyword, with the lexer on `[` or `of`.
CompileStatus TPSSymbolTable::ParseArrayType(TPSPascalParser& lexer, std::string_view name, TPSType*& out) {
  out = nullptr;
  const bool named = !name.empty();
  const std::string type_name = named ? std::string(name) : AnonymousName();
  if (lexer.TokenKind() == TokOpenBlock) {
    lexer.NextToken();
    ConstValue low;
    ConstValue high;
    // The bounds come from the installed constant folder when there is one, and otherwise from the
    // small default reader.
    VELMORA_TRY(ReadConstantExpression ? ReadConstantExpression(lexer, low) : ReadDefaultConstant(lexer, low));
    if (!IsIntegerType(low.BaseTypeOf())) return Fail(E::ErrTypeMismatch);
    VELMORA_TRY(Expect(lexer, TokTwoDots, E::ErrPeriodExpected));
    VELMORA_TRY(ReadConstantExpression ? ReadConstantExpression(lexer, high) : ReadDefaultConstant(lexer, high));
    if (!IsIntegerType(high.BaseTypeOf())) return Fail(E::ErrTypeMismatch);
    const std::int64_t first = low.GetInt();
    // The length counts both bounds: [1..10] gives first 1 and length 10, and [5..4] gives length
    // 0.
    const std::int64_t length = high.GetInt() - first + 1;
    constexpr std::int64_t kMaxLength = std::int64_t{1} << 29;
    // The low bound must fit in 32 bits and the length must stay below 2^29 elements. A high bound
    // lower than low minus one makes the length negative and fails.
    if (first < INT32_MIN || first > INT32_MAX || length < 0 || length >= kMaxLength) {
      return Fail(E::ErrTypeMismatch);
    }
    VELMORA_TRY(Expect(lexer, TokCloseBlock, E::ErrCloseBlockExpected));
    VELMORA_TRY(Expect(lexer, KwOf, E::ErrOfExpected));
    TPSType* element = nullptr;
    // The element may be any type text, including another array.
    VELMORA_TRY(ParseType(lexer, {}, element));
    out = AddTypeObject(std::make_unique<TPSStaticArrayType>(type_name, element, static_cast<std::int32_t>(first),
                                                             static_cast<std::uint32_t>(length)));
    return CompileStatus::Ok();
  }
  // Without brackets the array is dynamic: `array of T`.
  VELMORA_TRY(Expect(lexer, KwOf, E::ErrOfExpected));
  TPSType* element = nullptr;
  VELMORA_TRY(ParseType(lexer, {}, element));
  // Unnamed dynamic arrays share one type per element type. The first tcDynArray whose name starts
  // with '!' and has the same element pointer is returned, so two `array of Integer` texts yield
  // the same type.
  if (!named) {
    for (const auto& type : Types()) {
      if (type->BaseTypeCode == Code(BaseType::tcDynArray) && !type->Name.empty() && type->Name.front() == '!' &&
          static_cast<TPSArrayType*>(type.get())->ElementType == element) {
        out = type.get();
        return CompileStatus::Ok();
      }
    }
  }
  out = AddTypeObject(std::make_unique<TPSArrayType>(type_name, element));
  return CompileStatus::Ok();
}

// Reads `interface(Parent) [guid-string] method headings end`, with the lexer on the `interface`
// keyword at entry.
CompileStatus TPSSymbolTable::ParseInterfaceType(TPSPascalParser& lexer, std::string_view name, TPSType*& out) {
  lexer.NextToken();
  VELMORA_TRY(Expect(lexer, TokOpenRound, E::ErrOpenRoundExpected));
  if (lexer.TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
  TPSType* parent = FindType(TokenName(lexer));
  if (parent == nullptr) return Fail(E::ErrUnknownType, std::string(lexer.TokenRawText()));
  // The parent must itself be an interface type, since its Intf is taken below.
  if (parent->BaseTypeCode != Code(BaseType::tcInterface)) return Fail(E::ErrTypeMismatch);
  lexer.NextToken();
  VELMORA_TRY(Expect(lexer, TokCloseRound, E::ErrCloseRoundExpected));
  VELMORA_TRY(Expect(lexer, TokOpenBlock, E::ErrOpenBlockExpected));
  // The GUID must be a string or char literal. Its narrow text goes through ParseGuid, and a text
  // that fails is quoted in a custom message.
  if (lexer.TokenKind() != TokString && lexer.TokenKind() != TokChar) return Fail(E::ErrStringExpected);
  StringLiteral guid_text;
  VELMORA_TRY(ReadStringLiteral(lexer, guid_text));
  TPSGuid guid{};
  if (!ParseGuid(guid_text.narrow, guid)) {
    return Fail(E::ErrCustom, "'" + guid_text.narrow + "' is not a valid GUID value");
  }
  VELMORA_TRY(Expect(lexer, TokCloseBlock, E::ErrCloseBlockExpected));

  // Methods are collected first and attached only after `end`, so a failure partway through adds
  // no type and changes no existing one.
  std::vector<std::pair<ParsedHeading, std::uint8_t>> methods;
  while (lexer.TokenKind() == KwFunction || lexer.TokenKind() == KwProcedure) {
    ParsedHeading heading;
    // Any heading error is reported as one custom message, in place of the heading parser's own
    // error code.
    if (!ParseHeading(lexer, HeadingOptions{}, heading)) return Fail(E::ErrCustom, "Invalid method");
    std::uint8_t convention = 0;
    // A semicolon after a heading is optional. A recognised calling-convention name may follow
    // with its own optional semicolon; otherwise the convention stays 0.
    if (lexer.TokenKind() == TokSemicolon) lexer.NextToken();
    if (lexer.TokenKind() == TokIdentifier && CallingConventionFromName(lexer.TokenText()) >= 0) {
      convention = static_cast<std::uint8_t>(CallingConventionFromName(lexer.TokenText()));
      lexer.NextToken();
      if (lexer.TokenKind() == TokSemicolon) lexer.NextToken();
    }
    methods.emplace_back(std::move(heading), convention);
  }
  VELMORA_TRY(Expect(lexer, KwEnd, E::ErrEndExpected));

  // An existing interface type of the same name is filled in rather than duplicated, and its
  // methods are appended after any it already has. A same-named type of another kind gets a new
  // interface type instead.
  TPSType* existing = FindType(name);
  TPSInterfaceType* type = existing != nullptr && existing->BaseTypeCode == Code(BaseType::tcInterface)
                               ? static_cast<TPSInterfaceType*>(existing)
                               : AddTypeObject(std::make_unique<TPSInterfaceType>(name));
  type->Intf->Parent = static_cast<TPSInterfaceType*>(parent)->Intf.get();
  type->Intf->Guid = guid;
  for (auto& [heading, convention] : methods) {
    TPSInterfaceMethod& method = type->Intf->AddMethod(heading.Name);
    method.Decl = std::move(heading.Decl);
    method.CallingConvention = convention;
  }
  out = type;
  return CompileStatus::Ok();
}

// Reads a single operand with an optional sign: an integer, real, string or char literal, or a
// constant name. No operators are read.
CompileStatus TPSSymbolTable::ReadDefaultConstant(TPSPascalParser& lexer, ConstValue& out) {
  bool negate = false;
  if (lexer.TokenKind() == TokMinus || lexer.TokenKind() == TokPlus) {
    negate = lexer.TokenKind() == TokMinus;
    lexer.NextToken();
  }
  switch (lexer.TokenKind()) {
    case TokInteger:
    case TokHexInteger: {
      IntegerLiteral literal;
      VELMORA_TRY(ParseIntegerLiteral(lexer.TokenRawText(), literal));
      // Negation goes through unsigned arithmetic, so negating the lowest int64 value wraps
      // instead of overflowing. The literal's base type is then chosen from the signed value.
      const std::int64_t value =
          negate ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(literal.value)) : literal.value;
      out.Type = FindBaseType(Code(IntegerLiteralType(value)));
      out.Value = value;
      lexer.NextToken();
      return CompileStatus::Ok();
    }
    case TokReal: {
      long double value = 0;
      VELMORA_TRY(ParseRealLiteral(lexer.TokenRawText(), value));
      out.Type = FindBaseType(Code(BaseType::tcExtended));
      out.Value = negate ? -value : value;
      lexer.NextToken();
      return CompileStatus::Ok();
    }
    case TokString:
    case TokChar: {
      // A sign in front of a string or char literal is a type mismatch.
      if (negate) return Fail(E::ErrTypeMismatch);
      StringLiteral literal;
      VELMORA_TRY(ReadStringLiteral(lexer, literal));
      // The base type comes from the literal, and the value holds the wide text when the literal
      // is wide and the narrow text otherwise.
      out.Type = FindBaseType(Code(literal.type));
      if (literal.is_wide) {
        out.Value = std::move(literal.wide);
      } else {
        out.Value = std::move(literal.narrow);
      }
      return CompileStatus::Ok();
    }
    case TokIdentifier: {
      // A name resolves to the last declared constant of that spelling, as in constant
      // expressions. Its whole value, type included, is taken over.
      const TPSConstant* constant = FindConstant(lexer.TokenText(), ConstantLookup::kLastDeclared);
      if (constant == nullptr) return Fail(E::ErrUnknownIdentifier, std::string(lexer.TokenRawText()));
      out = constant->Value;
      // Only integer and real values can be negated; a minus sign before a string constant's name
      // is a type mismatch.
      if (negate) {
        if (auto* integer = std::get_if<std::int64_t>(&out.Value)) {
          *integer = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(*integer));
        } else if (auto* real = std::get_if<long double>(&out.Value)) {
          *real = -*real;
        } else {
          return Fail(E::ErrTypeMismatch);
        }
      }
      lexer.NextToken();
      return CompileStatus::Ok();
    }
    default:
      // Any other token, such as `(` or an operator, is a syntax error.
      return Fail(E::ErrSyntaxError);
  }
}

// ---------------------------------------------------------------------------------------
// Script sections

// `name =` of a type or constant group, the name not yet a symbol of `kinds`.
CompileStatus TPSSymbolTable::ReadNameAndEquals(TPSPascalParser& lexer, unsigned kinds, DeclaredName& out) {
  // Reads `Name =` at the start of a type or const group.
  if (lexer.TokenKind() != TokIdentifier) return Fail(E::ErrIdentifierExpected);
  // The name is checked against the given kinds before anything is added, so a duplicate stops the
  // section at that name.
  if (IsDuplicate(TokenName(lexer), kinds)) return Fail(E::ErrDuplicateIdentifier, std::string(lexer.TokenRawText()));
  out.name = std::string(lexer.TokenRawText());
  RecordPosition(lexer, out);
  lexer.NextToken();
  // A missing `=` reports ErrIsExpected.
  return Expect(lexer, TokEqual, E::ErrIsExpected);
}

// Reads `Name = type;` groups for as long as the next token is an identifier. A keyword such as
// `var` or `begin` ends the section and stays the current token.
CompileStatus TPSSymbolTable::ParseTypeSection(TPSPascalParser& lexer) {
  do {
    DeclaredName where;
    // A type name may not repeat a type, procedure or variable name.
    VELMORA_TRY(ReadNameAndEquals(lexer, kTypes | kProcedures | kVariables, where));
    const std::string& name = where.name;
    TPSType* type = nullptr;
    VELMORA_TRY(ParseType(lexer, name, type));
    // The type takes the position of its name in the section. For `T = Integer` that is the new
    // link type, not Integer.
    static_cast<TPSDeclaration&>(*type) = static_cast<const TPSDeclaration&>(where);
    VELMORA_TRY(Expect(lexer, TokSemicolon, E::ErrSemicolonExpected));
  } while (lexer.TokenKind() == TokIdentifier);
  return CompileStatus::Ok();
}

// Reads `a, b: type;` groups for as long as the next token is an identifier.
CompileStatus TPSSymbolTable::ParseVarSection(TPSPascalParser& lexer, TPSInternalProcedure* procedure) {
  do {
    NameList group;
    VELMORA_TRY(ReadNameList(
        lexer,
        [&](const HashedName& name) {
          // No variable may reuse a procedure or constant name. A global may not repeat another
          // global, and a local may not repeat a local or a parameter of its procedure.
          if (IsDuplicate(name, kProcedures | kConstants)) return true;
          if (procedure == nullptr) return FindGlobalVar(name) >= 0;
          if (procedure->FindLocal(name.hash, name.upper) >= 0) return true;
          for (const TPSParameterDecl& param : procedure->Decl.Params) {
            if (param.Matches(name.hash, name.upper)) return true;
          }
          return false;
        },
        group));
    VELMORA_TRY(Expect(lexer, TokColon, E::ErrColonExpected));
    TPSType* type = nullptr;
    // The group's type may be anonymous: `a, b: array of Integer` gives both variables the one
    // type.
    VELMORA_TRY(ParseType(lexer, {}, type));
    VELMORA_TRY(Expect(lexer, TokSemicolon, E::ErrSemicolonExpected));
    // The type gets its output number once for the whole group, before any of its variables are
    // created.
    MarkTypeUsed(type);
    if (procedure != nullptr) {
      // Procedures declare a handful of locals: one allocation for them, not one per doubling.
      auto& locals = procedure->MutableBody().ProcVars;
      // Capacity grows to the largest of the need, twice the current capacity and 8. For example,
      // a first group of two locals reserves room for 8.
      const std::size_t wanted = locals.size() + static_cast<std::size_t>(group.end() - group.begin());
      if (wanted > locals.capacity()) locals.reserve(std::max({wanted, 2 * locals.capacity(), std::size_t{8}}));
    }
    // Locals go into the procedure body's list, and globals go through AddGlobal.
    for (const ListedName& pending : group) {
      if (procedure != nullptr) {
        auto var = std::make_unique<TPSProcVar>();
        // SetName takes the written spelling and the already computed hash, so the name is not
        // hashed again.
        var->SetName(pending.name, pending.hash);
        static_cast<TPSDeclaration&>(*var) = pending;
        var->Type = type;
        procedure->MutableBody().ProcVars.push_back(std::move(var));
      } else {
        auto var = std::make_unique<TPSVar>();
        var->SetName(pending.name, pending.hash);
        static_cast<TPSDeclaration&>(*var) = pending;
        var->Type = type;
        AddGlobal(std::move(var));
      }
    }
  } while (lexer.TokenKind() == TokIdentifier);
  return CompileStatus::Ok();
}

// Reads `Name = constant expression;` groups for as long as the next token is an identifier.
CompileStatus TPSSymbolTable::ParseConstSection(TPSPascalParser& lexer) {
  do {
    DeclaredName where;
    // A constant name may not repeat a type, procedure, variable or constant name.
    VELMORA_TRY(ReadNameAndEquals(lexer, kTypes | kProcedures | kVariables | kConstants, where));
    const std::string& name = where.name;
    ConstValue value;
    VELMORA_TRY(ReadConstantExpression ? ReadConstantExpression(lexer, value) : ReadDefaultConstant(lexer, value));
    VELMORA_TRY(Expect(lexer, TokSemicolon, E::ErrSemicolonExpected));
    // The constant is created only after its value and semicolon are read, so its own expression
    // cannot find the name it defines. Its type is the value's type.
    TPSConstant* constant = NewConstant(name, value.Type);
    static_cast<TPSDeclaration&>(*constant) = static_cast<const TPSDeclaration&>(where);
    constant->Value = std::move(value);
  } while (lexer.TokenKind() == TokIdentifier);
  return CompileStatus::Ok();
}

}  // namespace velmora::engine::compiler
