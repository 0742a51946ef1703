/*
 * Owns every compile-time symbol (types, script and host procedures, registered host procedures,
 * globals, constants, classes) in lists of unique_ptr, with hash indexes keyed by HashedName that
 * map names to list positions or raw pointers into those lists. BeginSymbols resets the table,
 * creates procedure 0 and the builtins, and leaves registering_ set; the registration methods
 * raise an error unless it is set. Lookups resolve names through the indexes, and FindProc turns a
 * registered host procedure into a procedure-list entry on first use. NumberType gives each used
 * type its output number in the order types become used, and ReleaseSymbols frees everything and
 * drops the indexes.
 */
#include "engine/compiler/symboltable.h"

#include <utility>

#include "engine/compiler/text.h"

namespace velmora::engine::compiler {

namespace {

// Searches from the end, so the most recently added match wins; returns null when none match. The
// return type comes from an unevaluated expression, so an empty list is fine.
template <typename List>
auto FindLastByName(const List& list, std::uint32_t hash, std::string_view upper) -> decltype(list.front().get()) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if ((*it)->Matches(hash, upper)) return it->get();
  }
  return nullptr;
}

// An absent name yields a value-initialised mapped value, which for the pointer maps this is used
// with is null.
template <typename Map>
auto Lookup(const Map& map, const HashedName& name) -> typename Map::mapped_type {
  const auto found = map.find(name);
  return found != map.end() ? found->second : typename Map::mapped_type{};
}

// The caller must already pass an upper-case name; it is only hashed here.
template <typename Map>
auto Lookup(const Map& map, std::string_view upper) -> typename Map::mapped_type {
  return Lookup(map, HashUpper(upper));
}

// Empties each container with its memory: clear() keeps a list's or an index's buckets.
template <typename... Containers>
void FreeAll(Containers&... containers) {
  (Containers().swap(containers), ...);
}

}  // namespace

TPSSymbolTable::TPSSymbolTable() = default;
TPSSymbolTable::~TPSSymbolTable() = default;

void TPSSymbolTable::ReleaseSymbols() {
  // Classes refer to types and procedures, so they go first.
  FreeAll(classes_, procedures_, reg_procs_, vars_, constants_, used_types_, types_);
  // The indexes hold positions and raw pointers into the lists above, so they are emptied as well.
  FreeAll(type_index_, procedure_index_, reg_proc_index_, var_index_, first_constant_, last_constant_);
  // The base type cache points into the freed types, so it must not survive.
  base_types_.fill(nullptr);
  string_type_ = nullptr;
  boolean_type_ = nullptr;
  // Anonymous names restart from "!1" in the next compilation.
  anonymous_count_ = 0;
  // Registration calls raise an error until BeginSymbols runs again.
  registering_ = false;
}

void TPSSymbolTable::ReleaseLocals(TPSInternalProcedure& procedure) {
  // Later ProcVars, Labels and Gotos calls see empty lists, and MutableBody would make a fresh
  // body.
  procedure.ReleaseBody();
}

void TPSSymbolTable::BeginSymbols() {
  ReleaseSymbols();
  registering_ = true;

  // The main block is added right after the release, so AddProcedure gives it index 0.
  auto main = std::make_unique<TPSInternalProcedure>();
  main->Name = "Main Proc";
  main->UpperName = "!MAIN";
  main->Hash = NameHash(main->UpperName);
  AddProcedure(std::move(main));
  // Runs after registering_ is set, so the builtins can use the registration methods.
  DefineBuiltins();
}

void TPSSymbolTable::RequireRegistering() const {
  if (!registering_) ThrowCompilerException(kTextOnlyInOnUses);
}

// Each call gives a new name from the counter: the first after a release is "!1", then "!2".
std::string TPSSymbolTable::AnonymousName() {
  std::string name("!");
  name.append(std::to_string(++anonymous_count_));
  return name;
}

