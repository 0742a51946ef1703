// TPSSymbolTable: the compiler's symbol layer. It owns every type, constant, variable,
// registered host procedure and procedure-list entry of one compilation, offers the
// registration calls that hosts and class imports use, defines the built-in types and
// routines, parses type texts and declaration strings, and answers lookups by name.
//
// Registration is allowed only between BeginSymbols and EndSymbols (the compiler brackets
// a compilation with them); misuse raises EPSCompilerException. Parsing of script text
// reports errors as CompileStatus values, which the compiler turns into messages.
#pragma once

#include <array>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiler/classes.h"
#include "engine/compiler/lexer.h"
#include "engine/compiler/messages.h"
#include "engine/compiler/symbols.h"
#include "engine/compiler/types.h"

namespace velmora::engine::compiler {

// Kinds of symbol for IsDuplicate; combine with |.
enum SymbolKind : unsigned {
  kTypes = 1,
  kProcedures = 2,
  kVariables = 4,
  kConstants = 8,
};

// An upper-case name with its NameHash, for callers that have both already (the lexer
// computes them together), so a lookup neither copies nor hashes the name again.
struct HashedName {
  std::string_view upper;
  std::uint32_t hash = 0;
};

inline HashedName HashUpper(std::string_view upper) { return {upper, NameHash(upper)}; }

// Hash and equality for the symbol indexes: keyed by upper-case names with NameHash, and
// searchable by HashedName without a temporary string. Not noexcept on purpose: that keeps
// the standard library caching each key's hash in its node, so bucket walks compare hashes
// instead of hashing keys again.
struct HashedNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view upper) const { return NameHash(upper); }
  std::size_t operator()(const HashedName& name) const { return name.hash; }
};

struct HashedNameEqual {
  using is_transparent = void;
  static std::string_view View(std::string_view upper) { return upper; }
  static std::string_view View(const HashedName& name) { return name.upper; }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return View(a) == View(b);
  }
};

template <typename Value>
using NameIndex = std::unordered_map<std::string, Value, HashedNameHash, HashedNameEqual>;

// Which of two constants of the same name a lookup finds: statements find the first
// declaration, constant expressions the last.
enum class ConstantLookup { kFirstDeclared, kLastDeclared };

// How a procedure heading is read (declaration strings, script headings, class members,
// procedural types).
struct HeadingOptions {
  bool allow_open_arrays = true;        // AddBuiltinFunction turns this off
  bool allow_anonymous_types = false;   // script headings: parameter types may be any type
  bool has_name = true;                 // procedural types have none
  TPSType* constructor_class = nullptr;  // class methods: `constructor` allowed, result is the class
};

// A name read from a declaration, with where it stands.
struct DeclaredName : TPSDeclaration {
  std::string name;  // as written
};

struct ParsedHeading : TPSDeclaration {
  std::string Name;  // as written
  TPSParametersDecl Decl;
  bool IsFunction = false;
  bool IsConstructor = false;
};

class TPSSymbolTable {
 public:
  // Reads a constant expression at the lexer's current token and leaves the lexer after
  // it. The default understands an optional sign and an integer literal or constant
  // name; the code generator installs the full folder.
  using ConstantExpressionReader = std::function<CompileStatus(TPSPascalParser& lexer, ConstValue& out)>;

  TPSSymbolTable();
  virtual ~TPSSymbolTable();
  TPSSymbolTable(const TPSSymbolTable&) = delete;
  TPSSymbolTable& operator=(const TPSSymbolTable&) = delete;

  // Starts a compilation's symbols: empties every list, creates procedure 0 ("!MAIN"),
  // the built-in types, the hidden and the built-in routines, and allows registration.
  void BeginSymbols();
  // Ends registration; the symbols stay until the next BeginSymbols or ReleaseSymbols.
  void EndSymbols() { registering_ = false; }
  // Frees every symbol and index with its memory, so a run does not carry the compile's
  // symbols; the lists are then empty until the next BeginSymbols.
  void ReleaseSymbols();
  // Frees a finished procedure's locals, labels and gotos: once its body is compiled and
  // its hints made nothing reads them, and the next procedure reuses their memory.
  static void ReleaseLocals(TPSInternalProcedure& procedure);
  bool IsRegistering() const { return registering_; }

