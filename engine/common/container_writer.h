// Writers of the compiled container, of instruction streams and of the debug-information
// string (layouts in container_format.h and opcodes.h). The code generator builds its
// output with these; the executor's tests assemble programs with them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/common/basetypes.h"
#include "engine/common/container_format.h"
#include "engine/common/opcodes.h"

namespace velmora::engine {

// Little-endian appends to a byte string.
class ByteWriter {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) { Raw(&v, 2); }
  void U32(std::uint32_t v) { Raw(&v, 4); }
  void S32(std::int32_t v) { Raw(&v, 4); }
  void U64(std::uint64_t v) { Raw(&v, 8); }
  void Str(std::string_view s) {
    U32(static_cast<std::uint32_t>(s.size()));
    bytes_.append(s);
  }
  void ShortStr(std::string_view s) {
    U8(static_cast<std::uint8_t>(s.size()));
    bytes_.append(s.substr(0, 255));
  }
  void Bytes(std::string_view s) { bytes_.append(s); }
  void Raw(const void* data, std::size_t size) {
    bytes_.append(static_cast<const char*>(data), size);
  }
  void PatchU32(std::size_t at, std::uint32_t v) { std::memcpy(bytes_.data() + at, &v, 4); }
  std::size_t Size() const { return bytes_.size(); }
  const std::string& Bytes() const { return bytes_; }
  std::string Take() { return std::move(bytes_); }
  void Reserve(std::size_t size) { bytes_.reserve(size); }

 protected:
  std::string bytes_;
};

// Var refs of operands.
constexpr std::uint32_t GlobalRef(std::uint32_t index) { return index; }
constexpr std::uint32_t LocalRef(std::uint32_t index) { return kStackBaseRef + 1 + index; }
// Parameter i counted from the cell below the return address (the result of a function).
constexpr std::uint32_t ParamRef(std::uint32_t index) { return kStackBaseRef - 1 - index; }

// Appends instructions to one procedure's code block.
class CodeBuilder : public ByteWriter {
 public:
  CodeBuilder& Op(Opcode op) { U8(static_cast<std::uint8_t>(op)); return *this; }
  CodeBuilder& Byte(std::uint8_t v) { U8(v); return *this; }
  CodeBuilder& Word(std::uint32_t v) { U32(v); return *this; }

  // Operands.
  CodeBuilder& Var(std::uint32_t ref) { U8(OperandVar); U32(ref); return *this; }
  CodeBuilder& VarIndex(std::uint32_t ref, std::uint32_t index) {
    U8(OperandVarIndexConst); U32(ref); U32(index); return *this;
  }
  CodeBuilder& VarIndexVar(std::uint32_t ref, std::uint32_t indexRef) {
    U8(OperandVarIndexVar); U32(ref); U32(indexRef); return *this;
  }
  // A constant whose value bytes are already encoded.
  CodeBuilder& Const(std::uint32_t type, std::string_view encoded) {
    U8(OperandConst); U32(type); Bytes(encoded); return *this;
  }
  template <typename T>
  CodeBuilder& ConstOf(std::uint32_t type, T value) {
    U8(OperandConst); U32(type); Raw(&value, sizeof(T)); return *this;
  }
  CodeBuilder& ConstStr(std::uint32_t type, std::string_view text) {
    U8(OperandConst); U32(type); Str(text); return *this;
  }
  CodeBuilder& ConstWide(std::uint32_t type, std::u16string_view text) {
    U8(OperandConst); U32(type); U32(static_cast<std::uint32_t>(text.size()));
    Raw(text.data(), text.size() * 2);
    return *this;
  }
  CodeBuilder& ConstExtended(std::uint32_t type, long double value) {
    U8(OperandConst); U32(type); Raw(&value, 10); return *this;
  }

  // Jumps: Jump() writes the s32 of a jump instruction to a known target; JumpHere()
  // leaves a placeholder to be patched with Land() once the target is reached.
  CodeBuilder& JumpTo(std::size_t target) {
    S32(static_cast<std::int32_t>(static_cast<std::int64_t>(target) -
                                  static_cast<std::int64_t>(Size() + 4)));
    return *this;
  }
  std::size_t JumpHere() { std::size_t at = Size(); S32(0); return at; }
  void Land(std::size_t placeholder) { Land(placeholder, Size()); }
  void Land(std::size_t placeholder, std::size_t target) {
    PatchU32(placeholder, static_cast<std::uint32_t>(target - (placeholder + 4)));
  }
  std::size_t Pos() const { return Size(); }
};