// Neither checks duplicates nor the registering flag. Arrays, sets and aliases start with a null
// element or link type, which the caller has to supply; codes without a case get a plain TPSType
// carrying the code.
TPSType* TPSSymbolTable::NewTypeForCode(std::string_view name, TypeCode code) {
  std::unique_ptr<TPSType> type;
  switch (code) {
    case Code(BaseType::tcRecord): type = std::make_unique<TPSRecordType>(name); break;
    case Code(BaseType::tcDynArray): type = std::make_unique<TPSArrayType>(name, nullptr); break;
    case Code(BaseType::tcStaticArray): type = std::make_unique<TPSStaticArrayType>(name, nullptr, 0, 0); break;
    case Code(BaseType::tcSet): type = std::make_unique<TPSSetType>(name, nullptr); break;
    case tcEnum: type = std::make_unique<TPSEnumType>(name); break;
    case tcTypeAlias: type = std::make_unique<TPSTypeLink>(name, nullptr); break;
    case Code(BaseType::tcProcPtr): type = std::make_unique<TPSProceduralType>(name); break;
    case Code(BaseType::tcClass): type = std::make_unique<TPSClassType>(name); break;
    case tcHostClass: type = std::make_unique<TPSUndefinedClassType>(name); break;
    case Code(BaseType::tcInterface): type = std::make_unique<TPSInterfaceType>(name); break;
    case Code(BaseType::tcVariant):
    case Code(BaseType::tcNotificationVariant): type = std::make_unique<TPSVariantType>(name, code); break;
    default: type = std::make_unique<TPSType>(name, code); break;
  }
  return AddTypeObject(std::move(type));
}

// emplace leaves an existing entry in place while the assignment overwrites it, so first_constant_
// keeps the first constant of a name and last_constant_ the latest: with two constants X, they
// answer with the first and second respectively.
TPSConstant* TPSSymbolTable::NewConstant(std::string_view name, TPSType* type) {
  auto constant = std::make_unique<TPSConstant>();
  constant->SetName(name);
  constant->Value.Type = type;
  first_constant_.emplace(constant->UpperName, constant.get());
  last_constant_[constant->UpperName] = constant.get();
  constants_.push_back(std::move(constant));
  return constants_.back().get();
}

// The index is the position the variable is about to take; emplace keeps the earlier index when a
// name repeats, although the new variable is still appended.
TPSVar* TPSSymbolTable::AddGlobal(std::unique_ptr<TPSVar> var) {
  var_index_.emplace(var->UpperName, static_cast<int>(vars_.size()));
  vars_.push_back(std::move(var));
  return vars_.back().get();
}

// Assignment lets a later procedure of the same name take over the index; the earlier one stays in
// the list under its old number.
int TPSSymbolTable::AddProcedure(std::unique_ptr<TPSProcedure> procedure) {
  const int index = static_cast<int>(procedures_.size());
  procedure_index_[procedure->ListName().UpperName] = index;
  procedures_.push_back(std::move(procedure));
  return index;
}

// A later registration of the same name shadows the earlier one in the index; both stay in the
// list, which RenameRegProc relies on.
TPSRegProc* TPSSymbolTable::AddRegProc(std::unique_ptr<TPSRegProc> proc) {
  reg_proc_index_[proc->UpperName] = proc.get();
  reg_procs_.push_back(std::move(proc));
  return reg_procs_.back().get();
}

void TPSSymbolTable::RenameRegProc(TPSRegProc& proc, std::string_view upper_name) {
  // The old index entry is only touched when it points at this procedure; if another registration
  // already shadows it, it is left alone.
  if (Lookup(reg_proc_index_, proc.UpperName) == &proc) {
    reg_proc_index_.erase(proc.UpperName);
    // Uncover an earlier registration of the old name.
    for (auto it = reg_procs_.rbegin(); it != reg_procs_.rend(); ++it) {
      if (it->get() != &proc && (*it)->UpperName == proc.UpperName) {
        reg_proc_index_[proc.UpperName] = it->get();
        break;
      }
    }
  }
  // Name and UpperName both take the given upper-case text. Example: with two registrations of A
  // where the second is renamed to B, A maps back to the first and B to the second.
  proc.Name = std::string(upper_name);
  proc.UpperName = std::string(upper_name);
  proc.Hash = NameHash(upper_name);
  reg_proc_index_[proc.UpperName] = &proc;
}

