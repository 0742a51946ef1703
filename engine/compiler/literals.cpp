#include "engine/compiler/literals.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/compiler/text.h"

namespace velmora::engine::compiler {

BaseType IntegerLiteralType(std::int64_t value) {
  if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
    return BaseType::tcS32;
  }
  if (value > 0 && value <= static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
    return BaseType::tcU32;
  }
  return BaseType::tcS64;
}

namespace {

// Parses decimal or ($-prefixed) hex digits into a code of at most `limit`.
bool ParseUnsigned(std::string_view digits, int base, std::uint64_t limit, std::uint64_t& out) {
  if (digits.empty()) return false;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size() || value > limit) return false;
  out = value;
  return true;
}

}  // namespace

CompileStatus ParseIntegerLiteral(std::string_view raw, IntegerLiteral& out) {
  std::uint64_t value = 0;
  if (!raw.empty() && raw.front() == '$') {
    // Up to 16 hex digits are a 64-bit pattern, so $FFFFFFFFFFFFFFFF is -1.
    if (!ParseUnsigned(raw.substr(1), 16, std::numeric_limits<std::uint64_t>::max(), value)) {
      return CompileStatus::Error(ErrorCode::ErrMathError);
    }
  } else if (raw.size() <= 18 && !raw.empty()) {
    // Eighteen digits cannot overflow: most literals are read here without from_chars.
    for (const char c : raw) {
      const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
      if (digit > 9) return CompileStatus::Error(ErrorCode::ErrMathError);
      value = value * 10 + digit;
    }
  } else if (!ParseUnsigned(raw, 10, std::numeric_limits<std::int64_t>::max(), value)) {
    return CompileStatus::Error(ErrorCode::ErrMathError);
  }
  out.value = static_cast<std::int64_t>(value);
  out.type = IntegerLiteralType(out.value);
  // A value of 2^31 to 2^32-1 keeps only its low 32 bits, which is the same number.
  return CompileStatus::Ok();
}

CompileStatus ParseRealLiteral(std::string_view raw, long double& out) {
  long double value = 0;
  const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
  if (error != std::errc() || end != raw.data() + raw.size() || !std::isfinite(value)) {
    return CompileStatus::Error(ErrorCode::ErrMathError);
  }
  out = value;
  return CompileStatus::Ok();
}

CompileStatus ReadStringLiteral(TPSPascalParser& lexer, StringLiteral& out) {
  // Collected as 16-bit characters while any part may still make the literal wide; the
  // quoted parts stay bytes until the end decides.
  std::u16string units;
  std::string bytes;  // the 8-bit form, valid while no code above 255 was seen
  bool wide = false;
  bool previous_was_string = false;
  while (lexer.TokenKind() == TokString || lexer.TokenKind() == TokChar) {
    const std::string_view raw = lexer.TokenRawText();
    if (lexer.TokenKind() == TokString) {
      if (previous_was_string) return CompileStatus::Error(ErrorCode::ErrSyntaxError);
      std::string part;
      part.reserve(raw.size());
      for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        part.push_back(raw[i]);
        if (raw[i] == '\'') ++i;  // a doubled quote is one quote
      }
      bytes += part;
      units += Utf8ToUtf16(part);
      previous_was_string = true;
    } else {
      std::uint64_t code = 0;
      const bool hex = raw.size() > 1 && raw[1] == '$';
      if (!ParseUnsigned(raw.substr(hex ? 2 : 1), hex ? 16 : 10, 0xFFFF, code)) {
        return CompileStatus::Error(ErrorCode::ErrCharError);
      }
      if (code >= 256) wide = true;
      bytes.push_back(static_cast<char>(code & 0xFF));
      units.push_back(static_cast<char16_t>(code));
      previous_was_string = false;
    }
    lexer.NextToken();
  }
  out.is_wide = wide;
  if (wide) {
    out.wide = std::move(units);
    out.narrow = Utf16ToUtf8(out.wide);
    out.type = out.wide.size() == 1 ? BaseType::tcWideChar : BaseType::tcUnicodeString;
  } else {
    out.wide.clear();
    out.narrow = std::move(bytes);
    out.type = out.narrow.size() == 1 ? BaseType::tcChar : BaseType::tcAnsiString;
  }
  return CompileStatus::Ok();
}

}  // namespace velmora::engine::compiler
