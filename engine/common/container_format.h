// Byte layout of the compiled container and of the debug-information string.
//
// Container (all integers little-endian; "str" = u32 byte count + bytes; "short" = u8
// count + bytes; indexes are zero-based u32 in table order):
//
//   +-------------------------------------------------------------------------+
//   | header: "VMRA" | version | NumTypes | NumProcs | NumVars | Main | 0      |  7 x u32
//   +-------------------------------------------------------------------------+
//   | type entry x NumTypes:                                                  |
//   |   u8 code (bit 7: has export name) | payload | [str name] | [attrs]     |
//   |   payload: Record      u32 n (>= 1), n x u32 field type                 |
//   |            DynArray    u32 element type                                 |
//   |            StaticArray u32 element type, u32 count, u32 low bound       |
//   |            Set         u32 bit count (<= 256)                           |
//   |            ProcPtr     str declaration (<= 255)                         |
//   |            Class       str class name (<= 255)                          |
//   |            Interface   16-byte GUID                                     |
//   |   attrs only from version 21 on                                         |
//   +-------------------------------------------------------------------------+
//   | procedure entry x NumProcs:                                             |
//   |   u8 flags (bit 0 host, bit 1 names follow, bit 2 attrs follow)         |
//   |   host:   short import name | [str declaration when bits 0 and 1]       |
//   |   script: u32 code offset | u32 code length | [str export name,         |
//   |           str export declaration when bit 1]                            |
//   |   [attrs when bit 2]                                                    |
//   +-------------------------------------------------------------------------+
//   | global entry x NumVars: u32 type | u8 flags (bit 0 exported) | [str]   |
//   +-------------------------------------------------------------------------+
//   | code blocks, reached only through the procedure entries' offsets        |
//   +-------------------------------------------------------------------------+
//
//   attrs: u32 count, then per attribute: str type name, u32 value count, per value
//          u32 type index + the value encoded as an inline constant (opcodes.h), with
//          Currency as 8 bytes; ProcPtr as u32 procedure index.
//
// Debug information: records of a kind byte and a body. A name list is names each
// followed by 0x01, ended by 0x00.
//
//   0  name list                         global procedure names
//   1  name list                         global variable names
//   2  u32 proc, name list               parameter names
//   3  u32 proc, name list               local-variable names
//   4  file name 0x01, u32 proc, u32 code position, u32 source position, u32 row,
//      u32 column                        one line-position record
#pragma once

#include <cstdint>

namespace velmora::engine::container {

constexpr char kMagic[4] = {'V', 'M', 'R', 'A'};
constexpr std::uint32_t kHeaderSize = 28;
constexpr std::uint32_t kCurrentVersion = 23;   // what the code generator writes
constexpr std::uint32_t kOldestVersion = 12;    // oldest layout the loader still reads
constexpr std::uint32_t kAttributesFromVersion = 21;  // type entries carry attributes
constexpr std::uint32_t kNoMainProc = 0xFFFFFFFF;

constexpr std::uint8_t kTypeHasExportName = 0x80;
constexpr std::uint8_t kTypeCodeMask = 0x7F;

constexpr std::uint8_t kProcHost = 0x01;
constexpr std::uint8_t kProcHasNames = 0x02;
constexpr std::uint8_t kProcHasAttributes = 0x04;

constexpr std::uint8_t kVarExported = 0x01;

// Limits the loader enforces; each keeps a length field from asking for absurd memory.
constexpr std::uint32_t kMaxStaticArrayCount = 0x1FFFFFFF;
constexpr std::uint32_t kMaxSetBits = 256;
constexpr std::uint32_t kMaxShortDeclaration = 255;  // class names, procedure-type declarations
constexpr std::uint32_t kMaxNameLength = 0x40000000;

// Debug-information record kinds and name-list bytes.
enum DebugRecordKind : std::uint8_t {
  kDebugProcNames = 0,
  kDebugVarNames = 1,
  kDebugParamNames = 2,
  kDebugLocalNames = 3,
  kDebugLine = 4,
};
constexpr char kDebugNameEnd = 0x01;
constexpr char kDebugListEnd = 0x00;

}  // namespace velmora::engine::container