// Classes get no index; FindClass searches the list backwards.
TPSCompileTimeClass* TPSSymbolTable::AddClassObject(std::unique_ptr<TPSCompileTimeClass> cls) {
  classes_.push_back(std::move(cls));
  return classes_.back().get();
}

// ---------------------------------------------------------------------------------------
// Registration

TPSType* TPSSymbolTable::AddType(std::string_view name, TypeCode base_type) {
  RequireRegistering();
  // Checked only when DuplicateCheck is on, and against types, procedures and variables but not
  // constants; a name of RESULT always counts as a duplicate.
  if (DuplicateCheck && IsDuplicate(UpperName(name), kTypes | kProcedures | kVariables)) {
    ThrowCompilerException(kTextDuplicateIdentifier, name);
  }
  return NewTypeForCode(name, base_type);
}

// Parses a type declaration from text with the Pascal parser. Failure, or success without a type,
// raises the unable-to-register error. The duplicate check covers only types.
TPSType* TPSSymbolTable::AddTypeFromText(std::string_view name, std::string_view text) {
  RequireRegistering();
  if (DuplicateCheck && FindType(name) != nullptr) ThrowCompilerException(kTextDuplicateIdentifier, name);
  TPSPascalParser lexer;
  lexer.SetSource(std::string(text));
  TPSType* type = nullptr;
  if (!ParseType(lexer, name, type) || type == nullptr) ThrowCompilerException(kTextUnableToRegisterType, name);
  type->ExportName = true;
  return type;
}

// No duplicate check is made. The name-based overload passes FindType's result, which follows
// aliases, so the new alias links to the base type rather than to another alias.
TPSTypeLink* TPSSymbolTable::AddTypeAlias(std::string_view name, TPSType* existing) {
  RequireRegistering();
  if (existing == nullptr) ThrowCompilerException(kTextInvalidType);
  return AddTypeObject(std::make_unique<TPSTypeLink>(name, existing));
}

TPSTypeLink* TPSSymbolTable::AddTypeAlias(std::string_view name, std::string_view existing_name) {
  return AddTypeAlias(name, FindType(existing_name));
}

TPSConstant* TPSSymbolTable::AddConstant(std::string_view name, TPSType* type) {
  RequireRegistering();
  if (type == nullptr) ThrowCompilerException(kTextUnableToRegisterConst, name);
  // Checked only when DuplicateCheck is on, and against procedures, variables and constants but
  // not types.
  if (DuplicateCheck && IsDuplicate(UpperName(name), kProcedures | kVariables | kConstants)) {
    ThrowCompilerException(kTextDuplicateIdentifier, name);
  }
  return NewConstant(name, type);
}

TPSConstant* TPSSymbolTable::AddConstant(std::string_view name, std::string_view type_name) {
  return AddConstant(name, FindType(type_name));
}

TPSVar* TPSSymbolTable::AddVariable(std::string_view name, TPSType* type) {
  RequireRegistering();
  if (type == nullptr) ThrowCompilerException(kTextInvalidTypeForVar, name);
  // Unlike the other registrations, a repeated global name is refused even when DuplicateCheck is
  // off.
  if (FindGlobalVar(name) >= 0) ThrowCompilerException(kTextDuplicateIdentifier, name);
  auto var = std::make_unique<TPSVar>();
  var->SetName(name);
  var->Type = type;
  var->ExportName = var->UpperName;
  // Marks the variable's type used, which numbers it for output.
  MarkTypeUsed(type);
  return AddGlobal(std::move(var));
}

TPSVar* TPSSymbolTable::AddVariable(std::string_view name, std::string_view type_name) {
  TPSVar* var = AddVariable(name, FindType(type_name));
  // Only the name-based overload marks the variable used; the pointer overload leaves Used false.
  var->Used = true;
  return var;
}

