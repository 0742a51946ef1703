/*
 * Tokenises a form description that is held entirely in memory: both constructors load the text
 * and read the first token at once. NextToken skips blanks while counting newlines, records where
 * the token starts and on which line, then sorts it into a symbol, a string, a number or a single
 * character. Each token also gets its text: a string's decoded text, or a number's text as
 * written. TokenInt, TokenFloat and TokenComponentIdent work from that text. Every error reports
 * the line on which the current token began.
 */
#include "toolkit/core/parser.h"

#include <cmath>
#include <cstdlib>

#include "toolkit/core/exceptions.h"
#include "toolkit/core/streams.h"
#include "toolkit/core/text.h"

namespace velmora::toolkit {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Letters are lower-cased by setting bit 0x20, so 'B' becomes 'b' and gives 11. The character must
// already have passed IsDigit or IsHex.
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Token codes get a word and any other character is quoted, so CheckToken('=') reports "'='
// expected".
std::string TokenName(char token) {
  switch (token) {
    case toEOF: return "end of file";
    case toSymbol: return "Identifier";
    case toString: return "String";
    case toInteger: return "Integer";
    case toFloat: return "Number";
    default: return std::string("'") + token + "'";
  }
}

}  // namespace

VELMORA_DEFINE_CLASS(TParser, TObject, {}, {Factory<TParser, TStream*>()})

TParser::TParser(TStream* stream) {
  if (stream == nullptr) throw EParserError("No stream to parse");
  text_ = stream->ReadRest();
  NextToken();
}

TParser::TParser(std::string_view text) : text_(text) { NextToken(); }

void TParser::SkipBlanks() {
  // Every byte up to the space counts as a blank, control characters included. The unsigned cast
  // stops bytes of 0x80 and above from turning negative and being skipped.
  while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
}

std::string_view TParser::TokenText() const { return std::string_view(text_).substr(token_start_, pos_ - token_start_); }

char TParser::NextToken() {
  SkipBlanks();
  // These record where the token begins, for SourcePos and for error lines; line_ keeps counting
  // as scanning moves on.
  token_start_ = pos_;
  token_line_ = line_;
  token_string_.clear();
  // At the end of the text the token text is empty, and further calls keep returning toEOF.
  if (pos_ >= text_.size()) {
    token_ = toEOF;
    return token_;
  }
  const char c = text_[pos_];
  if (IsLetter(c)) {
    while (pos_ < text_.size() && (IsLetter(text_[pos_]) || IsDigit(text_[pos_]))) ++pos_;
    token_ = toSymbol;
    token_string_ = std::string(TokenText());
  } else if (c == '\'' || c == '#') {
    // Quoted parts and character codes, as many as follow each other.
    while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
      if (text_[pos_] == '#') {
        ++pos_;
        long code = 0;
        const bool hex = pos_ < text_.size() && text_[pos_] == '$';
        if (hex) ++pos_;
        const std::size_t digits = pos_;
        while (pos_ < text_.size() && (hex ? IsHex(text_[pos_]) : IsDigit(text_[pos_]))) {
          code = code * (hex ? 16 : 10) + HexValue(text_[pos_]);
          // The limit is checked after each digit, so #256 fails at its third digit while #$FF
          // gives 255.
          if (code > 255) ErrorStr("Invalid character code");
          ++pos_;
        }
        // A '#' without digits, as in "#$" alone, is an error.
        if (pos_ == digits) ErrorStr("Invalid character code");
        token_string_.push_back(static_cast<char>(code));
        // The loop runs on only while the next character is a quote or '#', with no blanks between
        // them, so 'a'#13'b' is one string.
        continue;
      }
      ++pos_;
      for (;;) {
        // A string may not run past the end of its line.
        if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r') ErrorStr("Unterminated string");
        if (text_[pos_] == '\'') {
          // A doubled quote inside a string stands for one quote, so 'it''s' gives it's.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            token_string_.push_back('\'');
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        token_string_.push_back(text_[pos_++]);
      }
    }
    token_ = toString;
  } else if (c == '$' && pos_ + 1 < text_.size() && IsHex(text_[pos_ + 1])) {
    ++pos_;
    while (pos_ < text_.size() && IsHex(text_[pos_])) ++pos_;
    token_ = toInteger;
    token_string_ = std::string(TokenText());
  } else if (IsDigit(c) || (c == '-' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
    ++pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    token_ = toInteger;
    // A dot counts only when a digit follows it, so "1." stays the integer 1 and the dot becomes
    // the next token.
    if (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsDigit(text_[pos_ + 1])) {
      ++pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      token_ = toFloat;
    }
    // The exponent is taken only when digits follow it, so "2e3" is a float, but in "2e" the 'e'
    // is left to start a symbol.
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      std::size_t exponent = pos_ + 1;
      if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) ++exponent;
      if (exponent < text_.size() && IsDigit(text_[exponent])) {
        pos_ = exponent;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
        token_ = toFloat;
      }
    }
    token_string_ = std::string(TokenText());
  } else {
    ++pos_;
    // SkipBlanks has already consumed every byte up to the space, so this character is never one
    // of the codes 0 to 4 and cannot be confused with them.
    token_ = c;
    token_string_ = std::string(1, c);
  }
  return token_;
}

