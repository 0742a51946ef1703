// Compile-time class descriptions: the records that class import registrations build and
// that the code generator asks when a script uses a host class. Only the data lives here;
// the registration calls and member lookups come with the class import.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/compiler/types.h"

namespace velmora::engine::compiler {

class TPSCompileTimeClass;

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

  // True if `other` is this class or one of its ancestors.
  bool IsCompatibleWith(const TPSCompileTimeClass* other) const {
    for (const TPSCompileTimeClass* c = this; c != nullptr; c = c->Parent) {
      if (c == other) return true;
    }
    return false;
  }
};

}  // namespace velmora::engine::compiler