// One value of an attribute: a type index and the value encoded as in the container.
struct AttributeValue {
  std::uint32_t type;
  std::string encoded;
};
struct Attribute {
  std::string typeName;
  std::vector<AttributeValue> values;
};

// Builds a whole container. Add types, procedures and globals in table order, then
// Finish(). Script procedures' code blocks are appended after the global table.
class ContainerWriter {
 public:
  std::uint32_t AddType(BaseType code, std::string_view exportName = {},
                        std::vector<Attribute> attributes = {}) {
    return AddTypeWithPayload(code, {}, exportName, std::move(attributes));
  }
  std::uint32_t AddRecordType(const std::vector<std::uint32_t>& fields,
                              std::string_view exportName = {}) {
    ByteWriter p;
    p.U32(static_cast<std::uint32_t>(fields.size()));
    for (std::uint32_t f : fields) p.U32(f);
    return AddTypeWithPayload(BaseType::tcRecord, p.Bytes(), exportName);
  }
  std::uint32_t AddDynArrayType(std::uint32_t element, std::string_view exportName = {}) {
    ByteWriter p;
    p.U32(element);
    return AddTypeWithPayload(BaseType::tcDynArray, p.Bytes(), exportName);
  }
  std::uint32_t AddStaticArrayType(std::uint32_t element, std::uint32_t count,
                                   std::uint32_t lowBound, std::string_view exportName = {}) {
    ByteWriter p;
    p.U32(element); p.U32(count); p.U32(lowBound);
    return AddTypeWithPayload(BaseType::tcStaticArray, p.Bytes(), exportName);
  }
  std::uint32_t AddSetType(std::uint32_t bits, std::string_view exportName = {}) {
    ByteWriter p;
    p.U32(bits);
    return AddTypeWithPayload(BaseType::tcSet, p.Bytes(), exportName);
  }
  std::uint32_t AddProcPtrType(std::string_view declaration, std::string_view exportName = {}) {
    ByteWriter p;
    p.Str(declaration);
    return AddTypeWithPayload(BaseType::tcProcPtr, p.Bytes(), exportName);
  }
  std::uint32_t AddClassType(std::string_view className, std::string_view exportName = {}) {
    ByteWriter p;
    p.Str(className);
    return AddTypeWithPayload(BaseType::tcClass, p.Bytes(), exportName);
  }
  std::uint32_t AddInterfaceType(std::string_view guid16, std::string_view exportName = {}) {
    return AddTypeWithPayload(BaseType::tcInterface, guid16.substr(0, 16), exportName);
  }
  // Any type entry: the code byte's payload as already encoded.
  std::uint32_t AddTypeWithPayload(BaseType code, std::string_view payload,
                                   std::string_view exportName = {},
                                   std::vector<Attribute> attributes = {}) {
    std::uint8_t byte = static_cast<std::uint8_t>(code);
    if (!exportName.empty()) byte |= container::kTypeHasExportName;
    types_.U8(byte);
    types_.Bytes(payload);
    if (!exportName.empty()) types_.Str(exportName);
    WriteAttributes(types_, attributes);
    return typeCount_++;
  }

  // A script procedure; the main procedure's export name is "!MAIN".
  std::uint32_t AddScriptProc(std::string code, std::string_view exportName = "",
                              std::string_view exportDeclaration = "-1",
                              std::vector<Attribute> attributes = {}) {
    std::uint8_t flags = container::kProcHasNames;
    if (!attributes.empty()) flags |= container::kProcHasAttributes;
    procs_.U8(flags);
    codePatches_.push_back({procs_.Size(), std::move(code)});
    procs_.U32(0);
    procs_.U32(0);
    procs_.Str(exportName);
    procs_.Str(exportDeclaration);
    if (!attributes.empty()) WriteAttributes(procs_, attributes);
    return procCount_++;
  }
  // A host procedure bound by import name (or, with an empty name, by declaration prefix).
  std::uint32_t AddHostProc(std::string_view importName, std::string_view declaration,
                            bool withDeclaration = true) {
    procs_.U8(withDeclaration ? (container::kProcHost | container::kProcHasNames)
                              : container::kProcHost);
    procs_.ShortStr(importName);
    if (withDeclaration) procs_.Str(declaration);
    return procCount_++;
  }

