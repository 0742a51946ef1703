// Instruction set of the script executor: opcodes, operand encoding, operator codes and
// calling conventions, shared by the code generator, the executor and the code listing.
//
// One instruction in a procedure's code block:
//
//   +--------+---------+---------+-----+
//   | opcode | field 1 | field 2 | ... |      fields per opcode: opcodes.def
//   +--------+---------+---------+-----+
//
// An operand field starts with a kind byte and a u32 (all little-endian):
//
//   kind 0 OperandVar            [0][var ref u32]
//   kind 1 OperandConst          [1][type index u32][value by base type ...]
//   kind 2 OperandVarIndexConst  [2][var ref u32][field or element number u32]
//   kind 3 OperandVarIndexVar    [3][var ref u32][var ref u32 holding the number]
//
// A var ref below 0x40000000 is a global index. From 0x40000000 up it is a value-stack
// slot relative to the current stack base: slot = ref - 0x60000000 + base (mod 2^32), so
//
//   ... 0x5FFFFFFE  0x5FFFFFFF | 0x60000000      | 0x60000001  0x60000002 ...
//   2nd param/res   1st below  | return address  | local 0     local 1
//
// Inline constant values: 1 byte (U8, S8, Char), 2 (U16, S16, WideChar), 4 (U32, S32,
// Single), 8 (Double, S64), 10 (Extended), u32 count + bytes (AnsiString, PChar), u32 count
// + 2 bytes per character (WideString, UnicodeString), u32 procedure index (ProcPtr), the
// set's byte count (Set). Jump offsets are s32 relative to the end of the offset field.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace velmora::engine {

enum class Opcode : std::uint8_t {
#define VELMORA_OPCODE(name, code, listing, effect, ...) name = code,
#include "engine/common/opcodes.def"
};

// What one field after the opcode byte holds; see opcodes.def.
enum class OperandField : std::uint8_t {
  Value, Target, Variable, RawVariable, RawValue,
  CalcCode, CompareCode, Flag, ProcIndex, TypeIndex, Jump, FrameOffset, Word,
};

constexpr bool IsOperandField(OperandField field) noexcept {
  return field <= OperandField::RawValue;
}

// Operand kind bytes.
enum OperandKind : std::uint8_t {
  OperandVar = 0,
  OperandConst = 1,
  OperandVarIndexConst = 2,
  OperandVarIndexVar = 3,
};

// Var ref ranges of an operand (see the diagram above).
constexpr std::uint32_t kFirstStackRef = 0x40000000;  // below: global index
constexpr std::uint32_t kStackBaseRef = 0x60000000;   // the current return-address cell

// Operator byte of OpCalc.
enum CalcOperator : std::uint8_t {
  CalcAdd = 0, CalcSub = 1, CalcMul = 2, CalcDiv = 3, CalcMod = 4,
  CalcShl = 5, CalcShr = 6, CalcAnd = 7, CalcOr = 8, CalcXor = 9, CalcAs = 10,
};
constexpr std::uint8_t kMaxCalcOperator = CalcAs;

// Operator byte of OpCompare.
enum CompareOperator : std::uint8_t {
  CmpGreaterEqual = 0, CmpLessEqual = 1, CmpGreater = 2, CmpLess = 3,
  CmpNotEqual = 4, CmpEqual = 5, CmpIn = 6, CmpIs = 7,
};
constexpr std::uint8_t kMaxCompareOperator = CmpIs;

// Kind byte of OpPopExcept.
enum PopExceptKind : std::uint8_t {
  PopExceptTryEnd = 0,
  PopExceptFinallyEnd = 1,
  PopExceptExceptEnd = 2,
  PopExceptFinally2End = 3,
};

// Exception-frame offsets: absent, and the marker of an except block that is running.
constexpr std::uint32_t kNoFrameOffset = 0xFFFFFFFF;
constexpr std::uint32_t kExceptRunning = 0xFFFFFFFE;

// Calling conventions of host functions and library imports. Bit 6 and bit 7 of the
// convention byte mark the constructor call forms of the class import.
enum CallingConvention : std::uint8_t {
  ConvRegister = 0, ConvPascal = 1, ConvCdecl = 2, ConvStdcall = 3, ConvSafecall = 4,
};
constexpr std::uint8_t kConventionMask = 0x3F;

