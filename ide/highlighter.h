// The Velmora highlighter's rules, without any widget: the word lists, the styles with
// their colours, and a line-by-line scanner that gives every byte its style. The editor's
// lexer and the tests both use it; the HTML export reads the styles back from the editor.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "toolkit/core/colors.h"

namespace velmora::ide {

enum TStyle : std::uint8_t {
  kStyleDefault,  // blanks and line ends
  kStyleComment,
  kStylePreprocessor,
  kStyleKeyword,
  kStyleConstant,
  kStyleObject,
  kStyleVariable,
  kStyleString,
  kStyleSymbol,
  kStyleIdentifier,
  kStyleNumber,
  kStyleCount
};

struct TStyleFormat {
  const char* name;
  toolkit::TColor color;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

// Indexed by TStyle.
const TStyleFormat& StyleFormat(int style);

// The word lists, upper case. Objects and variables have styles but no words yet.
std::span<const std::string_view> KeywordList();
std::span<const std::string_view> ConstantList();

// What a line leaves open for the next one: a comment and its kind, and how deep the
// begin/end blocks nest (for folding).
struct TLineState {
  enum Comment : std::uint8_t { kNone, kBrace, kParen };  // "{ ... }" or "(* ... *)"
  Comment comment = kNone;
  bool directive = false;  // the open comment is a "{$...}" or "(*$...*)" directive
  int depth = 0;

  // Packed for the editor's per-line state.
  int Pack() const;
  static TLineState Unpack(int packed);
  bool operator==(const TLineState&) const = default;
};

// Styles one line (without its line end): styles[i] receives the style of line[i]; the
// state is what the previous line left. Returns what this line leaves.
TLineState StyleLine(std::string_view line, TLineState state, std::span<std::uint8_t> styles);

}  // namespace velmora::ide
