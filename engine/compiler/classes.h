// Compile-time class descriptions: the records that class import registrations build and
// that the code generator asks when a script uses a host class.
//
// A member a script uses becomes a host procedure of the compilation, made on first use,
// whose import text names the class and the member for the executor's class importer:
//
//   method or constructor  "class:" CLASS "|" MEMBER "|" 0 result-byte mode-byte...
//   property read          "class:" CLASS "|" PROPERTY "|" u32(index count + 1)
//   property write         "class:" CLASS "|" PROPERTY "@|" u32(index count + 1)
//   cast, nil              "class:+", "class:-"
//   interface method       "intf:." u32(slot) convention result-byte mode-byte...
//
// A generated procedure takes the object as its first parameter, so that the call sequence
// pushes it after the declared parameters, right below the result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiler/types.h"

namespace velmora::engine::compiler {

class TPSCompileTimeClass;
class TPSSymbolTable;

class TPSClassMember : public TPSName {
 public:
  virtual ~TPSClassMember() = default;
  TPSCompileTimeClass* Owner = nullptr;
};

class TPSClassMethod : public TPSClassMember {
 public:
  TPSParametersDecl Decl;
  int ProcNo = -1;  // the generated "class:" procedure, made on first use
};

class TPSClassConstructor final : public TPSClassMethod {};

enum class TPSPropertyAccess : std::uint8_t { AccessReadWrite = 0, AccessReadOnly = 1, AccessWriteOnly = 2 };

class TPSClassProperty final : public TPSClassMember {
 public:
  // Result: the property type; parameters: the index parameters, all ParamIn.
  TPSParametersDecl Decl;
  TPSPropertyAccess Access = TPSPropertyAccess::AccessReadWrite;
  int ReadProcNo = -1;
  int WriteProcNo = -1;
};

class TPSCompileTimeClass : public TPSName {
 public:
  TPSCompileTimeClass* Parent = nullptr;
  TPSClassType* ClassType = nullptr;
  std::vector<std::unique_ptr<TPSClassMember>> Members;  // in declaration order
  int DefaultProperty = -1;                                // index into Members
  bool Abstract = false;
  int CastProcNo = -1;
  int NilProcNo = -1;
  TPSSymbolTable* Compiler = nullptr;  // the compilation the description belongs to

  // True if this class is `other` or inherits from it.
  bool IsCompatibleWith(const TPSCompileTimeClass* other) const {
    for (const TPSCompileTimeClass* c = this; c != nullptr; c = c->Parent) {
      if (c == other) return true;
    }
    return false;
  }

  // ---- Registration (the import tables)
  // Appends a method or constructor from a declaration string ("constructor Create(AOwner:
  // TComponent)", "function IndexOf(const S: string): Integer"). False, with nothing
  // declared, when the text does not parse or names a type not declared yet.
  bool DeclareMethod(std::string_view declaration);
  // Appends a property; `types` lists the property type and then the index parameter
  // types, separated by blanks. A type not declared yet drops the property silently.
  void DeclareProperty(std::string_view name, std::string_view types, TPSPropertyAccess access);
  // Makes one of the class's own array properties the default (EPSCompilerException
  // "Unknown Property", "Not a property", "Not an array property").
  void SetDefaultArrayProperty(std::string_view name);

  // ---- Lookups: this class, then each ancestor; within a class the later declaration wins.
  TPSClassMethod* FindMethod(std::string_view upper) const;  // constructors included
  TPSClassConstructor* FindConstructor(std::string_view upper) const;
  TPSClassProperty* FindProperty(std::string_view upper) const;
  // The default property of the nearest class in the ancestry that has one.
  TPSClassProperty* FindDefaultProperty() const;

  // ---- The generated procedures (made on first request, then kept)
  int MethodProc(TPSClassMethod& method);
  int PropertyReadProc(TPSClassProperty& property);
  int PropertyWriteProc(TPSClassProperty& property);
  // The cast procedure of this class as source; `target` types the first use.
  int CastProc(TPSType* target);
  int NilProc();
};

// The generated procedures of interface methods, casts and nil assignments.
int InterfaceMethodProc(TPSSymbolTable& symbols, TPSInterface& intf, TPSInterfaceMethod& method);
int InterfaceCastProc(TPSSymbolTable& symbols, TPSInterface& intf, TPSType* target);
int InterfaceNilProc(TPSSymbolTable& symbols, TPSInterface& intf);

// The class description of a class type, or none (a class type registered without one).
inline TPSCompileTimeClass* ClassOf(TPSType* type) {
  type = FollowAlias(type);
  if (type == nullptr || type->BaseTypeCode != Code(BaseType::tcClass)) return nullptr;
  return static_cast<TPSClassType*>(type)->Cl;
}

}  // namespace velmora::engine::compiler
