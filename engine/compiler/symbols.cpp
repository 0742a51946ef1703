/*
 * Stores and reads compile-time constant values, narrowing each stored value to the width or
 * representation of the constant's type with aliases followed. Setters choose the storage form
 * from the base type code and raise the type-mismatch error for any other type. Getters first
 * raise the not-assigned error on an empty value, then convert between compatible stored forms.
 * The two helpers in the anonymous namespace do the raising, which is why each branch that finds
 * no matching form ends in one of them.
 */
#include "engine/compiler/symbols.h"

#include <cmath>

#include "engine/compiler/messages.h"
#include "engine/compiler/text.h"

namespace velmora::engine::compiler {

namespace {

[[noreturn]] void Mismatch() { ThrowCompilerException(kTextConstantValueMismatch); }

void RequireAssigned(const ConstValue& value) {
  if (!value.Assigned()) ThrowCompilerException(kTextConstantValueNotAssigned);
}

}  // namespace

void ConstValue::SetInt(std::int64_t value) {
  const TPSType* type = BaseTypeOf();
  if (type == nullptr) Mismatch();
  // Enumerations are tested before the switch over BaseType values and keep the low 32 bits as an
  // unsigned ordinal.
  if (type->BaseTypeCode == tcEnum) {
    Value = static_cast<std::int64_t>(static_cast<std::uint32_t>(value));
    return;
  }
  switch (static_cast<BaseType>(type->BaseTypeCode)) {
    // Each integer case truncates to its width, then sign- or zero-extends back to int64: 300
    // stored as U8 becomes 44, and 200 stored as S8 becomes -56.
    case BaseType::tcU8: Value = static_cast<std::int64_t>(static_cast<std::uint8_t>(value)); return;
    case BaseType::tcS8: Value = static_cast<std::int64_t>(static_cast<std::int8_t>(value)); return;
    case BaseType::tcU16: Value = static_cast<std::int64_t>(static_cast<std::uint16_t>(value)); return;
    case BaseType::tcS16: Value = static_cast<std::int64_t>(static_cast<std::int16_t>(value)); return;
    case BaseType::tcU32: Value = static_cast<std::int64_t>(static_cast<std::uint32_t>(value)); return;
    case BaseType::tcS32: Value = static_cast<std::int64_t>(static_cast<std::int32_t>(value)); return;
    case BaseType::tcS64: Value = value; return;
    // Single and Double pass through their own precision, so the stored long double holds only
    // what that type can represent.
    case BaseType::tcSingle: Value = static_cast<long double>(static_cast<float>(value)); return;
    case BaseType::tcDouble: Value = static_cast<long double>(static_cast<double>(value)); return;
    case BaseType::tcExtended: Value = static_cast<long double>(value); return;
    // Currency keeps the scaled integer, rounded to nearest: 5 is stored as 50000.
    case BaseType::tcCurrency: Value = static_cast<std::int64_t>(std::llround(static_cast<long double>(value) * 10000.0L)); return;
    default: Mismatch();
  }
}

void ConstValue::SetString(std::string_view value) {
  const TPSType* type = BaseTypeOf();
  // The range test guards the cast of the code to BaseType used by the switch.
  if (type == nullptr || type->BaseTypeCode > kMaxBaseTypeCode) Mismatch();
  switch (static_cast<BaseType>(type->BaseTypeCode)) {
    case BaseType::tcAnsiString: Value = std::string(value); return;
    // A Char keeps only the first byte; an empty text stays empty.
    case BaseType::tcChar: Value = std::string(value.substr(0, 1)); return;
    case BaseType::tcWideString:
    case BaseType::tcUnicodeString: Value = Utf8ToUtf16(value); return;
    case BaseType::tcWideChar: {
      std::u16string wide = Utf8ToUtf16(value);
      // A WideChar keeps at most the first UTF-16 code unit of the converted text; an empty text
      // stays empty.
      wide.resize(std::min<std::size_t>(wide.size(), 1));
      Value = std::move(wide);
      return;
    }
    default: Mismatch();
  }
}

std::int64_t ConstValue::GetInt() const {
  RequireAssigned(*this);
  if (const auto* integer = std::get_if<std::int64_t>(&Value)) return *integer;
  // A stored real is truncated toward zero by the cast: 2.9 gives 2 and -2.9 gives -2.
  if (const auto* real = std::get_if<long double>(&Value)) return static_cast<std::int64_t>(*real);
  Mismatch();
}

long double ConstValue::GetReal() const {
  RequireAssigned(*this);
  if (const auto* real = std::get_if<long double>(&Value)) return *real;
  const TPSType* type = BaseTypeOf();
  if (const auto* integer = std::get_if<std::int64_t>(&Value)) {
    // Currency integers are unscaled here: a stored 12345 reads as 1.2345.
    if (type != nullptr && type->BaseTypeCode == Code(BaseType::tcCurrency)) return static_cast<long double>(*integer) / 10000.0L;
    return static_cast<long double>(*integer);
  }
  Mismatch();
}

std::string ConstValue::GetString() const {
  RequireAssigned(*this);
  // Both text getters accept either width and convert between UTF-8 and UTF-16; any other stored
  // kind raises the mismatch.
  if (const auto* text = std::get_if<std::string>(&Value)) return *text;
  if (const auto* wide = std::get_if<std::u16string>(&Value)) return Utf16ToUtf8(*wide);
  Mismatch();
}

std::u16string ConstValue::GetWideString() const {
  RequireAssigned(*this);
  if (const auto* wide = std::get_if<std::u16string>(&Value)) return *wide;
  if (const auto* text = std::get_if<std::string>(&Value)) return Utf8ToUtf16(*text);
  Mismatch();
}

}  // namespace velmora::engine::compiler