TPSRegProc* TPSSymbolTable::RegisterFunction(std::string_view declaration, bool allow_open_arrays) {
  RequireRegistering();
  HeadingOptions options;
  options.allow_open_arrays = allow_open_arrays;
  ParsedHeading heading;
  if (!ParseDeclarationString(declaration, options, heading)) {
    ThrowCompilerException(kTextUnableToRegisterFunction, declaration);
  }
  auto proc = std::make_unique<TPSRegProc>();
  proc->SetName(heading.Name);
  proc->Decl = std::move(heading.Decl);
  // Registrations keep the default kNamedImport kind with the parameter modes as import text; no
  // duplicate check is made at this level.
  proc->ImportText = proc->Decl.ParameterModes();
  return AddRegProc(std::move(proc));
}

TPSRegProc* TPSSymbolTable::AddHostFunction(std::string_view declaration) {
  // Only checked while registering with DuplicateCheck on. A declaration that fails to parse skips
  // the check and then fails in RegisterFunction.
  if (DuplicateCheck && registering_) {
    ParsedHeading heading;
    if (ParseDeclarationString(declaration, HeadingOptions{}, heading)) {
      // The same search as FindProc, without making the earlier one used.
      const std::string upper = UpperName(heading.Name);
      if (IsDuplicate(upper, kProcedures) || Lookup(reg_proc_index_, upper) != nullptr) {
        ThrowCompilerException(kTextDuplicateIdentifier, declaration);
      }
    }
  }
  return RegisterFunction(declaration, true);
}

TPSRegProc* TPSSymbolTable::AddBuiltinFunction(std::string_view declaration) {
  // Unlike host functions, builtins may not take open arrays.
  return RegisterFunction(declaration, false);
}

TPSInterfaceType* TPSSymbolTable::AddInterface(TPSInterface* parent, const TPSGuid& guid, std::string_view name) {
  RequireRegistering();
  TPSType* existing = FindType(name);
  if (DuplicateCheck && existing != nullptr) ThrowCompilerException(kTextDuplicateIdentifier, name);
  TPSInterfaceType* type = nullptr;
  // With DuplicateCheck off, an existing interface type of that name is reused and its GUID and
  // parent overwritten; an existing type of any other kind gets a new interface type added beside
  // it.
  if (existing != nullptr && existing->BaseTypeCode == Code(BaseType::tcInterface)) {
    type = static_cast<TPSInterfaceType*>(existing);
  } else {
    type = AddTypeObject(std::make_unique<TPSInterfaceType>(name));
  }
  type->Intf->Guid = guid;
  type->Intf->Parent = parent;
  return type;
}

TPSInterfaceType* TPSSymbolTable::AddInterface(std::string_view parent_name, const TPSGuid& guid,
                                                std::string_view name) {
  TPSInterface* parent = nullptr;
  // An empty parent name gives no parent; any other name must denote an interface type.
  if (!parent_name.empty()) {
    TPSType* parent_type = FindType(parent_name);
    if (parent_type == nullptr || parent_type->BaseTypeCode != Code(BaseType::tcInterface)) {
      ThrowCompilerException(kTextUnknownInterface, parent_name);
    }
    parent = static_cast<TPSInterfaceType*>(parent_type)->Intf.get();
  }
  return AddInterface(parent, guid, name);
}

bool TPSSymbolTable::AddInterfaceMethod(TPSInterface& intf, std::string_view declaration,
                                        std::uint8_t calling_convention) {
  ParsedHeading heading;
  // Reports a parse failure by returning false instead of raising, and does not check the
  // registering flag.
  if (!ParseDeclarationString(declaration, HeadingOptions{}, heading)) return false;
  TPSInterfaceMethod& method = intf.AddMethod(heading.Name);
  method.Decl = std::move(heading.Decl);
  method.CallingConvention = calling_convention;
  return true;
}

// ---------------------------------------------------------------------------------------
// Lookups

