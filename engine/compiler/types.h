// The compiler's types: one class per kind, all deriving from TPSType, plus the parameter
// declaration shared by host functions, script procedures, procedural types and members.
//
// Types are owned by the symbol table and referred to by plain pointers, which stay valid
// for the whole compilation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/basetypes.h"
#include "engine/common/namehash.h"

namespace velmora::engine::compiler {

// Base type codes are one byte: the executor's codes 0 to 28 plus four of the compiler's
// own, which never reach a container as such.
using TypeCode = std::uint8_t;
constexpr TypeCode Code(BaseType base) noexcept { return static_cast<TypeCode>(base); }
inline constexpr TypeCode tcEnum = 129;       // written as U8, U16 or U32 by its highest value
inline constexpr TypeCode tcTypeValue = 130;  // a type used as a value (is, as, casts)
inline constexpr TypeCode tcHostClass = 131;  // members answered by a handler object
inline constexpr TypeCode tcTypeAlias = 255;  // a named alias; lookups follow it

class TPSCompileTimeClass;
class TPSInterface;
struct ConstValue;

// A named thing: the name as written, its upper-case form and that form's hash.
struct TPSName {
  void SetName(std::string_view name) {
    Name = std::string(name);
    UpperName = engine::UpperName(name);
    Hash = engine::NameHash(UpperName);
  }
  // `upper_hash`: NameHash of the upper-case spelling, known already.
  void SetName(std::string_view name, std::uint32_t upper_hash) {
    Name = std::string(name);
    UpperName = engine::UpperName(name);
    Hash = upper_hash;
  }
  // Compares hash first, then text. `upper` must be upper case. Equal hashes nearly always
  // mean equal names, and names are short: a byte loop costs less than a call to memcmp.
  bool Matches(std::uint32_t hash, std::string_view upper) const {
    if (Hash != hash || UpperName.size() != upper.size()) return false;
    const char* const mine = UpperName.data();
    for (std::size_t i = 0; i < upper.size(); ++i) {
      if (mine[i] != upper[i]) return false;
    }
    return true;
  }

  std::string Name;
  std::string UpperName;
  std::uint32_t Hash = 0;
};

// Where a symbol was declared in the compiled text.
struct TPSDeclaration {
  std::uint32_t DeclarePos = 0;
  std::uint32_t DeclareRow = 0;
  std::uint32_t DeclareCol = 0;
};

// An attribute in square brackets before a procedure; no attribute types are registered
// in this system, but the container format carries them.
struct TPSAttribute {
  std::string TypeName;
  std::vector<std::shared_ptr<ConstValue>> Values;
};
using TPSAttributes = std::vector<TPSAttribute>;

class TPSType : public TPSName, public TPSDeclaration {
 public:
  TPSType(std::string_view name, TypeCode base_type) : BaseTypeCode(base_type) { SetName(name); }
  virtual ~TPSType() = default;
  TPSType(const TPSType&) = delete;
  TPSType& operator=(const TPSType&) = delete;

  TypeCode BaseTypeCode;
  bool Used = false;
  bool ExportName = false;  // the container carries the type's name
  TPSAttributes Attributes;
  int OutputNumber = -1;  // assigned on first use, counting up from 0
};


enum class ParamMode : std::uint8_t { ParamIn = 0, ParamOut = 1, ParamVar = 2 };

struct TPSParameterDecl : TPSName, TPSDeclaration {
  ParamMode Mode = ParamMode::ParamIn;
  TPSType* Type = nullptr;  // none: accepts any type (generic built-ins, untyped params)
};

class TPSParametersDecl {
 public:
  TPSParameterDecl& AddParam(std::string_view name, ParamMode mode, TPSType* type);

  // The compact form the executor reads: 1 if there is a result, then per parameter 1 for
  // var and out, 0 for value and const.
  std::string ParameterModes() const;
  // Same count, modes and types, and the same result type (forward declarations).
  bool Same(const TPSParametersDecl& other) const;