  // --- Registration (EPSCompilerException on misuse) ---
  TPSType* AddType(std::string_view name, TypeCode base_type);
  TPSType* AddTypeFromText(std::string_view name, std::string_view text);
  TPSTypeLink* AddTypeAlias(std::string_view name, TPSType* existing);
  TPSTypeLink* AddTypeAlias(std::string_view name, std::string_view existing_name);
  TPSConstant* AddConstant(std::string_view name, TPSType* type);
  TPSConstant* AddConstant(std::string_view name, std::string_view type_name);
  TPSVar* AddVariable(std::string_view name, TPSType* type);
  // The by-name form also marks the variable used.
  TPSVar* AddVariable(std::string_view name, std::string_view type_name);
  TPSRegProc* AddHostFunction(std::string_view declaration);
  TPSRegProc* AddBuiltinFunction(std::string_view declaration);
  TPSInterfaceType* AddInterface(TPSInterface* parent, const TPSGuid& guid, std::string_view name);
  TPSInterfaceType* AddInterface(std::string_view parent_name, const TPSGuid& guid, std::string_view name);
  // Appends a method to an interface from a declaration string; false (nothing added)
  // when it does not parse.
  bool AddInterfaceMethod(TPSInterface& intf, std::string_view declaration, std::uint8_t calling_convention);
  // A class type with its description (classes.h). An existing class of that name is
  // returned, its parent replaced when one is given; with DuplicateCheck a class that has
  // a parent already is "Duplicate identifier '%s'".
  TPSCompileTimeClass* AddClass(TPSCompileTimeClass* parent, std::string_view name);
  // The same by parent name; an unknown parent gives a class without one.
  TPSCompileTimeClass* AddClassByName(std::string_view parent_name, std::string_view name);

  bool DuplicateCheck = false;
  ConstantExpressionReader ReadConstantExpression;

  // --- Lookups ---
  // The type of that name with aliases followed, or none; later types hide earlier ones.
  TPSType* FindType(std::string_view name) const;
  TPSType* FindType(const HashedName& name) const;
  // The unnamed plain type of a base code; made and marked used on first request.
  TPSType* FindBaseType(TypeCode code);
  // The procedure number of a script procedure or host procedure of that name, -1 if
  // none. A host procedure named for the first time joins the procedure list here.
  int FindProc(std::string_view name);
  int FindProc(const HashedName& name);
  // The latest procedure-list entry of an upper-case name, without joining registered
  // host procedures to the list; -1 if none.
  int FindDeclaredProc(std::string_view upper) const;
  // `upper` is "RESULT" or names a symbol of one of `kinds` (procedures: only those
  // already in the procedure list).
  bool IsDuplicate(std::string_view upper, unsigned kinds) const;
  // The same for a name whose NameHash is known (an identifier token's).
  bool IsDuplicate(const HashedName& name, unsigned kinds) const;
  TPSConstant* FindConstant(std::string_view name, ConstantLookup which) const;
  TPSConstant* FindConstant(const HashedName& name, ConstantLookup which) const;
  // Index of the global variable of that name, or -1.
  int FindGlobalVar(std::string_view name) const;
  int FindGlobalVar(const HashedName& name) const;
  TPSCompileTimeClass* FindClass(std::string_view name) const;
  // The open-array type for an element type ("!OPENARRAYOF..."), made on first need;
  // none when the element type has no open-array form. Null element: array of const.
  TPSType* OpenArrayType(TPSType* element);

  // Gives the type (and the types it contains) its output number if it has none yet.
  // Most calls find the type numbered already, so that test stays inline.
  void MarkTypeUsed(TPSType* type) {
    if (type != nullptr && !type->Used) NumberType(type);
  }

  // --- Parsing (errors as values; the lexer stays on the offending token) ---
  // A type in the type grammar; `name` empty makes an anonymous type, a named type name
  // makes an alias.
  CompileStatus ParseType(TPSPascalParser& lexer, std::string_view name, TPSType*& out);
  // A heading from `procedure`, `function` or `constructor` to the end of the result type.
  CompileStatus ParseHeading(TPSPascalParser& lexer, const HeadingOptions& options, ParsedHeading& out);
  // A `type` section's groups, the lexer after `type`.
  CompileStatus ParseTypeSection(TPSPascalParser& lexer);
  // A `var` section's groups, the lexer after `var`; locals when `procedure` is given.
  CompileStatus ParseVarSection(TPSPascalParser& lexer, TPSInternalProcedure* procedure);
  // A `const` section's groups, the lexer after `const`.
  CompileStatus ParseConstSection(TPSPascalParser& lexer);