TPSType* TPSSymbolTable::FindType(std::string_view name) const {
  if (name.empty()) return nullptr;
  return FindType(HashUpper(UpperName(name)));
}

TPSType* TPSSymbolTable::FindType(const HashedName& name) const {
  if (name.upper.empty()) return nullptr;
  return FollowAlias(Lookup(type_index_, name));
}

TPSType* TPSSymbolTable::FindBaseType(TypeCode code) {
  // Base types are cached by code; the first request creates an unnamed type and marks it used at
  // once, so it is numbered.
  if (TPSType* found = base_types_[code]) return found;
  TPSType* type = NewTypeForCode("", code);
  base_types_[code] = type;
  MarkTypeUsed(type);
  return type;
}

int TPSSymbolTable::FindProc(std::string_view name) {
  if (name.empty()) return -1;
  return FindProc(HashUpper(UpperName(name)));
}

int TPSSymbolTable::FindProc(const HashedName& name) {
  if (name.upper.empty()) return -1;
  // A procedure already in the list is found first; otherwise a registered host procedure is
  // appended as an external procedure. With five entries listed, its first lookup returns 5, and
  // later lookups find 5 through the index.
  if (const auto found = procedure_index_.find(name); found != procedure_index_.end()) return found->second;
  if (TPSRegProc* proc = Lookup(reg_proc_index_, name)) {
    return AddProcedure(std::make_unique<TPSExternalProcedure>(proc));
  }
  return -1;
}

// Has no side effect and ignores registered host procedures that have not entered the list.
int TPSSymbolTable::FindDeclaredProc(std::string_view upper) const {
  const auto found = procedure_index_.find(HashUpper(upper));
  return found != procedure_index_.end() ? found->second : -1;
}

bool TPSSymbolTable::IsDuplicate(std::string_view upper, unsigned kinds) const {
  return IsDuplicate(HashUpper(upper), kinds);
}

bool TPSSymbolTable::IsDuplicate(const HashedName& key, unsigned kinds) const {
  // RESULT is reported as a duplicate for every kind mask, before the empty-name check.
  if (key.upper == "RESULT") return true;
  if (key.upper.empty()) return false;
  if ((kinds & kTypes) != 0 && type_index_.contains(key)) return true;
  if ((kinds & kProcedures) != 0 && procedure_index_.contains(key)) return true;
  if ((kinds & kVariables) != 0 && var_index_.contains(key)) return true;
  // last_constant_ is checked, and it holds the same names as first_constant_.
  if ((kinds & kConstants) != 0 && last_constant_.contains(key)) return true;
  return false;
}

TPSConstant* TPSSymbolTable::FindConstant(std::string_view name, ConstantLookup which) const {
  return FindConstant(HashUpper(UpperName(name)), which);
}

TPSConstant* TPSSymbolTable::FindConstant(const HashedName& name, ConstantLookup which) const {
  // kFirstDeclared reads the map that keeps the first constant of each name, kLastDeclared the map
  // that keeps the latest.
  return Lookup(which == ConstantLookup::kLastDeclared ? last_constant_ : first_constant_, name);
}

int TPSSymbolTable::FindGlobalVar(std::string_view name) const {
  return FindGlobalVar(HashUpper(UpperName(name)));
}

int TPSSymbolTable::FindGlobalVar(const HashedName& name) const {
  const auto found = var_index_.find(name);
  return found != var_index_.end() ? found->second : -1;
}

TPSCompileTimeClass* TPSSymbolTable::FindClass(std::string_view name) const {
  const std::string upper = UpperName(name);
  // The latest class registered under the name wins.
  return FindLastByName(classes_, NameHash(upper), upper);
}

