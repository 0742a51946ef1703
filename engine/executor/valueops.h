// Value operations: readers that take a value as another kind, assignment with
// conversion, the OpCalc operators, comparisons and the unary operators.
//
// Every operation takes (address, type) references. Refusals throw: ERuntimeCode for a
// specific run-time code (ErTypeMismatch ...), EHostError for a platform error such as
// a reader's "Type Mismatch", EDivByZero and EMathError for arithmetic; the run loop maps
// them to TIFException codes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/executor/values.h"

namespace velmora::engine {

class TPSExec;

struct ValueRef {
  std::uint8_t* data;
  TPSTypeRec* type;
};

// Readers. A pointer source is followed first (a nil target is "Type Mismatch").
std::uint32_t ReadUInt(ValueRef v);
std::int32_t ReadInt(ValueRef v);
std::int64_t ReadInt64(ValueRef v);
long double ReadReal(ValueRef v);
std::int64_t ReadCurrency(ValueRef v);
std::string ReadAnsi(ValueRef v);
std::u16string ReadWide(ValueRef v);
// The value as a variant (strings, numbers, Booleans of U8 type ...).
Variant ReadVariant(ValueRef v);

// U8 S8 U16 S16 U32 S32 Char WideChar
inline bool IsOrdinalCode(BaseType code) {
  switch (code) {
    case BaseType::tcU8: case BaseType::tcS8: case BaseType::tcU16: case BaseType::tcS16:
    case BaseType::tcU32: case BaseType::tcS32: case BaseType::tcChar: case BaseType::tcWideChar:
      return true;
    default:
      return false;
  }
}
// U8 S8 U16 S16 U32 S32
inline bool IsIntegerCode(BaseType code) {
  return IsOrdinalCode(code) && code != BaseType::tcChar && code != BaseType::tcWideChar;
}
inline bool IsFloatCode(BaseType code) {
  return code == BaseType::tcSingle || code == BaseType::tcDouble || code == BaseType::tcExtended;
}
inline bool IsAnsiCode(BaseType code) {
  return code == BaseType::tcAnsiString || code == BaseType::tcPChar;
}
inline bool IsWideCode(BaseType code) {
  return code == BaseType::tcWideString || code == BaseType::tcUnicodeString;
}

// Stores a float into a float cell of any precision.
void WriteReal(ValueRef dest, long double value);

// dest := src. exec may be nil when no class or interface conversion can arise.
void AssignValue(TPSExec* exec, ValueRef dest, ValueRef src);
// dest := dest op src.
void CalcValue(TPSExec& exec, std::uint8_t op, ValueRef dest, ValueRef src);
// dest := a cmp b.
void CompareValue(TPSExec& exec, std::uint8_t op, ValueRef dest, ValueRef a, ValueRef b);
// Unary operators in place; false when the type does not take the operator.
bool BoolNotValue(ValueRef v);
bool NegValue(ValueRef v);
bool IntNotValue(ValueRef v);
bool IncDecValue(ValueRef v, int delta);

// Variant operations (platform rules).
std::int64_t VarToInt64(const Variant& v);
long double VarToReal(const Variant& v);
std::int64_t VarToCurrency(const Variant& v);
bool VarToBool(const Variant& v);
std::string VarToAnsi(const Variant& v);
std::u16string VarToWide(const Variant& v);
void VarFromInt(Variant& v, std::int64_t value, VarType type = varInteger);
void VarFromReal(Variant& v, long double value, VarType type = varDouble);
void VarFromCurrency(Variant& v, std::int64_t scaled);
void VarFromBool(Variant& v, bool value);
void VarFromAnsi(Variant& v, std::string_view text);
void VarFromWide(Variant& v, std::u16string_view text);
// dest := dest op src for variants.
void VarCalc(std::uint8_t op, Variant& dest, const Variant& src);
// -1, 0, 1 for ordering; 2 when not comparable (Null against a value).
int VarCompare(const Variant& a, const Variant& b);
bool VarIsNumeric(const Variant& v);
std::string VarTypeName(std::uint16_t vt);

// Texts of numbers as the platform writes them.
std::string FloatToText(long double value);       // general format, 15 digits
std::string CurrencyToText(std::int64_t scaled);  // up to 4 decimals
// Text to number; false when the text is not a number.
bool TextToInt64(std::string_view text, std::int64_t& out);
bool TextToReal(std::string_view text, long double& out);

}  // namespace velmora::engine
