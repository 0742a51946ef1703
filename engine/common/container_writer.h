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

// Little-endian appends to a byte string. A writer may continue a string that holds
// earlier bytes (Continue): Size and patch positions then count from where it took over.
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
  void PatchU32(std::size_t at, std::uint32_t v) { std::memcpy(bytes_.data() + start_ + at, &v, 4); }
  std::size_t Size() const { return bytes_.size() - start_; }
  // The whole string, earlier bytes included.
  const std::string& Bytes() const { return bytes_; }
  std::string Take() {
    start_ = 0;
    return std::move(bytes_);
  }
  void Reserve(std::size_t size) { bytes_.reserve(size); }

  // Appends after the bytes `earlier` holds, in its buffer; Take gives everything back.
  void Continue(std::string earlier) {
    bytes_ = std::move(earlier);
    start_ = bytes_.size();
  }
  // Where this writer's bytes begin in the string.
  std::size_t Start() const { return start_; }
  // Drops this writer's bytes, keeping the earlier ones and the buffer's capacity.
  void Discard() { bytes_.resize(start_); }

 protected:
  std::string bytes_;
  std::size_t start_ = 0;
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
    const std::size_t size = code.size();
    return AddScriptProcEntry({0, std::move(code), kOwnCode, size}, exportName, exportDeclaration,
                              attributes);
  }
  // A script procedure whose code is `size` bytes at `offset` in the code buffer.
  std::uint32_t AddScriptProcInBuffer(std::size_t offset, std::size_t size, std::string_view exportName,
                                      std::string_view exportDeclaration = "-1",
                                      std::vector<Attribute> attributes = {}) {
    return AddScriptProcEntry({0, {}, offset, size}, exportName, exportDeclaration, attributes);
  }
  // The buffer AddScriptProcInBuffer's code lies in. When those blocks fill it back to back
  // in table order and only AddScriptProc's come before them, the last Finish builds the
  // container in this buffer: a big script's code moves up within pages it already has
  // instead of being copied into fresh ones. Reserve room for the tables in advance.
  void SetCodeBuffer(std::string buffer) { code_ = std::move(buffer); }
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

  std::string Finish(std::uint32_t version = container::kCurrentVersion) const& { return Build(*this, version); }
  // The last use of the writer: each code block is let go once it is in the container, so
  // a big script's code is not held twice.
  std::string Finish(std::uint32_t version = container::kCurrentVersion) && { return Build(*this, version); }

 private:
  static constexpr std::size_t kOwnCode = static_cast<std::size_t>(-1);
  struct CodePatch {
    std::size_t at;  // offset of the u32 code offset inside procs_
    std::string code;
    std::size_t bufferAt;  // kOwnCode: the block is `code`
    std::size_t size;
  };

  std::uint32_t AddScriptProcEntry(CodePatch patch, std::string_view exportName,
                                   std::string_view exportDeclaration,
                                   const std::vector<Attribute>& attributes) {
    std::uint8_t flags = container::kProcHasNames;
    if (!attributes.empty()) flags |= container::kProcHasAttributes;
    procs_.U8(flags);
    patch.at = procs_.Size();
    codePatches_.push_back(std::move(patch));
    procs_.U32(0);
    procs_.U32(0);
    procs_.Str(exportName);
    procs_.Str(exportDeclaration);
    if (!attributes.empty()) WriteAttributes(procs_, attributes);
    return procCount_++;
  }

  std::string_view Code(const CodePatch& patch) const {
    if (patch.bufferAt == kOwnCode) return patch.code;
    return std::string_view(code_).substr(patch.bufferAt, patch.size);
  }

  // Where the first block of the buffer's lies when its blocks, in table order, follow one
  // another around it (from there to its end, then from its start on) and fill it, after
  // every block of AddScriptProc's; kOwnCode otherwise.
  std::size_t CodeBufferStart() const {
    std::size_t first = kOwnCode, next = 0;
    bool wrapped = false;
    for (const CodePatch& patch : codePatches_) {
      if (patch.bufferAt == kOwnCode) {
        if (first != kOwnCode) return kOwnCode;
        continue;
      }
      if (first == kOwnCode) {
        first = next = patch.bufferAt;
      } else if (next == code_.size() && first != 0 && !wrapped) {
        next = 0;
        wrapped = true;
      }
      if (patch.bufferAt != next) return kOwnCode;
      next += patch.size;
    }
    if (first == kOwnCode) return kOwnCode;
    if (first == 0) return next == code_.size() ? 0 : kOwnCode;
    return wrapped && next == first ? first : kOwnCode;
  }

  // Turns [0, middle) [middle, size) into [middle, size) [0, middle) by swapping blocks
  // through a small buffer: no memory beyond the string's own is touched.
  static void Rotate(char* data, std::size_t middle, std::size_t size) {
    char spare[4096];
    const auto swap = [&spare](char* a, char* b, std::size_t count) {
      while (count > 0) {
        const std::size_t n = count < sizeof spare ? count : sizeof spare;
        std::memcpy(spare, a, n);
        std::memcpy(a, b, n);
        std::memcpy(b, spare, n);
        a += n;
        b += n;
        count -= n;
      }
    };
    std::size_t first = 0;
    while (first < middle && middle < size) {
      const std::size_t left = middle - first, right = size - middle;
      if (left <= right) {
        swap(data + first, data + middle, left);  // the left part's place now holds its final bytes
        first += left;
        middle += left;
      } else {
        swap(data + middle - right, data + middle, right);  // the right end holds its final bytes
        size -= right;
        middle -= right;
      }
    }
  }

  // The header and the tables, written at `out`; returns their end.
  char* WriteHead(char* out, std::uint32_t version) const {
    const std::uint32_t head[] = {version, typeCount_, procCount_, varCount_, main_, 0};
    static_assert(sizeof container::kMagic + sizeof head == container::kHeaderSize);
    std::memcpy(out, container::kMagic, sizeof container::kMagic);
    std::memcpy(out + sizeof container::kMagic, head, sizeof head);
    out += container::kHeaderSize;
    for (const ByteWriter* table : {&types_, &procs_, &vars_}) {
      std::memcpy(out, table->Bytes().data(), table->Size());
      out += table->Size();
    }
    return out;
  }

  template <typename Self>
  static std::string Build(Self& self, std::uint32_t version) {
    constexpr bool kLastUse = !std::is_const_v<Self>;
    const std::size_t bufferStart = kLastUse ? self.CodeBufferStart() : kOwnCode;
    const bool inPlace = bufferStart != kOwnCode;
    const std::size_t head = container::kHeaderSize + self.types_.Size() + self.procs_.Size() + self.vars_.Size();
    std::size_t copied = 0;  // code bytes copied in after the tables
    for (const CodePatch& patch : self.codePatches_) {
      if (!inPlace || patch.bufferAt == kOwnCode) copied += patch.size;
    }
    std::string out;
    const std::size_t bufferSize = self.code_.size();
    if constexpr (kLastUse) {
      if (inPlace) {
        // The tables go in front of the code; pages that held code hold the container now.
        out = std::move(self.code_);
        if (bufferStart != 0) Rotate(out.data(), bufferStart, bufferSize);
        out.resize(head + copied + bufferSize);
        std::memmove(out.data() + head + copied, out.data(), bufferSize);
      }
    }
    if (!inPlace) out.resize(head + copied);  // a big script's container is megabytes: no regrowth
    char* const base = out.data();
    char* at = self.WriteHead(base, version);
    char* const procs = base + container::kHeaderSize + self.types_.Size();
    for (auto& patch : self.codePatches_) {
      std::size_t offset = 0;
      if (inPlace && patch.bufferAt != kOwnCode) {
        // Where the block lies once the buffer is turned to start at its first block.
        offset = head + copied + (patch.bufferAt >= bufferStart ? patch.bufferAt - bufferStart
                                                                : patch.bufferAt + bufferSize - bufferStart);
      } else {
        offset = static_cast<std::size_t>(at - base);
        const std::string_view code = self.Code(patch);
        std::memcpy(at, code.data(), code.size());
        at += code.size();
        if constexpr (kLastUse) std::string().swap(patch.code);
      }
      const std::uint32_t place[] = {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(patch.size)};
      std::memcpy(procs + patch.at, place, sizeof place);
    }
    return out;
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

  ByteWriter types_, procs_, vars_;
  std::vector<CodePatch> codePatches_;
  std::string code_;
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