// The convention a script names after a heading or in an external string (upper-case
// word), or -1 for a word that names none. Safecall is not a word scripts may write.
constexpr int CallingConventionFromName(std::string_view upper) noexcept {
  if (upper == "REGISTER") return ConvRegister;
  if (upper == "PASCAL") return ConvPascal;
  if (upper == "CDECL") return ConvCdecl;
  if (upper == "STDCALL") return ConvStdcall;
  return -1;
}
constexpr std::uint8_t kConventionClassFirst = 0x40;  // class reference goes into Self
constexpr std::uint8_t kConventionFinalOrder = 0x80;  // Self and arguments already placed

// One row of the instruction table.
struct OpcodeInfo {
  std::string_view name;
  std::uint8_t code;
  std::string_view listing;  // the code listing's line pattern (opcodes.def)
  std::string_view effect;
  std::array<OperandField, 4> fields;
  std::uint8_t fieldCount;
};

namespace opcode_detail {
using enum OperandField;
constexpr OpcodeInfo MakeInfo(std::string_view name, std::uint8_t code, std::string_view listing,
                              std::string_view effect, std::initializer_list<OperandField> fields) {
  OpcodeInfo info{name, code, listing, effect, {}, static_cast<std::uint8_t>(fields.size())};
  std::size_t i = 0;
  for (OperandField field : fields) info.fields[i++] = field;
  return info;
}
inline constexpr OpcodeInfo kOpcodeTable[] = {
#define VELMORA_OPCODE(name, code, listing, effect, ...) \
  MakeInfo(#name, code, listing, effect, {__VA_ARGS__}),
#include "engine/common/opcodes.def"
};
inline constexpr OpcodeInfo kRetiredOpcodeTable[] = {
#define VELMORA_OPCODE(name, code, listing, effect, ...)
#define VELMORA_RETIRED_OPCODE(name, code, listing, effect, ...) \
  MakeInfo(#name, code, listing, effect, {__VA_ARGS__}),
#include "engine/common/opcodes.def"
};

constexpr std::array<std::int16_t, 256> MakeIndex() {
  std::array<std::int16_t, 256> index{};
  for (auto& slot : index) slot = -1;
  for (std::size_t i = 0; i < std::size(kOpcodeTable); ++i) {
    index[kOpcodeTable[i].code] = static_cast<std::int16_t>(i);
  }
  return index;
}
inline constexpr std::array<std::int16_t, 256> kOpcodeIndex = MakeIndex();
}  // namespace opcode_detail

// The table row of an opcode byte, or nullptr for an unassigned byte.
constexpr const OpcodeInfo* FindOpcode(std::uint8_t code) noexcept {
  const int index = opcode_detail::kOpcodeIndex[code];
  return index < 0 ? nullptr : &opcode_detail::kOpcodeTable[index];
}

// The table row of an opcode byte the executor runs or once ran, or nullptr.
constexpr const OpcodeInfo* FindOpcodeOrRetired(std::uint8_t code) noexcept {
  if (const OpcodeInfo* info = FindOpcode(code)) return info;
  for (const OpcodeInfo& info : opcode_detail::kRetiredOpcodeTable) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

constexpr std::string_view OpcodeName(std::uint8_t code) noexcept {
  const OpcodeInfo* info = FindOpcode(code);
  return info ? info->name : std::string_view{};
}

constexpr std::string_view CalcOperatorName(std::uint8_t op) noexcept {
  constexpr std::string_view names[] = {"CalcAdd", "CalcSub", "CalcMul", "CalcDiv",
                                        "CalcMod", "CalcShl", "CalcShr", "CalcAnd",
                                        "CalcOr",  "CalcXor", "CalcAs"};
  return op <= kMaxCalcOperator ? names[op] : std::string_view{};
}

// How the code listing writes an operator byte; empty for those it does not know.
constexpr std::string_view CalcOperatorSymbol(std::uint8_t op) noexcept {
  constexpr std::string_view symbols[] = {"+", "-", "*", "/", "MOD", "SHL", "SHR", "AND", "OR",
                                          "XOR"};
  return op < std::size(symbols) ? symbols[op] : std::string_view{};
}

constexpr std::string_view CompareOperatorName(std::uint8_t op) noexcept {
  constexpr std::string_view names[] = {"CmpGreaterEqual", "CmpLessEqual", "CmpGreater",
                                        "CmpLess", "CmpNotEqual", "CmpEqual", "CmpIn",
                                        "CmpIs"};
  return op <= kMaxCompareOperator ? names[op] : std::string_view{};
}

constexpr std::string_view CompareOperatorSymbol(std::uint8_t op) noexcept {
  constexpr std::string_view symbols[] = {">=", "<=", ">", "<", "<>", "="};
  return op < std::size(symbols) ? symbols[op] : std::string_view{};
}

}  // namespace velmora::engine