  std::uint32_t AddGlobal(std::uint32_t type, std::string_view exportName = {}) {
    vars_.U32(type);
    if (exportName.empty()) {
      vars_.U8(0);
    } else {
      vars_.U8(container::kVarExported);
      vars_.Str(exportName);
    }
    return varCount_++;
  }

  void SetMainProc(std::uint32_t index) { main_ = index; }
  std::uint32_t TypeCount() const { return typeCount_; }

  std::string Finish(std::uint32_t version = container::kCurrentVersion) const& { return Build(version, codePatches_); }
  // The last use of the writer: each code block is let go once it is in the container, so
  // a big script's code is not held twice.
  std::string Finish(std::uint32_t version = container::kCurrentVersion) && { return Build(version, codePatches_); }

 private:
  template <typename Patches>
  std::string Build(std::uint32_t version, Patches& patches) const {
    ByteWriter out;
    std::size_t size = 28 + types_.Size() + procs_.Size() + vars_.Size();
    for (const auto& patch : patches) size += patch.code.size();
    out.Reserve(size);  // a big script's container is megabytes: no regrowth
    out.Raw(container::kMagic, 4);
    out.U32(version);
    out.U32(typeCount_);
    out.U32(procCount_);
    out.U32(varCount_);
    out.U32(main_);
    out.U32(0);
    out.Bytes(types_.Bytes());
    const std::size_t procsAt = out.Size();
    out.Bytes(procs_.Bytes());
    out.Bytes(vars_.Bytes());
    for (auto& patch : patches) {
      out.PatchU32(procsAt + patch.at, static_cast<std::uint32_t>(out.Size()));
      out.PatchU32(procsAt + patch.at + 4, static_cast<std::uint32_t>(patch.code.size()));
      out.Bytes(patch.code);
      if constexpr (!std::is_const_v<Patches>) std::string().swap(patch.code);
    }
    return out.Take();
  }

  static void WriteAttributes(ByteWriter& out, const std::vector<Attribute>& attributes) {
    out.U32(static_cast<std::uint32_t>(attributes.size()));
    for (const Attribute& a : attributes) {
      out.Str(a.typeName);
      out.U32(static_cast<std::uint32_t>(a.values.size()));
      for (const AttributeValue& v : a.values) {
        out.U32(v.type);
        out.Bytes(v.encoded);
      }
    }
  }

  struct CodePatch {
    std::size_t at;  // offset of the u32 code offset inside procs_
    std::string code;
  };
  ByteWriter types_, procs_, vars_;
  std::vector<CodePatch> codePatches_;
  std::uint32_t typeCount_ = 0, procCount_ = 0, varCount_ = 0;
  std::uint32_t main_ = container::kNoMainProc;
};

// Builds the debug-information string.
class DebugInfoWriter : public ByteWriter {
 public:
  void ProcNames(const std::vector<std::string>& names) { U8(container::kDebugProcNames); NameList(names); }
  void VarNames(const std::vector<std::string>& names) { U8(container::kDebugVarNames); NameList(names); }
  void ParamNames(std::uint32_t proc, const std::vector<std::string>& names) {
    U8(container::kDebugParamNames); U32(proc); NameList(names);
  }
  void LocalNames(std::uint32_t proc, const std::vector<std::string>& names) {
    U8(container::kDebugLocalNames); U32(proc); NameList(names);
  }
  void Line(std::string_view file, std::uint32_t proc, std::uint32_t codePosition,
            std::uint32_t sourcePosition, std::uint32_t row, std::uint32_t col) {
    U8(container::kDebugLine);
    Bytes(file);
    // One append for the fixed part: the compiler writes a line entry per statement.
    const std::uint32_t numbers[] = {proc, codePosition, sourcePosition, row, col};
    char tail[1 + sizeof numbers];
    tail[0] = static_cast<char>(container::kDebugNameEnd);
    std::memcpy(tail + 1, numbers, sizeof numbers);
    Raw(tail, sizeof tail);
  }

 private:
  void NameList(const std::vector<std::string>& names) {
    for (const auto& n : names) {
      Bytes(n);
      U8(static_cast<std::uint8_t>(container::kDebugNameEnd));
    }
    U8(static_cast<std::uint8_t>(container::kDebugListEnd));
  }
};

}  // namespace velmora::engine
