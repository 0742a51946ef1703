// Values of literal tokens: integers, reals, and runs of strings and character codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/common/basetypes.h"
#include "engine/compiler/lexer.h"
#include "engine/compiler/messages.h"

namespace velmora::engine::compiler {

struct IntegerLiteral {
  std::int64_t value = 0;
  // tcS32 when the value fits a signed 32-bit integer, tcU32 for 2^31 to 2^32-1,
  // otherwise tcS64.
  BaseType type = BaseType::tcS32;
};

// tcS32, tcU32 or tcS64 by the rule above.
BaseType IntegerLiteralType(std::int64_t value);

// Converts the raw text of a TokInteger ("123") or TokHexInteger ("$FF"). Fails with
// "Math Error" for a value that no 64-bit integer holds (more than 16 hex digits, or a
// decimal above 2^63-1) and for a lone "$".
CompileStatus ParseIntegerLiteral(std::string_view raw, IntegerLiteral& out);

// Converts the raw text of a TokReal, independent of the locale. Fails with "Math Error"
// when the value is out of the extended range.
CompileStatus ParseRealLiteral(std::string_view raw, long double& out);

struct StringLiteral {
  // The text; for a wide literal in UTF-8, so it survives an 8-bit round trip.
  std::string narrow;
  // The 16-bit characters of a wide literal (empty otherwise).
  std::u16string wide;
  bool is_wide = false;
  // tcChar or tcAnsiString; tcWideChar or tcUnicodeString for a wide literal.
  BaseType type = BaseType::tcAnsiString;
};

// Reads the run of TokString and TokChar tokens at the lexer's current token as one
// literal and leaves the lexer on the token after it. Two quoted strings in a row (only
// whitespace or comments can separate them) are a "Syntax error"; a character code above
// 65535 is a "Char error". On failure the lexer stays on the offending token.
CompileStatus ReadStringLiteral(TPSPascalParser& lexer, StringLiteral& out);

}  // namespace velmora::engine::compiler