  std::vector<TPSParameterDecl> Params;
  TPSType* Result = nullptr;
};

struct TPSRecordFieldTypeDef : TPSName {
  TPSType* Type = nullptr;
};

class TPSRecordType final : public TPSType {
 public:
  explicit TPSRecordType(std::string_view name) : TPSType(name, Code(BaseType::tcRecord)) {}
  TPSRecordFieldTypeDef& AddField(std::string_view name, TPSType* type);
  // Index of the field with this upper-case name, or -1.
  int FindField(std::string_view upper) const;
  std::vector<TPSRecordFieldTypeDef> Fields;
};

class TPSArrayType : public TPSType {
 public:
  TPSArrayType(std::string_view name, TPSType* element, TypeCode code = Code(BaseType::tcDynArray))
      : TPSType(name, code), ElementType(element) {}
  TPSType* ElementType;
};

class TPSStaticArrayType final : public TPSArrayType {
 public:
  TPSStaticArrayType(std::string_view name, TPSType* element, std::int32_t start, std::uint32_t length)
      : TPSArrayType(name, element, Code(BaseType::tcStaticArray)), StartOffset(start), Length(length) {}
  std::int32_t StartOffset;
  std::uint32_t Length;
};

class TPSSetType final : public TPSType {
 public:
  TPSSetType(std::string_view name, TPSType* element) : TPSType(name, Code(BaseType::tcSet)), SetType(element) {}
  // The element type's highest value + 1; 256 for Char and Byte.
  std::uint32_t BitCount() const;
  std::uint32_t ByteSize() const { return BitCount() / 8 + (BitCount() % 8 != 0 ? 1 : 0); }
  TPSType* SetType;
};

class TPSEnumType final : public TPSType {
 public:
  explicit TPSEnumType(std::string_view name) : TPSType(name, tcEnum) {}
  // The code a container stores the enumeration as.
  BaseType StorageType() const {
    return HighValue < 256 ? BaseType::tcU8 : HighValue < 65536 ? BaseType::tcU16 : BaseType::tcU32;
  }
  std::uint32_t HighValue = 0;
};

class TPSTypeLink final : public TPSType {
 public:
  TPSTypeLink(std::string_view name, TPSType* target) : TPSType(name, tcTypeAlias), LinkType(target) {}
  TPSType* LinkType;
};

class TPSProceduralType final : public TPSType {
 public:
  explicit TPSProceduralType(std::string_view name) : TPSType(name, Code(BaseType::tcProcPtr)) {}
  TPSParametersDecl ProcDef;
};

class TPSClassType final : public TPSType {
 public:
  explicit TPSClassType(std::string_view name) : TPSType(name, Code(BaseType::tcClass)) {}
  TPSCompileTimeClass* Cl = nullptr;  // set by the class import
};

// Members of a host class answered at compile time by a handler object. Nothing in this
// system registers one; the interface is here so the container writer can ask for the
// type that stands in its place.
class TPSUndefinedClassHandler {
 public:
  virtual ~TPSUndefinedClassHandler() = default;
  virtual TPSType* ReplacementType() = 0;
};

class TPSUndefinedClassType final : public TPSType {
 public:
  explicit TPSUndefinedClassType(std::string_view name) : TPSType(name, tcHostClass) {}
  std::shared_ptr<TPSUndefinedClassHandler> Handler;
};

class TPSInterfaceType final : public TPSType {
 public:
  explicit TPSInterfaceType(std::string_view name);
  ~TPSInterfaceType() override;
  std::unique_ptr<TPSInterface> Intf;
};

class TPSSymbolTable;

// The type of Variant and of the notification variant; it also describes the late-bound
// call that members of Variants compile to.
class TPSVariantType final : public TPSType {
 public:
  TPSVariantType(std::string_view name, TypeCode code) : TPSType(name, code) {}
  virtual int DynamicInvokeProc(TPSSymbolTable& symbols) const;
  virtual TPSType* DynamicInvokeSelfType(TPSSymbolTable& symbols) const;
  virtual TPSType* DynamicInvokeParamType(TPSSymbolTable& symbols) const;
  virtual TPSType* DynamicInvokeResultType(TPSSymbolTable& symbols) const;
};

using TPSGuid = std::array<std::uint8_t, 16>;

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into the binary form (first three groups
// little-endian). False for any other text.
bool ParseGuid(std::string_view text, TPSGuid& out);

class TPSInterfaceMethod : public TPSName {
 public:
  TPSInterface* Owner = nullptr;
  TPSParametersDecl Decl;
  std::uint8_t CallingConvention = 0;  // register 0, pascal 1, cdecl 2, stdcall 3
  int Slot = -1;                       // computed on first use
  int ProcNo = -1;                     // the "intf:." procedure, made on first use
};

class TPSInterface {
 public:
  explicit TPSInterface(TPSType* type) : Type(type) {}
  TPSInterfaceMethod& AddMethod(std::string_view name);
  // Methods of the whole ancestry, root first.
  int TotalMethodCount() const;
  // The method's slot: its place in its own list plus every ancestor's methods.
  int SlotOf(TPSInterfaceMethod& method) const;
  // Searches this interface, then its ancestors; later declarations hide earlier ones.
  TPSInterfaceMethod* FindMethod(std::string_view upper) const;
  // True if this interface is `other` or inherits from it.
  bool IsCompatibleWith(const TPSInterface* other) const;

  TPSType* Type;
  TPSInterface* Parent = nullptr;
  TPSGuid Guid{};
  std::vector<std::unique_ptr<TPSInterfaceMethod>> Methods;
  int CastProcNo = -1;
  int NilProcNo = -1;
};

// Follows aliases to the type they name.
inline TPSType* FollowAlias(TPSType* type) {
  while (type != nullptr && type->BaseTypeCode == tcTypeAlias) type = static_cast<TPSTypeLink*>(type)->LinkType;
  return type;
}

// Integer types: U8, S8, U16, S16, U32, S32, S64.
bool IsIntegerType(const TPSType* type);
// Ordinal for loops and cases: the integers, enumerations and Variant.
bool IsOrdinalType(const TPSType* type);

}  // namespace velmora::engine::compiler
