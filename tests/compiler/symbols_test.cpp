/*
 * Checks the compiler's symbol table as a script compilation sees it. It covers the built-in
 * types, constants, routines and interfaces registered at the start of the pass, and the host
 * registration calls with their error texts. It also covers the type, var, const and heading
 * parsers and the order in which names resolve. Most tests build a Symbols fixture, feed text
 * through its lexer or call a registration method, and then compare either the resulting tables or
 * the short message of the returned CompileStatus. Registration failures arrive as
 * EPSCompilerException, which RegistrationError turns into text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/compiler/dllimport.h"
#include "engine/compiler/resolve.h"

namespace velmora::engine::compiler {
namespace {

// A symbol table inside a running compilation, the state registration code sees.
struct Symbols : TPSSymbolTable {
  // Starting the symbol pass is what registers the built-ins; a bare TPSSymbolTable refuses
  // registration calls, as the idle table in RegistrationChecksAndTexts shows.
  Symbols() { BeginSymbols(); }

  // Parses text with the lexer a script would use.
  CompileStatus Parse(const std::string& text, const std::function<CompileStatus(TPSPascalParser&)>& parse) {
    // The lexer is reset to the new text on each call, so one fixture can parse several texts in
    // turn, as the type-section test does.
    lexer.SetSource(text);
    // The callback picks which parser runs, and its status is returned unchanged.
    return parse(lexer);
  }
  TPSPascalParser lexer;
};

// Runs a registration call and returns the what() text of an EPSCompilerException it throws, or
// "no error" when it returns normally; any other exception type propagates and fails the test.
std::string RegistrationError(const std::function<void()>& call) {
  try {
    call();
  } catch (const EPSCompilerException& error) {
    return error.what();
  }
  return "no error";
}

// Built-ins are marked used in registration order, so the 28 listed types get output numbers 0
// through 27, matching their positions in UsedTypes.
TEST(SymbolsTest, BuiltinTypesTakeTheFirstOutputNumbersInOrder) {
  Symbols symbols;
  const std::vector<std::string> expected = {
      "Byte",     "Boolean", "LongBool", "WordBool",  "ByteBool", "Char",       "WideChar",
      "WideString", "UnicodeString", "AnsiString", "String", "NativeString", "AnyString", "ShortInt",
      "Word",     "SmallInt", "LongInt", "___Pointer", "LongWord", "tbtString", "Int64",
      "Single",   "Double",  "Extended", "Currency",  "PChar",    "Variant",    "!NotificationVariant"};
  std::vector<std::string> names;
  // Only types marked used appear here, which is why aliases such as Integer and the unused
  // TVariantArray are absent from the list.
  for (const TPSType* type : symbols.UsedTypes()) names.push_back(type->Name);
  EXPECT_EQ(names, expected);
  for (std::size_t i = 0; i < symbols.UsedTypes().size(); ++i) {
    EXPECT_EQ(symbols.UsedTypes()[i]->OutputNumber, static_cast<int>(i));
  }
  // Aliases lead to their targets; TVariantArray exists but is not used yet.
  EXPECT_EQ(symbols.FindType("integer"), symbols.FindType("LONGINT"));
  // Lookups ignore case, as "integer" and "LONGINT" reaching the same object shows; Cardinal leads
  // to a type with the unsigned 32-bit base code.
  EXPECT_EQ(symbols.FindType("Cardinal")->BaseTypeCode, Code(BaseType::tcU32));
  EXPECT_FALSE(symbols.FindType("TVariantArray")->Used);
  EXPECT_EQ(symbols.FindType("TVarType"), symbols.FindType("Word"));
  EXPECT_EQ(symbols.BooleanType(), symbols.FindType("BOOLEAN"));
  EXPECT_EQ(symbols.StringType()->Name, "AnyString");
  // The highest value of the exception enumeration, 24, is the same number that erCustomError
  // holds.
  EXPECT_EQ(static_cast<TPSEnumType*>(symbols.FindType("TIFException"))->HighValue, 24u);
  EXPECT_EQ(symbols.FindConstant("erCustomError", ConstantLookup::kFirstDeclared)->Value.GetInt(), 24);
  EXPECT_EQ(symbols.FindConstant("varByRef", ConstantLookup::kFirstDeclared)->Value.GetInt(), 16384);
  EXPECT_EQ(symbols.FindConstant("TRUE", ConstantLookup::kFirstDeclared)->Value.GetInt(), 1);
  // Procedure 0 is the main block; no host procedure is used yet.
  ASSERT_EQ(symbols.Procedures().size(), 1u);
  // The main procedure keeps an upper-case lookup name separate from its display name.
  EXPECT_EQ(symbols.MainProcedure().UpperName, "!MAIN");
  EXPECT_EQ(symbols.MainProcedure().Name, "Main Proc");
}

TEST(SymbolsTest, BuiltinRoutinesAndInterfaces) {
  Symbols symbols;
  // FindProc also marks a host routine used and gives it a procedure number, so each lookup
  // through this helper adds that routine to Procedures().
  const auto regproc = [&](std::string_view name) -> TPSRegProc& {
    const int number = symbols.FindProc(name);
    EXPECT_GE(number, 0) << name;
    // Host routines enter Procedures() as external procedures wrapping their registration, so the
    // cast reaches the registered declaration.
    return *static_cast<TPSExternalProcedure&>(*symbols.Procedures()[static_cast<std::size_t>(number)]).RegProc;
  };
  EXPECT_EQ(symbols.FindProc("Assigned"), -1);  // hidden under "!ASSIGNED"
  // ImportText starts with 1 for a function and 0 for a procedure, then holds one byte per
  // parameter, 1 for var or out and 0 otherwise: Assigned is a function of one value parameter.
  EXPECT_EQ(regproc("!ASSIGNED").ImportText, std::string("\1\0", 2));
  EXPECT_EQ(regproc("!NOTIFICATIONVARIANTSET").ImportText, std::string("\0\0\0", 3));
  // Delete is a procedure whose first parameter is var and whose next two are passed by value.
  EXPECT_EQ(regproc("Delete").ImportText, std::string("\0\1\0\0", 4));
  const TPSRegProc& set_length = regproc("SetLength");
  ASSERT_EQ(set_length.Decl.Params.size(), 2u);
  // A null parameter type marks the untyped first parameter; the length argument has the signed
  // 32-bit base code.
  EXPECT_EQ(set_length.Decl.Params[0].Type, nullptr);
  EXPECT_EQ(set_length.Decl.Params[0].Mode, ParamMode::ParamVar);
  EXPECT_EQ(set_length.Decl.Params[1].Type->BaseTypeCode, Code(BaseType::tcS32));
  EXPECT_EQ(set_length.ImportText, std::string("\0\1\0", 3));
  const TPSRegProc& invoke = regproc("IDispatchInvoke");
  // The fourth IDispatchInvoke parameter is an open array of Variant, a built-in type whose name
  // starts with '!'.
  EXPECT_EQ(invoke.Decl.Params[3].Type->Name, "!OPENARRAYOFVARIANT");

  auto* dispatch = static_cast<TPSInterfaceType*>(symbols.FindType("IDispatch"));
  ASSERT_EQ(dispatch->BaseTypeCode, Code(BaseType::tcInterface));
  EXPECT_TRUE(dispatch->ExportName);
  // IDispatch has seven slots in all, and its first own method sits in slot 3, so three inherited
  // slots come before it.
  EXPECT_EQ(dispatch->Intf->TotalMethodCount(), 7);
  EXPECT_EQ(dispatch->Intf->SlotOf(*dispatch->Intf->Methods[0]), 3);
  EXPECT_EQ(dispatch->Intf->Guid[1], 0x04);
  auto* variant = static_cast<TPSVariantType*>(symbols.FindType("Variant"));
  // A Variant used dynamically goes through IDispatch: these three lookups give the self type, the
  // open-array argument type and the procedure number of IDispatchInvoke, which FindProc finds
  // regardless of case.
  EXPECT_EQ(variant->DynamicInvokeSelfType(symbols), dispatch);
  EXPECT_EQ(variant->DynamicInvokeParamType(symbols), invoke.Decl.Params[3].Type);
  EXPECT_EQ(variant->DynamicInvokeProc(symbols), symbols.FindProc("IDISPATCHINVOKE"));
}

TEST(SymbolsTest, DeclarationStringsThatParse) {
  Symbols symbols;
  struct Case {
    std::string declaration;
    std::string name;
    std::string modes;      // ParameterModes
    std::string types;      // parameter type names, blank-separated; "?" untyped
    std::string result;     // result type name, empty for none
  };
  // In the R case the mode bytes read 0 for a procedure, 0 for const a, then 1 and 1 for var b and
  // out c, while Pos starts with 1 because it is a function. Empty parentheses equal none,
  // keywords ignore case, and a calling convention after the result is accepted. Open arrays get
  // shared types named by element base code, so Integer gives !OPENARRAYOFS32. The result reads
  // LongInt although the text says Longint, because the registered type's name is reported.
  const std::vector<Case> cases = {
      {"function Pos(SubStr, S: AnyString): Longint;", "Pos", std::string("\1\0\0", 3), "AnyString AnyString", "LongInt"},
      {"procedure P;", "P", std::string("\0", 1), "", ""},
      {"PROCEDURE q();", "q", std::string("\0", 1), "", ""},
      {"procedure R(const a: Byte; var b: String; out c: Int64)", "R", std::string("\0\0\1\1", 4),
       "Byte String Int64", ""},
      {"procedure U(var x: const);", "U", std::string("\0\1", 2), "?", ""},
      {"function F(a: array of Integer; b: array of const): Boolean; stdcall;", "F", std::string("\1\0\0", 3),
       "!OPENARRAYOFS32 !OPENARRAYOFCONST", "Boolean"},
      {"procedure W(a: array of Word; b: array of SmallInt)", "W", std::string("\0\0\0", 3),
       "!OPENARRAYOFU16 !OPENARRAYOFS16", ""},
  };
  for (const Case& c : cases) {
    // AddHostFunction throws on a bad declaration and otherwise returns the registration, whose
    // Name keeps the spelling written in the declaration, as q shows.
    TPSRegProc* proc = symbols.AddHostFunction(c.declaration);
    EXPECT_EQ(proc->Name, c.name) << c.declaration;
    EXPECT_EQ(proc->ImportText, c.modes) << c.declaration;
    std::string types;
    for (const TPSParameterDecl& param : proc->Decl.Params) {
      // Untyped parameters have a null Type and show as "?"; names are joined with single blanks
      // and none goes before the first.
      types += (types.empty() ? "" : " ") + (param.Type != nullptr ? param.Type->Name : std::string("?"));
    }
    EXPECT_EQ(types, c.types) << c.declaration;
    // A null Result means a procedure, and an empty expected string stands for it.
    EXPECT_EQ(proc->Decl.Result != nullptr ? proc->Decl.Result->Name : "", c.result) << c.declaration;
  }
  // The U16 open array holds SmallInt elements and the S16 one Word elements.
  auto* u16 = static_cast<TPSArrayType*>(symbols.FindType("!OPENARRAYOFU16"));
  EXPECT_EQ(u16->ElementType->Name, "SmallInt");
}

// Each string fails as a host declaration, and the whole text comes back after the fixed prefix.
// The list includes a parameter named like its procedure (p in P, compared without case), a
// repeated parameter name, an open array of Boolean, a constructor heading and a literal where a
// type belongs.
TEST(SymbolsTest, DeclarationStringsThatFail) {
  const std::vector<std::string> declarations = {
      "",
      "begin",
      "function (a: Integer): Integer;",
      "procedure P(a Integer);",
      "procedure P(a: Nothing);",
      "function F: ;",
      "function F;",
      "procedure P(a: array Integer);",
      "procedure P(a: Integer b: Integer);",
      "procedure P(a, a: Integer);",
      "procedure P(p: Integer);",
      "procedure P(a: array of Boolean);",
      "constructor Create;",
      "procedure P(a: 'x');",
  };
  for (const std::string& declaration : declarations) {
    // Each declaration gets a fresh table, so nothing a failed registration left behind reaches
    // the next case.
    Symbols symbols;
    // The message repeats the declaration verbatim, the empty one included.
    EXPECT_EQ(RegistrationError([&] { symbols.AddHostFunction(declaration); }),
              "Unable to register function " + declaration);
  }
  Symbols symbols;
  // Built-in registrations take no open arrays at all.
  EXPECT_EQ(RegistrationError([&] { symbols.AddBuiltinFunction("procedure P(a: array of Byte);"); }),
            "Unable to register function procedure P(a: array of Byte);");
  // An open array of a set type has no open-array form.
  symbols.AddTypeFromText("TSmall", "set of Byte");
  // TSmall is registered first so that the failure comes from its set type and not from an unknown
  // name.
  EXPECT_EQ(RegistrationError([&] { symbols.AddHostFunction("procedure P(a: array of TSmall);"); }),
            "Unable to register function procedure P(a: array of TSmall);");
}

// ParseHeading reports failures through the returned CompileStatus instead of throwing, and Text()
// gives the short message compared here.
TEST(SymbolsTest, ScriptHeadingsReportMessages) {
  struct Case {
    std::string text;
    std::string error;  // short text, empty for success
  };
  const std::vector<Case> cases = {
      {"procedure P(a: record x: Byte; end; b: array[1..2] of Char);", ""},
      {"procedure 1", "Identifier expected"},
      {"procedure P(a Integer);", "colon (':') expected"},
      {"procedure P(a: TNothing);", "Unknown type 'TNothing'"},
      {"procedure P(a: array Integer);", "'OF' expected"},
      {"procedure P(a: Integer b: Byte);", "Semicolon (';') expected"},
      {"procedure P(a: Integer; A: Byte);", "Duplicate identifier 'A'"},
      {"procedure Proc(proc: Integer);", "Duplicate identifier 'proc'"},
      {"function F(a: Integer) Integer;", "colon (':') expected"},
      {"function F: Nothing;", "Unknown type 'Nothing'"},
      {"procedure P(a: array of TSet);", "Type mismatch"},
  };
  for (const Case& c : cases) {
    Symbols symbols;
    // TSet goes into every fresh table so that the last case fails on its set element type rather
    // than on an unknown name.
    symbols.AddTypeFromText("TSet", "set of Char");
    HeadingOptions options;
    // Anonymous types are what let the first case declare an inline record and a static array as
    // parameter types.
    options.allow_anonymous_types = true;
    ParsedHeading heading;
    const CompileStatus status =
        symbols.Parse(c.text, [&](TPSPascalParser& lexer) { return symbols.ParseHeading(lexer, options, heading); });
    EXPECT_EQ(status.ok() ? "" : status.Text(), c.error) << c.text;
  }
}

// An empty range such as 1..0 is accepted while 2..0 is not; negative bounds work and character
// bounds do not. 0..536870910, which is 536870911 elements, passes where 0..536870912 fails.
TEST(SymbolsTest, TypeTextsAndSections) {
  struct Case {
    std::string section;  // a script type section, after `type`
    std::string error;    // short text, empty for success
  };
  // Integer is too wide for a set, a set of an inline enumeration is refused, and enumeration
  // values share the namespace of types, so a value named Byte is a duplicate. Interface
  // declarations need a parenthesised known interface parent, a bracketed string holding a valid
  // GUID, and named methods.
  const std::vector<Case> cases = {
      {"TEmpty = array[1..0] of Byte;", ""},
      {"TNeg = array[-5..-1] of Byte;", ""},
      {"TBad = array[2..0] of Byte;", "Type mismatch"},
      {"TBig = array[0..536870912] of Byte;", "Type mismatch"},
      {"TMax = array[0..536870910] of Byte;", ""},
      {"TR = array['a'..'z'] of Byte;", "Type mismatch"},
      {"TR = array[1 2] of Byte;", "period ('.') expected"},
      {"TR = array[1..2 of Byte;", "Closing square bracket (']') expected"},
      {"TR = record a: Byte; b, c: String; end;", ""},
      {"TR = record a: Byte end;", "Semicolon (';') expected"},
      {"TR = record a: Byte; A: Char; end;", "Duplicate identifier 'A'"},
      {"TR = record a Byte; end;", "colon (':') expected"},
      {"TS = set of Integer;", "Type mismatch"},
      {"TS = set of (One, Two);", "Identifier expected"},
      {"TE = (Red, Green, Byte);", "Duplicate identifier 'Byte'"},
      {"TE = (Red Green);", "Closing parenthesis expected"},
      {"TP = procedure(a: Integer); TF = function: Boolean;", ""},
      {"Integer = Byte;", "Duplicate identifier 'Integer'"},
      {"TX Byte;", "is ('=') expected"},
      {"TX = Byte", "Semicolon (';') expected"},
      {"TX = TUnknown;", "Unknown type 'TUnknown'"},
      {"TI = interface(IUnknown) ['{00000000-0000-0000-C000-000000000099}'] function Get: Integer; stdcall; end;",
       ""},
      {"TI = interface(IFoo) ['{00000000-0000-0000-C000-000000000099}'] end;", "Unknown type 'IFoo'"},
      {"TI = interface(Byte) ['{00000000-0000-0000-C000-000000000099}'] end;", "Type mismatch"},
      {"TI = interface IUnknown ['{00000000-0000-0000-C000-000000000099}'] end;",
       "opening parenthesis ('(')expected"},
      {"TI = interface(IUnknown ['x'] end;", "Closing parenthesis expected"},
      {"TI = interface(IUnknown) 'x' end;", "Opening square brackets ('[') expected"},
      {"TI = interface(IUnknown) [1] end;", "String Expected"},
      {"TI = interface(IUnknown) ['{bad}'] end;", "'{bad}' is not a valid GUID value"},
      {"TI = interface(IUnknown) ['{00000000-0000-0000-C000-000000000099}' end;",
       "Closing square bracket (']') expected"},
      {"TI = interface(IUnknown) ['{00000000-0000-0000-C000-000000000099}'] function: Byte; end;",
       "Invalid method"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh table, since a section that succeeds would otherwise declare names
    // that later cases reuse.
    Symbols symbols;
    const CompileStatus status =
        symbols.Parse(c.section, [&](TPSPascalParser& lexer) { return symbols.ParseTypeSection(lexer); });
    EXPECT_EQ(status.ok() ? "" : status.Text(), c.error) << c.section;
  }

  Symbols symbols;
  // Names declared earlier in one section are visible to later declarations in it: TArr uses TInt
  // and TS uses TE.
  ASSERT_TRUE(symbols.Parse("TInt = Integer; TArr = array[3..7] of TInt; TE = (A, B, C); TS = set of TE;",
                            [&](TPSPascalParser& lexer) { return symbols.ParseTypeSection(lexer); }));
  // A type named after Integer is Integer everywhere.
  EXPECT_EQ(symbols.FindType("TInt"), symbols.FindType("Integer"));
  auto* array = static_cast<TPSStaticArrayType*>(symbols.FindType("TArr"));
  // StartOffset is the low bound and Length counts 3..7 inclusively, 7 - 3 + 1 = 5; the element
  // type is the LongInt that both TInt and Integer lead to.
  EXPECT_EQ(array->StartOffset, 3);
  EXPECT_EQ(array->Length, 5u);
  EXPECT_EQ(array->ElementType, symbols.FindType("LongInt"));
  // The set needs one bit per value of TE, three for A, B and C, and enumeration values count from
  // 0, so C is 2.
  EXPECT_EQ(static_cast<TPSSetType*>(symbols.FindType("TS"))->BitCount(), 3u);
  EXPECT_EQ(symbols.FindConstant("C", ConstantLookup::kFirstDeclared)->Value.GetInt(), 2);
  // Anonymous dynamic arrays of one element type are one type, shared with open arrays.
  TPSType* first = nullptr;
  TPSType* second = nullptr;
  // Both parses use default options and must return the very same object, not merely equal types.
  ASSERT_TRUE(symbols.Parse("array of Byte", [&](TPSPascalParser& l) { return symbols.ParseType(l, {}, first); }));
  ASSERT_TRUE(symbols.Parse("array of Byte", [&](TPSPascalParser& l) { return symbols.ParseType(l, {}, second); }));
  EXPECT_EQ(first, second);
  EXPECT_EQ(symbols.OpenArrayType(symbols.FindType("Byte"))->Name, "!OPENARRAYOFU8");
  // 256 enumeration values store as U8, 257 as U16.
  std::string values;
  // Builds "(v0, v1, ..., v255" without the closing parenthesis, so both texts below can extend
  // it.
  for (int i = 0; i < 256; ++i) values += (i == 0 ? "(" : ", ") + std::string("v") + std::to_string(i);
  // With 256 values the highest is 255, which fits U8; appending w makes 257 values with highest
  // value 256, which needs U16.
  EXPECT_EQ(static_cast<TPSEnumType*>(symbols.AddTypeFromText("TE256", values + ")"))->StorageType(), BaseType::tcU8);
  EXPECT_EQ(static_cast<TPSEnumType*>(symbols.AddTypeFromText("TE257", values + ", w)"))->StorageType(),
            BaseType::tcU16);
}

// MarkTypeUsed numbers a record's field types before the record itself; Single and Variant, the
// element types, are already-used built-ins and add no entries.
TEST(SymbolsTest, MarkingARecordUsedNumbersItsFieldsFirst) {
  Symbols symbols;
  const std::size_t before = symbols.UsedTypes().size();
  TPSType* record = symbols.AddTypeFromText("TRec", "record a: array of Single; b: TVariantArray; end");
  symbols.MarkTypeUsed(record);
  // The three new entries are the anonymous dynamic array of Single, TVariantArray, and the
  // record, in that order.
  ASSERT_EQ(symbols.UsedTypes().size(), before + 3);
  EXPECT_EQ(symbols.UsedTypes()[before]->BaseTypeCode, Code(BaseType::tcDynArray));
  EXPECT_EQ(symbols.UsedTypes()[before + 1]->Name, "TVariantArray");
  EXPECT_EQ(symbols.UsedTypes()[before + 2], record);
  // Looking up the U8 base code does not give the named Byte numbered 0; it yields a nameless U8
  // type numbered directly after the record.
  EXPECT_EQ(symbols.FindBaseType(Code(BaseType::tcU8))->OutputNumber, static_cast<int>(before + 3));
  EXPECT_EQ(symbols.FindBaseType(Code(BaseType::tcU8))->Name, "");
}

// An idle table, one whose symbol pass was never begun, throws the kTextOnlyInOnUses text for
// functions and types alike.
TEST(SymbolsTest, RegistrationChecksAndTexts) {
  TPSSymbolTable idle;
  EXPECT_EQ(RegistrationError([&] { idle.AddHostFunction("procedure P;"); }), std::string(kTextOnlyInOnUses));
  EXPECT_EQ(RegistrationError([&] { idle.AddType("T", 1); }), std::string(kTextOnlyInOnUses));

  Symbols symbols;
  struct Case {
    std::string what;
    std::function<void()> call;
    std::string error;
  };
  // These cases share one table and run in order. "variable twice" fails on its second call
  // because variables are checked even with DuplicateCheck off, while re-registering Byte or
  // IntToStr succeeds silently. SetInt on a String constant and reading a constant that was never
  // set both throw.
  const std::vector<Case> cases = {
      {"constant of a missing type", [&] { symbols.AddConstant("K", "TMissing"); }, "Unable to register constant K"},
      {"variable of a missing type", [&] { symbols.AddVariable("V", "TMissing"); }, "Invalid type for variable V"},
      {"variable twice", [&] { symbols.AddVariable("Self", "Byte"); symbols.AddVariable("SELF", "Byte"); },
       "Duplicate identifier 'SELF'"},
      {"alias of nothing", [&] { symbols.AddTypeAlias("T", "TMissing"); }, "Invalid Type"},
      {"type text", [&] { symbols.AddTypeFromText("TBad", "array of"); }, "Unable to register type TBad"},
      {"interface parent", [&] { symbols.AddInterface("IMissing", TPSGuid{}, "IX"); }, "Unknown interface: IMissing"},
      {"constant value", [&] { symbols.AddConstant("S", "String")->SetInt(1); }, "Constant Value Type Mismatch"},
      {"unset constant", [&] { (void)symbols.AddConstant("U", "Byte")->Value.GetInt(); },
       "Constant Value is not assigned"},
      {"names twice without the check", [&] { symbols.AddType("Byte", 1); symbols.AddHostFunction("procedure IntToStr;"); },
       "no error"},
  };
  for (const Case& c : cases) EXPECT_EQ(RegistrationError(c.call), c.error) << c.what;

  // With DuplicateCheck set, each kind of registration below rejects a name that is already taken,
  // compared without case. A function reports its whole declaration text, and Result counts as
  // taken.
  symbols.DuplicateCheck = true;
  const std::vector<Case> checked = {
      {"type", [&] { symbols.AddType("Word", 1); }, "Duplicate identifier 'Word'"},
      {"type from text", [&] { symbols.AddTypeFromText("word", "Byte"); }, "Duplicate identifier 'word'"},
      {"function", [&] { symbols.AddHostFunction("function Pos(a: Byte): Byte;"); },
       "Duplicate identifier 'function Pos(a: Byte): Byte;'"},
      {"constant", [&] { symbols.AddConstant("varNull", "Byte"); }, "Duplicate identifier 'varNull'"},
      {"interface", [&] { symbols.AddInterface(nullptr, TPSGuid{}, "IUnknown"); }, "Duplicate identifier 'IUnknown'"},
      {"result", [&] { symbols.AddType("Result", 1); }, "Duplicate identifier 'Result'"},
  };
  for (const Case& c : checked) EXPECT_EQ(RegistrationError(c.call), c.error) << c.what;
  // The duplicate check does not make the earlier function used.
  EXPECT_EQ(symbols.Procedures().size(), 1u);
}

// SetInt and SetString convert into the constant's own type, so integers wrap to the width of that
// type.
TEST(SymbolsTest, ConstantsStoreValuesOfTheirType) {
  Symbols symbols;
  struct IntCase {
    std::string type;
    std::int64_t in;
    ConstValue::Data stored;
  };
  // Byte keeps 300 - 256 = 44, ShortInt turns 200 into 200 - 256 = -56, and SmallInt turns 40000
  // into 40000 - 65536 = -25536. LongInt drops the 2^32 part of 2^32 + 5. Single rounds 16777217
  // to the nearest float, 16777216, and Currency scales 2 by 10000.
  const std::vector<IntCase> ints = {
      {"Byte", 300, std::int64_t{44}},
      {"ShortInt", 200, std::int64_t{-56}},
      {"Word", -1, std::int64_t{65535}},
      {"SmallInt", 40000, std::int64_t{-25536}},
      {"LongWord", -1, std::int64_t{4294967295}},
      {"LongInt", 4294967296 + 5, std::int64_t{5}},
      {"Int64", -7, std::int64_t{-7}},
      {"Boolean", 1, std::int64_t{1}},
      {"Single", 16777217, static_cast<long double>(16777216.0f)},
      {"Extended", 3, 3.0L},
      {"Currency", 2, std::int64_t{20000}},
  };
  for (const IntCase& c : ints) {
    // Each constant gets its own name, so no lookup can hit an earlier case's constant.
    TPSConstant* constant = symbols.AddConstant("K" + c.type, c.type);
    constant->SetInt(c.in);
    EXPECT_EQ(constant->Value.Value, c.stored) << c.type;
  }
  struct StringCase {
    std::string type;
    std::string in;
    ConstValue::Data stored;
  };
  // Char keeps only the first character, and an empty input stays empty; wide types convert UTF-8
  // input to UTF-16, and WideChar keeps only its first code point.
  const std::vector<StringCase> strings = {
      {"String", "abc", std::string("abc")},
      {"Char", "xyz", std::string("x")},
      {"Char", "", std::string()},
      {"WideString", "\xC3\xA9t\xC3\xA9", std::u16string(u"\u00E9t\u00E9")},
      {"UnicodeString", "a", std::u16string(u"a")},
      {"WideChar", "\xE2\x98\xBAx", std::u16string(u"\u263A")},
  };
  for (const StringCase& c : strings) {
    TPSConstant* constant = symbols.AddConstant("S" + c.type, c.type);
    constant->SetString(c.in);
    EXPECT_EQ(constant->Value.Value, c.stored) << c.type;
  }
  // Variant, PChar and TVariantArray constants accept no string value.
  for (const std::string type : {"Variant", "PChar", "TVariantArray"}) {
    EXPECT_EQ(RegistrationError([&] { symbols.AddConstant("X", type)->SetString("a"); }),
              "Constant Value Type Mismatch")
        << type;
  }
}

// Registering a host function neither numbers it nor makes it a duplicate for the procedure
// namespace. The first FindProc does both, numbering Beep 1 after the main block, and later
// lookups in any case return that number without adding an entry.
TEST(SymbolsTest, FindProcUsesHostFunctionsOnceAndScriptProceduresHideThem) {
  Symbols symbols;
  symbols.AddHostFunction("procedure Beep;");
  symbols.AddHostFunction("procedure Unused;");
  EXPECT_FALSE(symbols.IsDuplicate("BEEP", kProcedures));  // registered, never used
  const int beep = symbols.FindProc("beep");
  EXPECT_EQ(beep, 1);
  EXPECT_EQ(symbols.FindProc("BEEP"), beep);
  EXPECT_EQ(symbols.Procedures().size(), 2u);  // one used host procedure, none for Unused
  EXPECT_TRUE(symbols.IsDuplicate("BEEP", kProcedures));
  // Unknown names and the empty name both give -1.
  EXPECT_EQ(symbols.FindProc("nothing"), -1);
  EXPECT_EQ(symbols.FindProc(""), -1);

  // A later registration hides an earlier one of the same name.
  TPSRegProc* second = symbols.AddHostFunction("function Twice: Byte;");
  symbols.AddHostFunction("function Twice: Word;");
  const auto& used = static_cast<TPSExternalProcedure&>(*symbols.Procedures()[static_cast<std::size_t>(symbols.FindProc("Twice"))]);
  // The lookup must not resolve to the first of the two registrations.
  EXPECT_NE(used.RegProc, second);

  // A script procedure declared later hides a host function of its name.
  auto script = std::make_unique<TPSInternalProcedure>();
  // Unused was never looked up, so FindProc returns the script procedure's number instead of
  // numbering the host function.
  script->SetName("Unused");
  const int number = symbols.AddProcedure(std::move(script));
  EXPECT_EQ(symbols.FindProc("UNUSED"), number);
}

TEST(SymbolsTest, NamesResolveInTheirOrder) {
  Symbols symbols;
  // "N" is everything at once; each layer hides the ones after it.
  TPSType* record = symbols.AddTypeFromText("TRec", "record N: Byte; end");
  auto procedure = std::make_unique<TPSInternalProcedure>();
  procedure->SetName("F");
  // Giving F a result type makes it a function, which places Result ahead of its parameters.
  procedure->Decl.Result = symbols.FindType("Word");
  procedure->Decl.AddParam("N", ParamMode::ParamIn, symbols.FindType("Char"));
  // The local N goes into the body's ProcVars, which resolution searches after the parameters.
  auto local = std::make_unique<TPSProcVar>();
  local->SetName("N");
  local->Type = symbols.FindType("Single");
  procedure->MutableBody().ProcVars.push_back(std::move(local));
  // Keeps a raw pointer before ownership moves into the table, because the test edits F through it
  // below.
  auto* f = procedure.get();
  symbols.AddProcedure(std::move(procedure));
  symbols.AddVariable("N", "Double");
  symbols.AddType("N", Code(BaseType::tcS8));
  symbols.AddHostFunction("procedure N;");
  symbols.AddConstant("N", "Byte")->SetInt(1);
  symbols.AddConstant("N", "Byte")->SetInt(2);

  ResolveContext context;
  // The with-target's type has a field N, and active with-targets are searched before anything
  // else.
  context.with_targets.push_back({record, 7});
  context.procedure = f;
  EXPECT_EQ(ResolveName(symbols, context, "n").kind, NameKind::kWithField);
  context.with_targets.clear();
  const ResolvedName param = ResolveName(symbols, context, "N");
  EXPECT_EQ(param.kind, NameKind::kParameter);
  EXPECT_EQ(param.index, 1);  // Result is parameter 0 in a function
  const ResolvedName result = ResolveName(symbols, context, "result");
  EXPECT_EQ(result.kind, NameKind::kResult);
  // Resolving Result also flags the function's result as used.
  EXPECT_TRUE(f->ResultUsed);
  // Removing the parameters uncovers the local N, and resolving it marks that local used.
  f->Decl.Params.clear();
  EXPECT_EQ(ResolveName(symbols, context, "N").kind, NameKind::kLocalVariable);
  EXPECT_TRUE(f->ProcVars()[0]->Used);
  // Once the body is released its locals are gone, so the global variable N comes next.
  f->ReleaseBody();
  EXPECT_EQ(ResolveName(symbols, context, "N").kind, NameKind::kGlobalVariable);
  // N is the only global variable, so it sits at Vars()[0].
  EXPECT_TRUE(symbols.Vars()[0]->Used);
  context.procedure = nullptr;
  EXPECT_EQ(ResolveName(symbols, context, "RESULT").kind, NameKind::kUnknown);  // not inside a function

  // Without the variable, a type comes before a procedure, and a procedure before a constant.
  Symbols later;
  // This table has no variable, so the type N is the first match, and P, which is only a procedure
  // and a constant, resolves to the procedure.
  later.AddType("N", Code(BaseType::tcS8));
  later.AddHostFunction("procedure N;");
  later.AddHostFunction("procedure P;");
  later.AddConstant("N", "Byte")->SetInt(1);
  later.AddConstant("P", "Byte")->SetInt(1);
  later.AddConstant("K", "Byte")->SetInt(1);
  later.AddConstant("K", "Byte")->SetInt(2);
  EXPECT_EQ(ResolveName(later, {}, "N").kind, NameKind::kType);
  EXPECT_EQ(ResolveName(later, {}, "P").kind, NameKind::kProcedure);
  // Statements find the first declaration of a twice-declared constant, constant
  // expressions the last.
  const ResolvedName constant = ResolveName(later, {}, "k");
  // ResolveName, used for statements, returns the first K with value 1, while ResolveConstantName
  // returns the last K with value 2.
  ASSERT_EQ(constant.kind, NameKind::kConstant);
  EXPECT_EQ(constant.constant->Value.GetInt(), 1);
  EXPECT_EQ(ResolveConstantName(later, "k")->Value.GetInt(), 2);
  // A const section evaluates K as a constant expression, so Copy receives 2.
  ASSERT_TRUE(later.Parse("Copy = K;", [&](TPSPascalParser& lexer) { return later.ParseConstSection(lexer); }));
  EXPECT_EQ(later.FindConstant("Copy", ConstantLookup::kFirstDeclared)->Value.GetInt(), 2);
  EXPECT_EQ(ResolveName(later, {}, "Missing").kind, NameKind::kUnknown);
}

// With a procedure passed, var names may repeat a global such as G but not the procedure's
// parameters or a constant like varNull. Without one, they may not repeat globals, and result is
// refused as a global name.
TEST(SymbolsTest, VarAndConstSectionsRejectDuplicates) {
  struct Case {
    std::string text;
    bool local;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a, b: Integer; c: array of Byte;", false, ""},
      {"result: Integer;", false, "Duplicate identifier 'result'"},
      {"a, A: Integer;", false, "Duplicate identifier 'A'"},
      {"G: Byte;", false, "Duplicate identifier 'G'"},
      {"G: Byte;", true, ""},
      {"Param: Byte;", true, "Duplicate identifier 'Param'"},
      {"Pi: Byte;", false, ""},
      {"varNull: Byte;", true, "Duplicate identifier 'varNull'"},
      {"a: Integer", false, "Semicolon (';') expected"},
      {"a Integer;", false, "colon (':') expected"},
      // Lists longer than the few names most have: earlier names stay known past the growth.
      {"v1, v2, v3, v4, v5, v6, v7, v8, v9, V1: Byte;", true, "Duplicate identifier 'V1'"},
      {"v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, V10: Byte;", false, "Duplicate identifier 'V10'"},
      {"v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17: Byte;", true, ""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh table holding the global G and a procedure with the parameter Param.
    Symbols symbols;
    symbols.AddVariable("G", "Byte");
    TPSInternalProcedure procedure;
    procedure.Decl.AddParam("Param", ParamMode::ParamIn, symbols.FindType("Byte"));
    const CompileStatus status = symbols.Parse(c.text, [&](TPSPascalParser& lexer) {
      return symbols.ParseVarSection(lexer, c.local ? &procedure : nullptr);
    });
    EXPECT_EQ(status.ok() ? "" : status.Text(), c.error) << c.text;
  }
  // Constant sections accept expressions over earlier constants such as -A, a string joined to a
  // character code, and reals; a built-in type name or an unknown identifier is refused.
  const std::vector<std::pair<std::string, std::string>> constants = {
      {"A = 1; B = -A; C = 'x'#10; D = 1.5;", ""},
      {"A 1;", "is ('=') expected"},
      {"Byte = 1;", "Duplicate identifier 'Byte'"},
      {"A = Nothing;", "Unknown identifier 'Nothing'"},
      {"A = 1", "Semicolon (';') expected"},
  };
  for (const auto& [text, error] : constants) {
    Symbols symbols;
    const CompileStatus status =
        symbols.Parse(text, [&](TPSPascalParser& lexer) { return symbols.ParseConstSection(lexer); });
    EXPECT_EQ(status.ok() ? "" : status.Text(), error) << text;
  }
}

TEST(SymbolsTest, LongVarListsKeepEveryNameAndPlace) {
  Symbols symbols;
  TPSInternalProcedure procedure;
  std::string text;
  // Builds "Name1, Name2, ..., Name20" on the first line, so Name1 starts at column 1.
  for (int i = 1; i <= 20; ++i) text += (i > 1 ? ", " : "") + std::string("Name") + std::to_string(i);
  text += ": Byte;\n  last: Char;";
  ASSERT_TRUE(symbols.Parse(text, [&](TPSPascalParser& lexer) { return symbols.ParseVarSection(lexer, &procedure); }));
  ASSERT_EQ(procedure.ProcVars().size(), 21u);
  std::uint32_t col = 1;
  for (int i = 1; i <= 20; ++i) {
    const std::string name = "Name" + std::to_string(i);
    const TPSProcVar& var = *procedure.ProcVars()[static_cast<std::size_t>(i - 1)];
    EXPECT_EQ(var.Name, name);
    EXPECT_EQ(var.DeclareCol, col) << name;
    EXPECT_EQ(var.Type, symbols.FindType("Byte")) << name;
    EXPECT_EQ(procedure.FindLocal(UpperName(name)), i - 1) << name;
    // Each name starts after the previous one plus ", ": Name2 starts at 1 + 5 + 2 = 8, and Name10
    // starts at 1 + 9 * 7 = 64, where the names grow to six characters.
    col += static_cast<std::uint32_t>(name.size()) + 2;
  }
  const TPSProcVar& last = *procedure.ProcVars().back();
  EXPECT_EQ(last.Name, "last");
  // last sits on row 2, column 3, after the newline and two blanks.
  EXPECT_EQ(last.DeclareRow, 2u);
  EXPECT_EQ(last.DeclareCol, 3u);
  // FindLocal returns a zero-based index, so the 21st variable is 20.
  EXPECT_EQ(procedure.FindLocal("LAST"), 20);
}

// ParseExternalString returns an empty string on success and the error text otherwise. The
// function name runs up to the last '@', and the library may be quoted to hold blanks. An optional
// calling convention and the delayload and loadwithalteredsearchpath words follow, and register is
// the default.
TEST(SymbolsTest, ExternalStringsOfLibraryImports) {
  struct Case {
    std::string text;
    std::string error;
    std::string function = {}, library = {};
    CallingConvention convention = ConvRegister;
    bool delay = false, altered = false;
  };
  // An unknown convention has its own message, while an unknown trailing word, an unclosed quote,
  // or an empty function or library name all give Invalid External.
  const std::vector<Case> cases = {
      {"MessageBeep@user32.dll stdcall", "", "MessageBeep", "user32.dll", ConvStdcall, false, false},
      {"f@\"my lib.so\" cdecl delayload", "", "f", "my lib.so", ConvCdecl, true, false},
      {"a@b@libc.so.6", "", "a@b", "libc.so.6", ConvRegister, false, false},
      {"g@x.so pascal loadwithalteredsearchpath delayload", "", "g", "x.so", ConvPascal, true, true},
      {"noseparator", "Invalid External"},
      {"f@x.so fastcall", "Invalid Calling Convention"},
      {"f@x.so cdecl lazy", "Invalid External"},
      {"f@\"open.so cdecl", "Invalid External"},
      {"@x.so", "Invalid External"},
      {"f@", "Invalid External"},
  };
  for (const Case& c : cases) {
    ExternalDeclaration external;
    EXPECT_EQ(ParseExternalString(c.text, external), c.error) << c.text;
    if (!c.error.empty()) continue;
    EXPECT_EQ(external.function_name, c.function) << c.text;
    EXPECT_EQ(external.library_name, c.library) << c.text;
    EXPECT_EQ(external.convention, c.convention) << c.text;
    EXPECT_EQ(external.delay_load, c.delay) << c.text;
    EXPECT_EQ(external.altered_search_path, c.altered) << c.text;
  }
  TPSParametersDecl decl;
  decl.Result = nullptr;
  decl.AddParam("a", ParamMode::ParamVar, nullptr);
  // ReadDllExternal turns the external text into a text-import registration for a procedure with
  // one untyped var parameter.
  const ExternalProcResult result = ReadDllExternal("Beep", decl, "Beep@\"lib x.so\" stdcall delayload");
  ASSERT_NE(result.proc, nullptr);
  EXPECT_EQ(result.proc->Kind, TPSRegProcKind::kTextImport);
  // The expected text holds NUL bytes, so it is built with an explicit length of 23.
  EXPECT_EQ(result.proc->ImportText, std::string("dll:lib x.so\0Beep\0\3\1\0\0\1", 23));
}

}  // namespace
}  // namespace velmora::engine::compiler
