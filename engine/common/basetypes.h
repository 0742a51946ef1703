// Base type codes of the compiled container.
//
// One byte in the container's type table, also kept in every loaded type record. The
// numbers are part of the container format and never change. ValueSize is the size a
// value of the type has in the container's model of memory (32-bit pointers), which is
// what SizeOf reports to scripts; the executor's own cells may be wider.
#pragma once

#include <cstdint>

namespace velmora::engine {

enum class BaseType : std::uint8_t {
  tcReturnAddress = 0,         // return-address cell, never in a container
  tcU8 = 1,                    // unsigned 8-bit, also Boolean and small enumerations
  tcS8 = 2,
  tcU16 = 3,
  tcS16 = 4,
  tcU32 = 5,
  tcS32 = 6,
  tcSingle = 7,
  tcDouble = 8,
  tcExtended = 9,              // x87 80-bit float
  tcAnsiString = 10,           // reference-counted 8-bit string
  tcRecord = 11,               // fields back to back, no padding
  tcDynArray = 12,             // reference-counted dynamic array
  tcPointer = 13,              // typed reference: data address, type, owns-flag
  tcPChar = 14,                // 8-bit string handled like tcAnsiString
  tcResourcePointer = 15,      // host resource, never in a container
  tcVariant = 16,
  tcS64 = 17,
  tcChar = 18,
  tcWideString = 19,
  tcWideChar = 20,
  tcProcPtr = 21,              // procedure index, Self, code address
  tcStaticArray = 22,
  tcSet = 23,
  tcCurrency = 24,             // 64-bit fixed point, 4 decimals
  tcClass = 25,                // host object reference
  tcInterface = 26,
  tcNotificationVariant = 27,  // compile time only, never in a container
  tcUnicodeString = 28,        // handled like tcWideString
};

// The highest code a container may carry.
constexpr std::uint8_t kMaxBaseTypeCode = 28;

// Size of a value of a fixed-size base type in the container's memory model, or -1 for
// the codes whose size depends on the type entry (records, static arrays, sets).
constexpr int FixedValueSize(BaseType code) noexcept {
  switch (code) {
    case BaseType::tcReturnAddress: return 12;
    case BaseType::tcU8: case BaseType::tcS8: case BaseType::tcChar: return 1;
    case BaseType::tcU16: case BaseType::tcS16: case BaseType::tcWideChar: return 2;
    case BaseType::tcU32: case BaseType::tcS32: case BaseType::tcSingle: return 4;
    case BaseType::tcDouble: case BaseType::tcS64: case BaseType::tcCurrency: return 8;
    case BaseType::tcExtended: return 10;
    case BaseType::tcAnsiString: case BaseType::tcDynArray: case BaseType::tcPChar:
    case BaseType::tcWideString: case BaseType::tcUnicodeString:
    case BaseType::tcClass: case BaseType::tcInterface: return 4;
    case BaseType::tcPointer: case BaseType::tcProcPtr: return 12;
    case BaseType::tcVariant: return 16;
    case BaseType::tcResourcePointer: case BaseType::tcNotificationVariant: return 0;
    case BaseType::tcRecord: case BaseType::tcStaticArray: case BaseType::tcSet: return -1;
  }
  return -1;
}

}  // namespace velmora::engine