  // --- The compilation's lists ---
  const std::vector<std::unique_ptr<TPSType>>& Types() const { return types_; }
  const std::vector<std::unique_ptr<TPSProcedure>>& Procedures() const { return procedures_; }
  const std::vector<std::unique_ptr<TPSRegProc>>& RegProcs() const { return reg_procs_; }
  const std::vector<std::unique_ptr<TPSVar>>& Vars() const { return vars_; }
  const std::vector<std::unique_ptr<TPSConstant>>& Constants() const { return constants_; }
  const std::vector<std::unique_ptr<TPSCompileTimeClass>>& Classes() const { return classes_; }
  // Types given an output number, in that order.
  const std::vector<TPSType*>& UsedTypes() const { return used_types_; }
  TPSInternalProcedure& MainProcedure() const { return *static_cast<TPSInternalProcedure*>(procedures_.front().get()); }
  TPSType* StringType() const { return string_type_; }    // "AnyString"
  TPSType* BooleanType() const { return boolean_type_; }  // "Boolean"

  // Appends an entry to the procedure list and returns its number (for script procedures
  // and generated host procedures).
  int AddProcedure(std::unique_ptr<TPSProcedure> procedure);
  // Adds a registered procedure with no registration checks (DLL externals, generated
  // class members).
  TPSRegProc* AddRegProc(std::unique_ptr<TPSRegProc> proc);
  // Adds a type with no registration checks.
  template <typename Type>
  Type* AddTypeObject(std::unique_ptr<Type> type) {
    Type* added = type.get();
    type_index_[added->UpperName] = added;
    types_.push_back(std::move(type));
    return added;
  }
  TPSCompileTimeClass* AddClassObject(std::unique_ptr<TPSCompileTimeClass> cls);
  // Gives a registered procedure another name (the hidden routines' "!" names).
  void RenameRegProc(TPSRegProc& proc, std::string_view upper_name);
  // A heading from a declaration string (host functions, class members).
  CompileStatus ParseDeclarationString(std::string_view text, const HeadingOptions& options, ParsedHeading& out);

 protected:
  void RequireRegistering() const;
  TPSType* NewTypeForCode(std::string_view name, TypeCode code);
  TPSConstant* NewConstant(std::string_view name, TPSType* type);
  TPSVar* AddGlobal(std::unique_ptr<TPSVar> var);
  TPSRegProc* RegisterFunction(std::string_view declaration, bool allow_open_arrays);
  std::string AnonymousName();
  // Reads `name: type` field, parameter and variable groups' type part.
  CompileStatus ParseTypeRef(TPSPascalParser& lexer, bool allow_anonymous, TPSType*& out);
  // An array type after its `array` keyword: static with bounds in brackets, else dynamic.
  CompileStatus ParseArrayType(TPSPascalParser& lexer, std::string_view name, TPSType*& out);
  CompileStatus ParseInterfaceType(TPSPascalParser& lexer, std::string_view name, TPSType*& out);
  CompileStatus ReadNameAndEquals(TPSPascalParser& lexer, unsigned kinds, DeclaredName& out);
  CompileStatus ReadDefaultConstant(TPSPascalParser& lexer, ConstValue& out);
  void DefineBuiltins();

 private:
  bool registering_ = false;
  std::vector<std::unique_ptr<TPSType>> types_;
  std::vector<std::unique_ptr<TPSProcedure>> procedures_;
  std::vector<std::unique_ptr<TPSRegProc>> reg_procs_;
  void NumberType(TPSType* type);

  std::vector<std::unique_ptr<TPSVar>> vars_;
  std::vector<std::unique_ptr<TPSConstant>> constants_;
  std::vector<std::unique_ptr<TPSCompileTimeClass>> classes_;
  std::vector<TPSType*> used_types_;
  // Lookups by upper-case name (a script names thousands of symbols): the latest entry of
  // each name, and for constants the first one too.
  NameIndex<TPSType*> type_index_;
  NameIndex<int> procedure_index_;
  NameIndex<TPSRegProc*> reg_proc_index_;
  NameIndex<int> var_index_;
  NameIndex<TPSConstant*> first_constant_;
  NameIndex<TPSConstant*> last_constant_;
  // By type code: every emitted constant and temporary asks for one of these.
  std::array<TPSType*, 256> base_types_{};
  TPSType* string_type_ = nullptr;
  TPSType* boolean_type_ = nullptr;
  unsigned anonymous_count_ = 0;
};

}  // namespace velmora::engine::compiler
