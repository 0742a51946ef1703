// The types and routines every script sees, defined at the start of each compilation.
// The order is observable: the built-in types take the first output type numbers in the
// order below, and later registrations of the same name hide earlier ones.
#include <string_view>

#include "engine/compiler/symboltable.h"

namespace velmora::engine::compiler {

namespace {

// Both interface registrations at the end use this value, so IUnknown and IInterface carry the
// same GUID.
constexpr TPSGuid kIUnknownGuid = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr TPSGuid kIDispatchGuid = {0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Chooses the registration path of a row: AddBuiltinFunction for kBuiltin, AddHostFunction for
// kHost (see the routines lambda).
enum class By { kBuiltin, kHost };

// One routine: a declaration string that the symbol table parses, and the path it is registered
// through.
struct RoutineRow {
  std::string_view declaration;
  By by;
};

// Routines before the generic ones.
constexpr RoutineRow kStringRoutines[] = {
    {"function IntToStr(i: Int64): String;", By::kBuiltin},
    {"function StrToInt(s: String): Longint;", By::kBuiltin},
    {"function StrToIntDef(s: String; def: Longint): Longint;", By::kBuiltin},
    {"function Copy(s: AnyString; iFrom, iCount: Longint): AnyString;", By::kBuiltin},
    {"function Pos(SubStr, S: AnyString): Longint;", By::kBuiltin},
    {"procedure Delete(var s: AnyString; ifrom, icount: Longint);", By::kBuiltin},
    {"procedure Insert(s: AnyString; var s2: AnyString; iPos: Longint);", By::kBuiltin},
};

// Registered after GetArrayLength and SetArrayLength and before Length, so its place in the
// registration order sits between those generic routines.
constexpr RoutineRow kIndexRoutines[] = {
    {"Function StrGet(var S : String; I : Integer) : Char;", By::kBuiltin},
    {"Function StrGet2(S : String; I : Integer) : Char;", By::kBuiltin},
    {"procedure StrSet(c : Char; I : Integer; var s : String);", By::kBuiltin},
    {"Function WStrGet(var S : AnyString; I : Integer) : WideChar;", By::kBuiltin},
    {"procedure WStrSet(c : AnyString; I : Integer; var s : AnyString);", By::kBuiltin},
    {"Function VarArrayGet(var S : Variant; I : Integer) : Variant;", By::kHost},
    {"procedure VarArraySet(c : Variant; I : Integer; var s : Variant);", By::kHost},
    {"Function AnsiUppercase(s : String) : String;", By::kBuiltin},
    {"Function AnsiLowercase(s : String) : String;", By::kBuiltin},
    {"Function Uppercase(s : AnyString) : AnyString;", By::kBuiltin},
    {"Function Lowercase(s : AnyString) : AnyString;", By::kBuiltin},
    {"Function Trim(s : AnyString) : AnyString;", By::kBuiltin},
};

// Registered after the generic Inc, Dec, Include and Exclude, and before the variant section.
constexpr RoutineRow kMathRoutines[] = {
    {"Function Sin(e : Extended) : Extended;", By::kBuiltin},
    {"Function Cos(e : Extended) : Extended;", By::kBuiltin},
    {"Function Sqrt(e : Extended) : Extended;", By::kBuiltin},
    {"Function Round(e : Extended) : Longint;", By::kBuiltin},
    {"Function Trunc(e : Extended) : Longint;", By::kBuiltin},
    {"Function Int(e : Extended) : Extended;", By::kBuiltin},
    {"Function Pi : Extended;", By::kBuiltin},
    {"Function Abs(e : Extended) : Extended;", By::kBuiltin},
    {"function StrToFloat(s: String): Extended;", By::kBuiltin},
    {"Function FloatToStr(e : Extended) : String;", By::kBuiltin},
    {"Function Padl(s : AnyString;I : longInt) : AnyString;", By::kBuiltin},
    {"Function Padr(s : AnyString;I : longInt) : AnyString;", By::kBuiltin},
    {"Function Padz(s : AnyString;I : longInt) : AnyString;", By::kBuiltin},
    {"Function Replicate(c : char;I : longInt) : String;", By::kBuiltin},
    {"Function StringOfChar(c : char;I : longInt) : String;", By::kBuiltin},
};

// A named integer constant, set through SetInt after AddConstant creates it.
struct NamedValue {
  std::string_view name;
  std::int64_t value;
};

// Every entry becomes a constant of type Word; each listed value is below 65536, so it fits that
// type.
constexpr NamedValue kVarTypeConstants[] = {
    {"varEmpty", 0},     {"varNull", 1},      {"varSmallInt", 2},  {"varInteger", 3},    {"varSingle", 4},
    {"varDouble", 5},    {"varCurrency", 6},  {"varDate", 7},      {"varOleStr", 8},     {"varDispatch", 9},
    {"varError", 10},    {"varBoolean", 11},  {"varVariant", 12},  {"varUnknown", 13},   {"varShortInt", 16},
    {"varByte", 17},     {"varWord", 18},     {"varLongWord", 19}, {"varInt64", 20},     {"varString", 256},
    {"varTypeMask", 4095}, {"varArray", 8192}, {"varByRef", 16384},
};

// Registered after TVarType exists, because VarType's declaration returns it.
constexpr RoutineRow kVariantRoutines[] = {
    {"function Unassigned: Variant;", By::kHost},
    {"function VarIsEmpty(const V: Variant): Boolean;", By::kHost},
    {"function Null: Variant;", By::kHost},
    {"function VarIsNull(const V: Variant): Boolean;", By::kHost},
    {"function VarType(const V: Variant): TVarType;", By::kHost},
};

// Parsed by AddTypeFromText into the TIFException enumeration; the listed order fixes the
// ordinals, with ErNoError first.
constexpr std::string_view kExceptionEnumeration =
    "(ErNoError, erCannotImport, erInvalidType, ErInternalError, erInvalidHeader, erInvalidOpcode, "
    "erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, erOutOfProcRange, ErOutOfRange, "
    "erOutOfStackRange, ErTypeMismatch, erUnexpectedEof, erVersionError, ErDivideByZero, ErMathError,"
    "erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException, erNullPointerException, "
    "erNullVariantError, erInterfaceNotSupported, erCustomError)";

// Must follow the TIFException registration, since RaiseException, ExceptionType and
// ExceptionToString name that type; the Int64 string routines ride along at the end.
constexpr RoutineRow kExceptionRoutines[] = {
    {"procedure RaiseLastException;", By::kBuiltin},
    {"procedure RaiseException(Ex: TIFException; Param: String);", By::kBuiltin},
    {"function ExceptionType: TIFException;", By::kBuiltin},
    {"function ExceptionParam: String;", By::kBuiltin},
    {"function ExceptionProc: Cardinal;", By::kBuiltin},
    {"function ExceptionPos: Cardinal;", By::kBuiltin},
    {"function ExceptionToString(er: TIFException; Param: String): String;", By::kBuiltin},
    {"function StrToInt64(s: String): int64;", By::kBuiltin},
    {"function Int64ToStr(i: Int64): String;", By::kBuiltin},
    {"function StrToInt64Def(s: String; def: int64): int64;", By::kBuiltin},
};

}  // namespace

// Each registration depends on earlier ones: declarations and aliases can only name types already
// added, and types take their numbers in the order they are marked used.
void TPSSymbolTable::DefineBuiltins() {
  // Registers a named type with only a base type code.
  const auto plain = [this](std::string_view name, BaseType code) { return AddType(name, Code(code)); };
  // Registers an enumeration type with no element names, only its highest value.
  const auto enumeration = [this](std::string_view name, std::uint32_t high) {
    auto* type = static_cast<TPSEnumType*>(AddType(name, tcEnum));
    type->HighValue = high;
    return type;
  };

  // Types collected here are marked used at the end of the type block, in this order, whether or
  // not a script refers to them; the aliases, TVariantArray and the later TVarType and
  // TIFException are not in the list.
  std::vector<TPSType*> used;
  used.push_back(plain("Byte", BaseType::tcU8));
  // Boolean is an enumeration read from text, and the table keeps it in boolean_type_.
  boolean_type_ = AddTypeFromText("Boolean", "(False, True)");
  used.push_back(boolean_type_);
  used.push_back(enumeration("LongBool", 2147483647));
  used.push_back(enumeration("WordBool", 65535));
  used.push_back(enumeration("ByteBool", 255));
  used.push_back(plain("Char", BaseType::tcChar));
  used.push_back(plain("WideChar", BaseType::tcWideChar));
  used.push_back(plain("WideString", BaseType::tcWideString));
  used.push_back(plain("UnicodeString", BaseType::tcUnicodeString));
  used.push_back(plain("AnsiString", BaseType::tcAnsiString));
  // String, NativeString, AnyString and tbtString are separate named types with the same
  // AnsiString base code.
  used.push_back(plain("String", BaseType::tcAnsiString));
  used.push_back(plain("NativeString", BaseType::tcAnsiString));
  string_type_ = plain("AnyString", BaseType::tcAnsiString);
  used.push_back(string_type_);
  used.push_back(plain("ShortInt", BaseType::tcS8));
  used.push_back(plain("Word", BaseType::tcU16));
  used.push_back(plain("SmallInt", BaseType::tcS16));
  used.push_back(plain("LongInt", BaseType::tcS32));
  // The leading underscores keep this name apart from any ordinary identifier.
  used.push_back(plain("___Pointer", BaseType::tcPointer));
  used.push_back(plain("LongWord", BaseType::tcU32));
  // The aliases name their targets in upper case and must come after LongInt and LongWord are
  // registered.
  AddTypeAlias("Integer", "LONGINT");
  AddTypeAlias("Cardinal", "LONGWORD");
  used.push_back(plain("tbtString", BaseType::tcAnsiString));
  used.push_back(plain("Int64", BaseType::tcS64));
  used.push_back(plain("Single", BaseType::tcSingle));
  used.push_back(plain("Double", BaseType::tcDouble));
  used.push_back(plain("Extended", BaseType::tcExtended));
  used.push_back(plain("Currency", BaseType::tcCurrency));
  used.push_back(plain("PChar", BaseType::tcPChar));
  used.push_back(plain("Variant", BaseType::tcVariant));
  // Like the hidden routines below, the '!' prefix puts this name out of reach of script text.
  used.push_back(plain("!NotificationVariant", BaseType::tcNotificationVariant));
  AddTypeFromText("TVariantArray", "array of variant");
  // Marking in list order gives these types the first output type numbers.
  for (TPSType* type : used) MarkTypeUsed(type);

  // Hidden routines: renamed so that no script can call them by name.
  const auto hide = [this](TPSRegProc* proc, std::string_view name) { RenameRegProc(*proc, name); };
  // Assigned is registered under its script name and then renamed to !ASSIGNED.
  hide(AddBuiltinFunction("function Assigned(I: Longint): Boolean;"), "!ASSIGNED");
  // The two _T overloads share a script name; renaming gives the setter and the getter distinct
  // hidden names.
  hide(AddBuiltinFunction("procedure _T(Name: tbtString; v: Variant);"), "!NOTIFICATIONVARIANTSET");
  hide(AddBuiltinFunction("function _T(Name: tbtString): Variant;"), "!NOTIFICATIONVARIANTGET");

  // Registers every row of a table in table order, each through the path its By value chooses.
  const auto routines = [this](const auto& rows) {
    for (const RoutineRow& row : rows) {
      if (row.by == By::kBuiltin) {
        AddBuiltinFunction(row.declaration);
      } else {
        AddHostFunction(row.declaration);
      }
    }
  };
  // Generic routines take untyped parameters, which declaration strings cannot express.
  const auto generic = [this](std::string_view declaration,
                              std::initializer_list<std::pair<std::string_view, ParamMode>> untyped,
                              TPSType* typed_last = nullptr, std::string_view typed_name = {}) {
    // The declaration carries no parameters. Untyped ones (null type) are appended in list order,
    // then the optional typed last parameter as ParamIn.
    TPSRegProc* proc = AddBuiltinFunction(declaration);
    for (const auto& [name, mode] : untyped) proc->Decl.AddParam(name, mode, nullptr);
    if (typed_last != nullptr) proc->Decl.AddParam(typed_name, ParamMode::ParamIn, typed_last);
    // Recomputed only after every AddParam, because the import text parsed from the declaration
    // saw no parameters.
    proc->ImportText = proc->Decl.ParameterModes();
  };
  // The plain LongInt type: an unnamed base type here would take an output number.
  TPSType* const s32 = FindType("LONGINT");

  routines(kStringRoutines);
  generic("function GetArrayLength: integer;", {{"arr", ParamMode::ParamIn}});
  // Gives SetArrayLength(var arr; count: LongInt); SetLength has the same shape with NewLength.
  generic("procedure SetArrayLength;", {{"arr", ParamMode::ParamVar}}, s32, "count");
  routines(kIndexRoutines);
  generic("function Length: Integer;", {{"s", ParamMode::ParamIn}});
  generic("procedure SetLength;", {{"s", ParamMode::ParamVar}}, s32, "NewLength");
  generic("function Low: Int64;", {{"x", ParamMode::ParamIn}});
  generic("function High: Int64;", {{"x", ParamMode::ParamIn}});
  generic("procedure Dec;", {{"x", ParamMode::ParamVar}});
  generic("procedure Inc;", {{"x", ParamMode::ParamVar}});
  // The set is passed by reference and the member by value.
  generic("procedure Include;", {{"s", ParamMode::ParamVar}, {"m", ParamMode::ParamIn}});
  generic("procedure Exclude;", {{"s", ParamMode::ParamVar}, {"m", ParamMode::ParamIn}});
  routines(kMathRoutines);

  // TVarType is defined from the text "Word" before the constants and VarType use it.
  AddTypeFromText("TVarType", "Word");
  // Each constant is created with the type name "Word" rather than TVarType.
  for (const NamedValue& constant : kVarTypeConstants) AddConstant(constant.name, "Word")->SetInt(constant.value);
  routines(kVariantRoutines);

  AddTypeFromText("TIFException", kExceptionEnumeration);
  routines(kExceptionRoutines);
  generic("function SizeOf: Longint;", {{"Data", ParamMode::ParamIn}});

  // Appends `count` unnamed method entries to the interface and returns it, so the call can be
  // chained.
  const auto slots = [](TPSInterfaceType* type, int count) {
    for (int i = 0; i < count; ++i) type->Intf->AddMethod("");
    return type;
  };
  // IUnknown has no parent and three entries. IInterface is a separate type with its own three.
  // IDispatch inherits from IUnknown, adds four, and has its name exported.
  TPSInterfaceType* unknown = slots(AddInterface(nullptr, kIUnknownGuid, "IUnknown"), 3);
  slots(AddInterface(nullptr, kIUnknownGuid, "IInterface"), 3);
  slots(AddInterface(unknown->Intf.get(), kIDispatchGuid, "IDispatch"), 4)->ExportName = true;
  // Declared after IDispatch, because its Self parameter names that interface.
  AddHostFunction(
      "function IDispatchInvoke(Self: IDispatch; PropertySet: Boolean; const Name: String; Par: array of variant): "
      "variant;");
}

}  // namespace velmora::engine::compiler
