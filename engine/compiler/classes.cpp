#include "engine/compiler/classes.h"

#include <cstring>
#include <utility>

#include "engine/common/namehash.h"
#include "engine/compiler/symboltable.h"

namespace velmora::engine::compiler {

namespace {

// Writes the four bytes of the value in host byte order.
void AppendU32(std::string& out, std::uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  out.append(bytes, 4);
}

// The result byte and one mode byte per parameter, as the executor's bridge reads them.
std::string CallBytes(const TPSParametersDecl& decl) {
  // Example: for function F(var a: X; b: Y): Z the bytes are 1, 1, 0. ParamIn gives 0 and every
  // other mode gives 1.
  std::string out;
  out.push_back(decl.Result != nullptr ? '\1' : '\0');
  for (const TPSParameterDecl& param : decl.Params) out.push_back(param.Mode == ParamMode::ParamIn ? '\0' : '\1');
  return out;
}

// A host procedure bound through its import text alone: no name, so no script can call it.
int AddGeneratedProc(TPSSymbolTable& symbols, std::string import_text, TPSParametersDecl decl) {
  // The registered procedure gets no name. The external procedure wraps it, and AddProcedure's
  // number is what callers cache.
  auto reg = std::make_unique<TPSRegProc>();
  reg->Kind = TPSRegProcKind::kTextImport;
  reg->ImportText = std::move(import_text);
  reg->Decl = std::move(decl);
  TPSRegProc* added = symbols.AddRegProc(std::move(reg));
  return symbols.AddProcedure(std::make_unique<TPSExternalProcedure>(added));
}

// The object goes first: pushed after the declared parameters, it lies right below the
// result. It is untyped, so a class type number (constructors) passes as well as an object.
TPSParametersDecl WithSelf(const TPSParametersDecl& decl) {
  TPSParametersDecl out;
  // A null type makes Self untyped.
  out.AddParam("Self", ParamMode::ParamIn, nullptr);
  for (const TPSParameterDecl& param : decl.Params) out.Params.push_back(param);
  out.Result = decl.Result;
  return out;
}

template <typename Member, typename Accept>
Member* FindMember(const TPSCompileTimeClass* start, std::string_view upper, const Accept& accept) {
  // The hash is computed once for all classes searched. `upper` must already be upper case,
  // because Matches compares it against upper names.
  const std::uint32_t hash = NameHash(upper);
  for (const TPSCompileTimeClass* cls = start; cls != nullptr; cls = cls->Parent) {
    // Walking backwards makes the later declaration win. A same-named member of the wrong kind is
    // skipped and the search goes on, so a property named like a method does not stop FindMethod.
    for (auto it = cls->Members.rbegin(); it != cls->Members.rend(); ++it) {
      if (!(*it)->Matches(hash, upper)) continue;
      if (Member* member = accept(it->get())) return member;
    }
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Registration

TPSCompileTimeClass* TPSSymbolTable::AddClass(TPSCompileTimeClass* parent, std::string_view name) {
  // A duplicate throws only under DuplicateCheck and only when the existing class already has a
  // parent, so a class first added without one can be registered again to receive a parent.
  if (TPSCompileTimeClass* existing = FindClass(name)) {
    if (DuplicateCheck && existing->Parent != nullptr) ThrowCompilerException(kTextDuplicateIdentifier, name);
    if (parent != nullptr) {
      // A parent that descends from the class would make its ancestry endless.
      if (parent->IsCompatibleWith(existing)) ThrowCompilerException(kTextInvalidType);
      existing->Parent = parent;
    }
    return existing;
  }
  // A new class gets a tcClass type with an exported name. The description and the type point at
  // each other through ClassType and Cl.
  TPSType* type = AddType(name, Code(BaseType::tcClass));
  auto cls = std::make_unique<TPSCompileTimeClass>();
  cls->SetName(engine::UpperName(name));
  cls->Parent = parent;
  cls->ClassType = static_cast<TPSClassType*>(type);
  cls->Compiler = this;
  cls->ClassType->Cl = cls.get();
  type->ExportName = true;
  return AddClassObject(std::move(cls));
}

// An unknown parent name gives a null parent, which also sets an existing class's parent to null.
// Unlike AddClass, DuplicateCheck is not consulted for an existing class.
TPSCompileTimeClass* TPSSymbolTable::AddClassByName(std::string_view parent_name, std::string_view name) {
  TPSCompileTimeClass* parent = FindClass(parent_name);
  if (TPSCompileTimeClass* existing = FindClass(name)) {
    if (parent != nullptr && parent->IsCompatibleWith(existing)) ThrowCompilerException(kTextInvalidType);
    existing->Parent = parent;
    return existing;
  }
  return AddClass(parent, name);
}

bool TPSCompileTimeClass::DeclareMethod(std::string_view declaration) {
  HeadingOptions options;
  options.constructor_class = ClassType;
  ParsedHeading heading;
  // On a failed parse nothing has been created, so Members stays unchanged.
  if (!Compiler->ParseDeclarationString(declaration, options, heading)) return false;
  std::unique_ptr<TPSClassMethod> method;
  // The parsed heading decides the subclass, and FindConstructor's dynamic_cast finds only
  // TPSClassConstructor.
  if (heading.IsConstructor) {
    method = std::make_unique<TPSClassConstructor>();
  } else {
    method = std::make_unique<TPSClassMethod>();
  }
  method->SetName(heading.Name);
  method->Owner = this;
  method->Decl = std::move(heading.Decl);
  Members.push_back(std::move(method));
  return true;
}

// Example: types "String Integer" gives Result String and one parameter Index0: Integer; a third
// type would be named Index1.
void TPSCompileTimeClass::DeclareProperty(std::string_view name, std::string_view types, TPSPropertyAccess access) {
  auto property = std::make_unique<TPSClassProperty>();
  property->SetName(name);
  property->Owner = this;
  property->Access = access;
  bool first = true;
  while (!types.empty()) {
    const std::size_t start = types.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    types.remove_prefix(start);
    // With no further blank, find gives npos and min clamps the end to the remaining text.
    const std::size_t end = std::min(types.find(' '), types.size());
    TPSType* type = Compiler->FindType(types.substr(0, end));
    // An unknown type returns before the property is appended.
    if (type == nullptr) return;
    if (first) {
      property->Decl.Result = type;
      first = false;
    } else {
      property->Decl.AddParam("Index" + std::to_string(property->Decl.Params.size()), ParamMode::ParamIn, type);
    }
    types.remove_prefix(end);
  }
  if (first) return;  // no type at all
  Members.push_back(std::move(property));
}

void TPSCompileTimeClass::SetDefaultArrayProperty(std::string_view name) {
  const std::string upper = engine::UpperName(name);
  const std::uint32_t hash = NameHash(upper);
  // Searches only this class's own members, newest first. The first name match decides, so a later
  // non-property member of that name throws even if an older property exists.
  for (std::size_t i = Members.size(); i-- > 0;) {
    if (!Members[i]->Matches(hash, upper)) continue;
    auto* property = dynamic_cast<TPSClassProperty*>(Members[i].get());
    if (property == nullptr) ThrowCompilerException(kTextNotAProperty);
    if (property->Decl.Params.empty()) ThrowCompilerException(kTextNotAnArrayProperty);
    // The index stays valid only while Members is appended to and never reordered.
    DefaultProperty = static_cast<int>(i);
    return;
  }
  ThrowCompilerException(kTextUnknownProperty);
}

// ---------------------------------------------------------------------------------------
// Lookups

TPSClassMethod* TPSCompileTimeClass::FindMethod(std::string_view upper) const {
  // The cast accepts constructors too, since TPSClassConstructor derives from TPSClassMethod.
  return FindMember<TPSClassMethod>(this, upper, [](TPSClassMember* m) { return dynamic_cast<TPSClassMethod*>(m); });
}

TPSClassConstructor* TPSCompileTimeClass::FindConstructor(std::string_view upper) const {
  return FindMember<TPSClassConstructor>(this, upper,
                                         [](TPSClassMember* m) { return dynamic_cast<TPSClassConstructor*>(m); });
}

TPSClassProperty* TPSCompileTimeClass::FindProperty(std::string_view upper) const {
  return FindMember<TPSClassProperty>(this, upper,
                                      [](TPSClassMember* m) { return dynamic_cast<TPSClassProperty*>(m); });
}

TPSClassProperty* TPSCompileTimeClass::FindDefaultProperty() const {
  // Takes the nearest class with a default, so a descendant's own default hides an ancestor's.
  for (const TPSCompileTimeClass* cls = this; cls != nullptr; cls = cls->Parent) {
    if (cls->DefaultProperty >= 0) {
      return static_cast<TPSClassProperty*>(cls->Members[static_cast<std::size_t>(cls->DefaultProperty)].get());
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Generated procedures

int TPSCompileTimeClass::MethodProc(TPSClassMethod& method) {
  if (method.ProcNo >= 0) return method.ProcNo;
  // Owner names the declaring class, so a method found in an ancestor gets the ancestor's name.
  // Example: TFOO's ADD gives "class:TFOO|ADD|", then a zero byte and the call bytes.
  std::string text = "class:" + method.Owner->UpperName + "|" + method.UpperName + "|";
  text.push_back('\0');  // ConvRegister
  text += CallBytes(method.Decl);
  method.ProcNo = AddGeneratedProc(*Compiler, std::move(text), WithSelf(method.Decl));
  return method.ProcNo;
}

int TPSCompileTimeClass::PropertyReadProc(TPSClassProperty& property) {
  if (property.ReadProcNo >= 0) return property.ReadProcNo;
  std::string text = "class:" + property.Owner->UpperName + "|" + property.UpperName + "|";
  // The count is the index parameters plus Self: a property with one index writes 2 as four bytes.
  AppendU32(text, static_cast<std::uint32_t>(property.Decl.Params.size() + 1));
  property.ReadProcNo = AddGeneratedProc(*Compiler, std::move(text), WithSelf(property.Decl));
  return property.ReadProcNo;
}

int TPSCompileTimeClass::PropertyWriteProc(TPSClassProperty& property) {
  if (property.WriteProcNo >= 0) return property.WriteProcNo;
  // The '@' before the bar is the only difference from the read procedure's name part.
  std::string text = "class:" + property.Owner->UpperName + "|" + property.UpperName + "@|";
  AppendU32(text, static_cast<std::uint32_t>(property.Decl.Params.size() + 1));
  // The value comes after the indexes, so it is pushed first and lies below them.
  TPSParametersDecl decl = WithSelf(property.Decl);
  // A write returns nothing, and its parameters are Self, the indexes, then Value of the property
  // type.
  decl.Result = nullptr;
  decl.AddParam("Value", ParamMode::ParamIn, property.Decl.Result);
  property.WriteProcNo = AddGeneratedProc(*Compiler, std::move(text), std::move(decl));
  return property.WriteProcNo;
}

namespace {

// Every cast procedure has the same import text. It takes the source value and a U32 type number
// and returns `target`.
int MakeCastProc(TPSSymbolTable& symbols, TPSType* source, TPSType* target) {
  TPSParametersDecl decl;
  decl.AddParam("Org", ParamMode::ParamIn, source);
  decl.AddParam("TypeNo", ParamMode::ParamIn, symbols.FindBaseType(Code(BaseType::tcU32)));
  decl.Result = target;
  return AddGeneratedProc(symbols, "class:+", std::move(decl));
}

}  // namespace

int TPSCompileTimeClass::CastProc(TPSType* target) {
  if (CastProcNo < 0) CastProcNo = MakeCastProc(*Compiler, ClassType, target);
  return CastProcNo;
}

int TPSCompileTimeClass::NilProc() {
  if (NilProcNo >= 0) return NilProcNo;
  // By reference: the thunk empties the variable itself, not a copy of it.
  TPSParametersDecl decl;
  // The untyped var parameter accepts a variable of any class type.
  decl.AddParam("VarNo", ParamMode::ParamVar, nullptr);
  NilProcNo = AddGeneratedProc(*Compiler, "class:-", std::move(decl));
  return NilProcNo;
}

int InterfaceMethodProc(TPSSymbolTable& symbols, TPSInterface& intf, TPSInterfaceMethod& method) {
  if (method.ProcNo >= 0) return method.ProcNo;
  // The slot is computed once through SlotOf and kept in the method.
  if (method.Slot < 0) method.Slot = intf.SlotOf(method);
  std::string text = "intf:.";
  AppendU32(text, static_cast<std::uint32_t>(method.Slot));
  // The calling convention goes in as a single byte between the slot and the call bytes.
  text.push_back(static_cast<char>(method.CallingConvention));
  text += CallBytes(method.Decl);
  method.ProcNo = AddGeneratedProc(symbols, std::move(text), WithSelf(method.Decl));
  return method.ProcNo;
}

int InterfaceCastProc(TPSSymbolTable& symbols, TPSInterface& intf, TPSType* target) {
  if (intf.CastProcNo < 0) intf.CastProcNo = MakeCastProc(symbols, intf.Type, target);
  return intf.CastProcNo;
}

int InterfaceNilProc(TPSSymbolTable& symbols, TPSInterface& intf) {
  if (intf.NilProcNo >= 0) return intf.NilProcNo;
  TPSParametersDecl decl;
  // Unlike the class nil procedure, this one types its variable with the interface type.
  decl.AddParam("VarNo", ParamMode::ParamVar, intf.Type);
  intf.NilProcNo = AddGeneratedProc(symbols, "class:-", std::move(decl));
  return intf.NilProcNo;
}

}  // namespace velmora::engine::compiler