std::int32_t TParser::TokenInt() const {
  CheckToken(toInteger);
  long long value = 0;
  const std::string_view text = token_string_;
  // Hex values up to $FFFFFFFF are allowed and read as signed 32 bits, so $FFFFFFFF gives -1. The
  // check after each digit keeps the long long from overflowing.
  if (text.front() == '$') {
    for (char c : text.substr(1)) {
      value = value * 16 + HexValue(c);
      if (value > 0xFFFFFFFFLL) ErrorStr("Integer out of range: " + token_string_);
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  std::int32_t result = 0;
  if (!TryStrToInt(text, result)) ErrorStr("Integer out of range: " + token_string_);
  return result;
}

long double TParser::TokenFloat() const {
  // Integers are also accepted here; CheckToken only supplies the error message.
  if (token_ != toFloat && token_ != toInteger) CheckToken(toFloat);
  // Hex text goes through TokenInt because strtold would not read '$'; $FF gives 255.0.
  if (token_string_.front() == '$') return TokenInt();
  return std::strtold(token_string_.c_str(), nullptr);
}

std::string TParser::TokenComponentIdent() {
  CheckToken(toSymbol);
  std::string name = token_string_;
  // The dots and names that follow without blanks belong to it.
  while (pos_ + 1 < text_.size() && text_[pos_] == '.' && IsLetter(text_[pos_ + 1])) {
    ++pos_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && (IsLetter(text_[pos_]) || IsDigit(text_[pos_]))) ++pos_;
    name += '.';
    name.append(text_, start, pos_ - start);
  }
  token_string_ = name;
  return name;
}

bool TParser::TokenSymbolIs(std::string_view symbol) const { return token_ == toSymbol && SameText(symbol, token_string_); }

void TParser::CheckToken(char token) const {
  if (token_ != token) ErrorStr(TokenName(token) + " expected");
}

void TParser::CheckTokenSymbol(std::string_view symbol) const {
  if (!TokenSymbolIs(symbol)) ErrorStr("'" + std::string(symbol) + "' expected");
}

void TParser::ErrorStr(std::string_view message) const {
  // The line is the one where the current token began, not the one the scan has reached.
  throw EParserError(std::string(message) + " on line " + std::to_string(token_line_));
}

void TParser::HexToBinary(TStream* stream) {
  if (stream == nullptr) throw EParserError("No stream to write to");
  std::string bytes;
  SkipBlanks();
  // The scan starts right after the current token, usually '{'. Pairs may be separated by blanks,
  // but the two digits of a pair must be adjacent.
  while (pos_ < text_.size() && text_[pos_] != '}') {
    if (pos_ + 1 >= text_.size() || !IsHex(text_[pos_]) || !IsHex(text_[pos_ + 1])) {
      // The line where the bad digits stand is reported, not the line of the token.
      token_line_ = line_;
      ErrorStr("Invalid binary value");
    }
    bytes.push_back(static_cast<char>(HexValue(text_[pos_]) * 16 + HexValue(text_[pos_ + 1])));
    pos_ += 2;
    SkipBlanks();
  }
  // The bytes are gathered first and written in one call, so the stream receives nothing when a
  // pair is invalid.
  stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // The closing brace becomes the token, or toEOF when the text ended without one.
  NextToken();
}

}  // namespace velmora::toolkit