TPSType* TPSSymbolTable::OpenArrayType(TPSType* element) {
  // (type name, element type name): note U16 and S16 name each other's element types.
  std::string name;
  TPSType* element_type = nullptr;
  const auto by_name = [&](std::string_view suffix, std::string_view element_name) {
    name = "!OPENARRAYOF" + std::string(suffix);
    element_type = FindType(element_name);
  };
  // No element type gives the open array of constants with ___Pointer elements; a record gets its
  // own type named after the record. For example, Double yields "!OPENARRAYOFDOUBLE" with the type
  // found as "Double" as element, and a code without a case yields null.
  TPSType* base = FollowAlias(element);
  if (base == nullptr) {
    by_name("CONST", "___Pointer");
  } else if (base->BaseTypeCode == Code(BaseType::tcRecord)) {
    name = "!OPENARRAYOFRECORD_" + base->UpperName;
    element_type = base;
  } else {
    switch (base->BaseTypeCode) {
      case Code(BaseType::tcU8): by_name("U8", "byte"); break;
      case Code(BaseType::tcS8): by_name("S8", "ShortInt"); break;
      case Code(BaseType::tcU16): by_name("U16", "SmallInt"); break;
      case Code(BaseType::tcS16): by_name("S16", "Word"); break;
      case Code(BaseType::tcU32): by_name("U32", "Cardinal"); break;
      case Code(BaseType::tcS32): by_name("S32", "Longint"); break;
      case Code(BaseType::tcSingle): by_name("SINGLE", "Single"); break;
      case Code(BaseType::tcDouble): by_name("DOUBLE", "Double"); break;
      case Code(BaseType::tcExtended): by_name("EXTENDED", "Extended"); break;
      case Code(BaseType::tcAnsiString): by_name("STRING", "String"); break;
      case Code(BaseType::tcPChar): by_name("PCHAR", "PChar"); break;
      case Code(BaseType::tcVariant):
      case Code(BaseType::tcNotificationVariant): by_name("VARIANT", "variant"); break;
      case Code(BaseType::tcS64): by_name("S64", "Int64"); break;
      case Code(BaseType::tcChar): by_name("CHAR", "Char"); break;
      case Code(BaseType::tcWideString): by_name("WIDESTRING", "WideString"); break;
      case Code(BaseType::tcWideChar): by_name("WIDECHAR", "WideChar"); break;
      case Code(BaseType::tcClass): by_name("TOBJECT", "TObject"); break;
      case Code(BaseType::tcUnicodeString): by_name("UNICODESTRING", "UnicodeString"); break;
      default: return nullptr;
    }
  }
  // An open array type made earlier is reused by name; otherwise a missing element type makes the
  // call return null.
  if (TPSType* existing = FindType(name)) return existing;
  if (element_type == nullptr) return nullptr;
  auto type = std::make_unique<TPSArrayType>(name, element_type);
  type->ExportName = true;
  return AddTypeObject(std::move(type));
}

void TPSSymbolTable::NumberType(TPSType* type) {
  // An alias gets no number of its own; only the type it links to is marked used.
  if (type->BaseTypeCode == tcTypeAlias) {
    MarkTypeUsed(static_cast<TPSTypeLink*>(type)->LinkType);
    return;
  }
  // Set before the contained types, so a type can never be numbered twice.
  type->Used = true;
  switch (type->BaseTypeCode) {
    case Code(BaseType::tcRecord):
      for (const auto& field : static_cast<TPSRecordType*>(type)->Fields) MarkTypeUsed(field.Type);
      break;
    case Code(BaseType::tcDynArray):
    case Code(BaseType::tcStaticArray):
      MarkTypeUsed(static_cast<TPSArrayType*>(type)->ElementType);
      break;
    case Code(BaseType::tcSet):
      MarkTypeUsed(static_cast<TPSSetType*>(type)->SetType);
      break;
    case Code(BaseType::tcProcPtr): {
      auto* procedural = static_cast<TPSProceduralType*>(type);
      MarkTypeUsed(procedural->ProcDef.Result);
      for (const auto& param : procedural->ProcDef.Params) MarkTypeUsed(param.Type);
      break;
    }
    default:
      break;
  }
  // The number is set after the contained types are marked, so any type those calls number comes
  // before this one, and numbers follow the order of used_types_.
  type->OutputNumber = static_cast<int>(used_types_.size());
  used_types_.push_back(type);
}

}  // namespace velmora::engine::compiler
