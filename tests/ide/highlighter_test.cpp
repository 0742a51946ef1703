#include "ide/highlighter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::ide {
namespace {

// One letter per byte: the style's first letter, "." for blanks.
std::string Picture(std::string_view line, TLineState& state) {
  std::vector<std::uint8_t> styles(line.size(), 255);
  state = StyleLine(line, state, styles);
  std::string picture;
  for (const std::uint8_t style : styles) picture += style == kStyleDefault ? '.' : StyleFormat(style).name[0];
  return picture;
}

std::string Picture(std::string_view line) {
  TLineState state;
  return Picture(line, state);
}

TEST(HighlighterTest, WordsStringsNumbersAndSymbols) {
  struct Case {
    std::string line;
    std::string picture;  // K keyword, C comment or constant, I identifier, S string or symbol, N number
  };
  const Case cases[] = {
      {"begin End", "KKKKK.KKK"},
      {"writeln(x);", "KKKKKKKSISS"},
      {"al_Client wp_Tile", "CCCCCCCCC.CCCCCCC"},
      {"myVar_2", "IIIIIII"},
      {"'it''s' #13#$0A", "SSSSSSS.SSSSSSS"},
      {"x := $FF + 1.5e3;", "I.SS.NNN.S.NNNNNS"},
      {"// all comment", "CCCCCCCCCCCCCC"},
      {"a { c } b", "I.CCCCC.I"},
      {"(*c*)x", "CCCCCI"},
  };
  for (const Case& c : cases) EXPECT_EQ(Picture(c.line), c.picture) << c.line;
  // A symbol and a string share a letter above; tell them apart once.
  std::vector<std::uint8_t> styles(3);
  StyleLine("'a'", {}, styles);
  EXPECT_EQ(styles[0], kStyleString);
  StyleLine("a;", {}, std::span(styles).first(2));
  EXPECT_EQ(styles[1], kStyleSymbol);
}

TEST(HighlighterTest, DirectivesAndCommentsSpanLines) {
  TLineState state;
  EXPECT_EQ(Picture("{$I lib.Velpart} x", state), "PPPPPPPPPPPPPPPP.I");
  EXPECT_EQ(state.comment, TLineState::kNone);

  EXPECT_EQ(Picture("x (* open", state), "I.CCCCCCC");
  EXPECT_EQ(state.comment, TLineState::kParen);
  EXPECT_EQ(Picture("still } here", state), "CCCCCCCCCCCC");
  EXPECT_EQ(Picture("end *) y", state), "CCCCCC.I");
  EXPECT_EQ(state.comment, TLineState::kNone);

  EXPECT_EQ(Picture("{$IFDEF", state), "PPPPPPP");
  EXPECT_TRUE(state.directive);
  EXPECT_EQ(TLineState::Unpack(state.Pack()), state);
  EXPECT_EQ(Picture("X}", state), "PP");
}

TEST(HighlighterTest, BlocksNestForFolding) {
  TLineState state;
  Picture("begin", state);
  Picture("  try repeat", state);
  EXPECT_EQ(state.depth, 3);
  Picture("  until x; end;", state);
  EXPECT_EQ(state.depth, 1);
  Picture("end. end end", state);  // more closers than openers stop at zero
  EXPECT_EQ(state.depth, 0);
  Picture("{ begin } 'begin' // begin", state);
  EXPECT_EQ(state.depth, 0);
}

}  // namespace
}  // namespace velmora::ide
