// TPSPascalParser: splits preprocessed script text into tokens for the compiler.
//
// Works on 8-bit text (one byte is one character) and scans it in place: token texts are
// views into the source, except an identifier's upper-case spelling, which lives in a
// buffer reused from token to token. The views stay valid until the next NextToken or
// SetSource. Errors never throw: the current token becomes TokEndOfText and the optional
// OnLexError handler hears the kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/compiler/tokens.h"

namespace velmora::engine::compiler {

enum class LexError : std::uint8_t {
  LexOk = 0,
  LexCommentError = 1,  // a brace or round-star comment not closed before the end
  LexStringError = 2,   // a string not closed on its line
  LexCharError = 3,     // a decimal # code directly followed by a letter or _
  LexSyntaxError = 4,   // a byte that starts no token
};

class TPSPascalParser {
 public:
  using LexErrorHandler = std::function<void(TPSPascalParser&, LexError)>;

  TPSPascalParser() = default;
  TPSPascalParser(const TPSPascalParser&) = delete;
  TPSPascalParser& operator=(const TPSPascalParser&) = delete;

  // Takes the text, resets the position to its start and reads the first token.
  void SetSource(std::string text);

  // The text and the place of the current token, to come back to after reading another
  // text (a unit compiled in the middle of a uses clause).
  struct SavedState {
    std::string source;
    std::size_t start = 0;
    std::uint32_t line = 1;
    std::size_t line_start = 0;
  };
  SavedState Save() const { return {source_, start_, line_, line_start_}; }
  // Reads the saved current token again.
  void Restore(SavedState state);
  // Frees the text once nothing is read from it any more. The current token's place stays,
  // for messages given after the parse; the token itself is the end of the text.
  void ReleaseSource();
  // Gives the memory of the text before the current token back to the system, for a
  // reader that never goes back (a big script is megabytes, and a compile's peak comes at
  // its end). Released text is never read again: the views of earlier tokens are gone,
  // and Source() may read as NUL bytes before the current token.
  // Works in steps of many pages, so that calling it often costs next to nothing.
  void ReleaseReadText();
  // Advances to the next token that the keep switches let through.
  void NextToken();

  PascalToken TokenKind() const noexcept { return kind_; }
  std::uint32_t TokenStart() const noexcept { return static_cast<std::uint32_t>(start_); }
  std::uint32_t TokenLength() const noexcept { return static_cast<std::uint32_t>(length_); }
  // Identifiers: upper-case spelling; comments, whitespace, literals: raw text; else empty.
  std::string_view TokenText() const noexcept { return text_; }
  // Identifiers, comments, whitespace, literals: the text as written; else empty.
  std::string_view TokenRawText() const noexcept { return raw_; }
  // Identifiers: NameHash of the upper-case spelling, so that lookups need not hash again.
  std::uint32_t TokenHash() const noexcept { return hash_; }
  std::uint32_t Line() const noexcept { return line_; }
  std::uint32_t Column() const noexcept {
    return static_cast<std::uint32_t>(start_ - line_start_ + 1);
  }
  // The error of the most recent scan, LexOk after a good token.
  LexError LastError() const noexcept { return last_error_; }
  std::string_view Source() const noexcept { return source_; }

  LexErrorHandler OnLexError;
  bool KeepComments = false;
  bool KeepWhitespace = false;

 private:
  struct Scan {
    PascalToken kind;
    std::size_t length;
    LexError error;
  };
  // The rest of NextToken from `at`: comments, whitespace kept or skipped, literals,
  // operators, errors.
  [[gnu::noinline]] void NextTokenSlow(std::size_t at);
  std::size_t SkipBlanks(const char* s, std::size_t at);
  // A name at p, start_ set: its kind, its upper-case spelling and hash.
  void ScanName(const char* p);
  // A name that does not fit the upper-case buffer: the buffer grown, the name read again.
  [[gnu::noinline]] void ScanLongName(const char* p);
  // The token of a scanned name of `length` bytes, its upper-case spelling in upper_.
  void FinishName(const char* p, std::size_t length, std::uint32_t hash);
  // Tokens other than names and one-byte symbols.
  Scan ScanToken(std::size_t at);
  // Counts the line breaks of [from, to) and moves LineStart past the last one.
  void CountLines(std::size_t from, std::size_t to);

  std::string source_;  // NUL-terminated by std::string itself
  std::size_t released_ = 0;  // bytes of source_ from its start given back already
  std::size_t start_ = 0;
  std::size_t length_ = 0;
  PascalToken kind_ = TokEndOfText;
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
  std::string_view text_;
  std::string_view raw_;
  std::string upper_;  // holds the current identifier's upper-case spelling at its start
  std::uint32_t hash_ = 0;
  LexError last_error_ = LexError::LexOk;
};

}  // namespace velmora::engine::compiler
