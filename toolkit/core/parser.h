// TParser: splits a stream's text into the tokens of stored form descriptions: symbols
// (identifiers), strings ('quoted' with '' for a quote, and #nn character codes, joined),
// integers (decimal, or $ and hexadecimal), floats, and any other character as a token of
// its own. Errors raise EParserError with the line: "'=' expected on line 3".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/core/object.h"

namespace velmora::toolkit {

class TStream;

inline constexpr char toEOF = '\0';
inline constexpr char toSymbol = '\1';
inline constexpr char toString = '\2';
inline constexpr char toInteger = '\3';
inline constexpr char toFloat = '\4';

class TParser : public TObject {
  VELMORA_CLASS(TParser)

 public:
  // Reads the stream from its position to the end, then the first token.
  explicit TParser(TStream* stream);
  explicit TParser(std::string_view text);

  char Token() const { return token_; }
  // The next token, which becomes Token.
  char NextToken();
  // The token as written (a string's decoded text).
  const std::string& TokenString() const { return token_string_; }
  std::int32_t TokenInt() const;
  long double TokenFloat() const;
  // A dotted name starting at the current symbol ("Form1.Button1.Caption"), read to its end.
  std::string TokenComponentIdent();
  bool TokenSymbolIs(std::string_view symbol) const;

  void CheckToken(char token) const;
  void CheckTokenSymbol(std::string_view symbol) const;
  [[noreturn]] void Error(std::string_view ident) const { ErrorStr(ident); }
  [[noreturn]] void ErrorStr(std::string_view message) const;
  // Reads hexadecimal digit pairs up to the closing brace and writes their bytes to the
  // stream; the brace becomes the token.
  void HexToBinary(TStream* stream);

  // The line (from 1) and offset (from 0) of the current token.
  int SourceLine() const { return token_line_; }
  int SourcePos() const { return static_cast<int>(token_start_); }

 private:
  void SkipBlanks();
  std::string_view TokenText() const;

  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::size_t token_start_ = 0;
  int token_line_ = 1;
  char token_ = toEOF;
  std::string token_string_;
};

}  // namespace velmora::toolkit
