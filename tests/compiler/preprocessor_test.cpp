/*
 * Tests the script preprocessor on in-memory text. Conditional directives blank inactive text with
 * spaces, so the output keeps the input's length and byte offsets. Directives inside strings and
 * comments are left alone, and errors carry row:col. Hooks can veto or accept directives, and
 * includes are spliced in with line maps that turn output positions back into file, row and
 * column. The tests also cap include nesting and check that consuming the main text matches
 * copying it. Fixture serves include files from a map through OnNeedFile and runs each text as
 * main.Velmora.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/compiler/preprocessor.h"

namespace velmora::engine::compiler {
namespace {

// A preprocessor over an in-memory set of files, reset the way the script component does.
using Files = std::map<std::string, std::string>;

// The hook captures this, so a copied Fixture would still read the original's files, which is why
// copying is deleted. Reset runs before the hook is set, and a name missing from the map makes the
// hook return false.
struct Fixture {
  explicit Fixture(Files files_in = {}) : files(std::move(files_in)) {
    pre.Reset();
    pre.OnNeedFile = [this](TPSPreProcessor&, const std::string&, std::string& name, std::string& output) {
      const auto found = files.find(name);
      if (found == files.end()) return false;
      output = found->second;
      return true;
    };
  }
  std::string Run(const std::string& main) {
    pre.MainFileName = "main.Velmora";
    pre.MainText = main;
    return pre.Preprocess("main.Velmora");
  }
  Fixture(const Fixture&) = delete;
  Files files;
  TPSPreProcessor pre;
};

// Only EPSPreProcessor is caught; the result is its message, or "no error" when Run finishes
// normally.
std::string ErrorOf(Fixture& fixture, const std::string& main) {
  try {
    fixture.Run(main);
  } catch (const EPSPreProcessor& error) {
    return error.what();
  }
  return "no error";
}

TEST(PreprocessorTest, ConditionalsBlankInactiveTextAndKeepLength) {
  struct Case {
    std::string in;
    std::string out;
  };
  // In the second case the blanked run is {$IFDEF X} (10 bytes), b, CR LF, c and {$ENDIF} (8
  // bytes), 22 bytes in all, so line breaks inside inactive text also become spaces. The third
  // case shows DEFINE X matching IFDEF x regardless of case.
  const std::vector<Case> cases = {
      {"begin x := 1; end.", "begin x := 1; end."},
      {"a{$IFDEF X}b\r\nc{$ENDIF}d", "a" + std::string(22, ' ') + "d"},
      {"{$DEFINE X}{$IFDEF x}b{$ELSE}c{$ENDIF}", std::string(21, ' ') + "b" + std::string(16, ' ')},
      {"{$IFNDEF X}b{$ELSE}c{$ENDIF}", "           b" "       " " " "        "},
      // An IFDEF inside an inactive region stays inactive, and so does its ELSE branch.
      {"{$IFDEF A}{$DEFINE B}{$IFDEF B}{$ELSE}c{$ENDIF}{$ENDIF}{$IFDEF B}d{$ENDIF}",
       std::string(10 + 11 + 10 + 7 + 1 + 8 + 8 + 10 + 1 + 8, ' ')},
      {"{$UNDEF A}{$DEFINE A}{$UNDEF A}{$IFDEF A}x{$ENDIF}", std::string(10 + 11 + 10 + 10 + 1 + 8, ' ')},
      {"'{$X}' (*{$X}*) //{$X}\n{x}", "'{$X}' (*{$X}*) //{$X}\n{x}"},
      // Brackets and slashes that open no comment are text; the ones that do still hide
      // directives, right after another bracket or slash too and at the very end.
      {"f(x)/2((*{$X}*)(y)//{$X}\n{$IFDEF A}g(z)/1{$ENDIF}a/(",
       "f(x)/2((*{$X}*)(y)//{$X}\n" + std::string(10 + 6 + 8, ' ') + "a/("},
      {"{$IFDEF A}(/{$ENDIF}x/", std::string(10 + 2 + 8, ' ') + "x/"},
  };
  for (const Case& c : cases) {
    Fixture fixture;
    const std::string out = fixture.Run(c.in);
    EXPECT_EQ(out, c.out) << c.in;
    // Equal length is what lets output offsets stand for source offsets when positions are mapped
    // back.
    EXPECT_EQ(out.size(), c.in.size()) << c.in;
  }
}

TEST(PreprocessorTest, LongTextRunsEndAtEveryPlace) {
  // Runs of every length put the bracket, slash and directive after them at every place
  // of a block the text is searched by, and across two.
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string run(length, 'a');
    // The IFDEF A region turns into 10 + 1 + 8 blanks, while the quoted q, the braces, the (* *)
    // comment and the // comment stay as written.
    const std::string in = run + "f(x)/y{$IFDEF A}z{$ENDIF}" + run + "'q'" + run + "{c}(*d*)//e\n" + run;
    const std::string out =
        run + "f(x)/y" + std::string(10 + 1 + 8, ' ') + run + "'q'" + run + "{c}(*d*)//e\n" + run;
    Fixture fixture;
    EXPECT_EQ(fixture.Run(in), out) << length;
  }
  // Line breaks of each kind after runs of every length: CR LF once, a lone CR once.
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string run(length, 'a');
    // CR LF, lone CR, LF, CR LF and CR LF make five line breaks, so the final x is on row 6 at
    // column length + 1.
    const std::string text = run + "\r\n" + run + "\r" + run + "'s'\n" + run + "(y)\r\n\r\n" + run + "x";
    Fixture fixture;
    const std::string out = fixture.Run(text);
    // With an empty module name, the position is read as an offset into the whole output.
    const auto found = fixture.pre.LocatePosition("", static_cast<std::uint32_t>(out.rfind('x')));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Row, 6u) << length;
    EXPECT_EQ(found->Col, length + 1) << length;
  }
}

TEST(PreprocessorTest, DefinesComeFromTheCallerNotThePredefinedSymbols) {
  TPSPreProcessor fresh;
  // A fresh object answers for predefined symbols regardless of case. After the fixture's Reset
  // and its own Defines list, only debug is active, and it matches DEBUG.
  EXPECT_TRUE(fresh.IsActiveDefine("win32"));
  EXPECT_TRUE(fresh.IsActiveDefine("VER23"));
  Fixture fixture;
  fixture.pre.Defines = {"debug"};
  EXPECT_EQ(fixture.Run("{$IFDEF WIN32}a{$ENDIF}{$IFDEF DEBUG}b{$ENDIF}"),
            std::string(14 + 1 + 8, ' ') + std::string(14, ' ') + "b" + std::string(8, ' '));
}

TEST(PreprocessorTest, ErrorsNameTheirPosition) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Positions are the 1-based row and column of the directive's opening brace, and the doubled
  // space in the first case counts as an extra parameter. Define not closed carries no position. A
  // missing include inside an inactive region is not looked up, but an unknown directive fails
  // even while inactive.
  const std::vector<Case> cases = {
      {"{$IFDEF  X}{$ENDIF}", "Too many parameters at 1:1"},
      {"\n  {$DEFINE A B}", "Too many parameters at 2:3"},
      {"{$UNDEF A B}", "Too many parameters at 1:1"},
      {"{$IFDEF X}\n{$ELSE X}{$ENDIF}", "Too many parameters at 2:1"},
      {"x {$ENDIF}", "No IFDEF for ENDIF at 1:3"},
      {"{$ELSE}", "No IFDEF for ELSE at 1:1"},
      {"{$IFDEF X}{$ELSE}\r\n {$ELSE}{$ENDIF}", "Can't use ELSE twice at 2:2"},
      {"{$IFDEF X}", "Define not closed"},
      {"{$H+}", "Unknown compiler directives at 1:1"},
      {"{$IFDEF X} {$R+} {$ENDIF}", "Unknown compiler directives at 1:12"},
      {"{$IFDEF X}{$I missing.Velpart}{$ENDIF}{$I missing.Velpart}",
       "Unable to find file 'missing.Velpart' used from 'main.Velmora'"},
  };
  for (const Case& c : cases) {
    Fixture fixture;
    EXPECT_EQ(ErrorOf(fixture, c.text), c.error) << c.text;
  }
}

TEST(PreprocessorTest, HooksCanSkipOrAcceptDirectives) {
  Fixture fixture;
  std::vector<std::string> seen;
  fixture.pre.OnProcessDirective = [&](TPSPreProcessor&, TPSPascalPreProcessorParser&, bool active,
                                       const std::string& name, const std::string& param, bool& proceed) {
    seen.push_back(name + "(" + param + ")" + (active ? "+" : "-"));
    // With proceed false the ENDIF is not applied, so the IFDEF stays open and the run ends in
    // Define not closed.
    if (name == "ENDIF") proceed = false;  // skipped: the stack keeps its state
  };
  fixture.pre.OnProcessUnknowDirective = [](TPSPreProcessor&, TPSPascalPreProcessorParser&, bool,
                                            const std::string& name, const std::string&, bool& unknown) {
    // Clearing unknown accepts H+. The record shows it first reached OnProcessDirective as active
    // with an empty parameter, and ENDIF was seen as inactive inside IFDEF X.
    unknown = name != "H+";
  };
  EXPECT_EQ(ErrorOf(fixture, "{$H+}{$IFDEF X}{$ENDIF}"), "Define not closed");
  EXPECT_EQ(seen, (std::vector<std::string>{"H+()+", "IFDEF(X)+", "ENDIF()-"}));
}

TEST(PreprocessorTest, IncludesAreInsertedAndPositionsMapBack) {
  Fixture fixture(Files{{"inc.Velpart", "procedure P;\nbegin\n  bad;\nend;\n"}});
  const std::string main = "program x;\n{$I inc.Velpart}\nbegin\n  wrong;\nend.";
  const std::string out = fixture.Run(main);
  // The directive's bytes stay and the included text is added, so the output grows by exactly the
  // include's size.
  EXPECT_EQ(out.size(), main.size() + fixture.files["inc.Velpart"].size());
  ASSERT_EQ(fixture.pre.LineInfo().Count(), 2u);

  struct Case {
    std::string word;
    std::string file;
    std::uint32_t row, col;
  };
  // The include has its own begin, so the longer key is needed to find the main file's begin on
  // row 3.
  const std::vector<Case> cases = {
      {"bad", "inc.Velpart", 3, 3},
      {"wrong", "main.Velmora", 4, 3},
      {"program", "main.Velmora", 1, 1},
      {"begin\n  wrong", "main.Velmora", 3, 1},
  };
  for (const Case& c : cases) {
    const auto position = static_cast<std::uint32_t>(out.find(c.word));
    const auto found = fixture.pre.LocatePosition("", position);
    ASSERT_TRUE(found.has_value()) << c.word;
    EXPECT_EQ(found->FileName, c.file) << c.word;
    EXPECT_EQ(found->Row, c.row) << c.word;
    EXPECT_EQ(found->Col, c.col) << c.word;
  }
  // By module name: the named file's map, with offsets from its first byte.
  const auto by_name = fixture.pre.LocatePosition("INC.VELPART", 11 + 15);
  ASSERT_TRUE(by_name.has_value());
  EXPECT_EQ(by_name->Row, 2u);
  EXPECT_EQ(by_name->Col, 3u);
  // A module name with no map gives no result.
  EXPECT_FALSE(fixture.pre.LocatePosition("other", 0).has_value());
}

TEST(PreprocessorTest, CompilerMessagesAreAdjustedIntoIncludedFiles) {
  Fixture fixture(Files{{"a.Velpart", "x\r\n  y"}});
  const std::string out = fixture.Run("{$I a.Velpart}\n z");
  TPSPascalCompiler compiler;
  ASSERT_TRUE(compiler.BeginCompilation(out));
  TPSPascalParser& lexer = compiler.Lexer();
  std::vector<std::string> texts;
  // Each token gets an error at its own output position, and AdjustMessages later rewrites the
  // module, row and column.
  for (; lexer.TokenKind() != TokEndOfText; lexer.NextToken()) {
    compiler.MakeError({}, ErrorCode::ErrUnknownIdentifier, lexer.TokenRawText());
  }
  compiler.MakeError({}, ErrorCode::ErrUnexpectedEndOfFile);
  fixture.pre.AdjustMessages(compiler.Messages());
  for (std::size_t i = 0; i < compiler.MessageCount(); ++i) texts.push_back(compiler.MessageAt(i).FullText());
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "[Error] a.Velpart(1:1): Unknown identifier 'x'",
                       "[Error] a.Velpart(2:3): Unknown identifier 'y'",
                       "[Error] main.Velmora(2:2): Unknown identifier 'z'",
                       // The end of the text belongs to the main file's last line.
                       "[Error] main.Velmora(2:3): Unexpected end of file",
                   }));
}

TEST(PreprocessorTest, LastLineWithoutLineBreakKeepsItsRow) {
  Fixture fixture;
  const std::string out = fixture.Run("a\nb\nlast");
  // Two bytes into a final line with no break after it is still row 3, column 3.
  const auto found = fixture.pre.LocatePosition("", static_cast<std::uint32_t>(out.find("last") + 2));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->Row, 3u);
  EXPECT_EQ(found->Col, 3u);
}

// Lookups remember the line they found last; any order of positions must give what a
// count from the start gives.
TEST(PreprocessorTest, PositionsMapBackInAnyOrder) {
  Fixture fixture;
  const std::string text = "ab\ncd\r\n\r\nefg\rh\n\nij";
  const std::string out = fixture.Run(text);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;  // row, col by position
  std::uint32_t row = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    expected.emplace_back(row, static_cast<std::uint32_t>(i - line_start + 1));
    // A CR LF pair counts once, at its LF, while a lone CR counts on its own. At the last byte,
    // text[i + 1] reads the string's terminating null, which std::string guarantees.
    if (i < text.size() && (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n'))) {
      ++row;
      line_start = i + 1;
    }
  }
  std::vector<std::uint32_t> order;
  for (std::uint32_t i = 0; i <= text.size(); ++i) order.push_back(i);  // forward
  // Counts down from text.size() to 0, because the decrement happens inside the loop condition.
  for (std::uint32_t i = static_cast<std::uint32_t>(text.size()) + 1; i-- > 0;) order.push_back(i);  // back
  std::mt19937 random(7);
  // The fixed seed keeps these random positions the same on every run.
  for (int i = 0; i < 200; ++i) order.push_back(static_cast<std::uint32_t>(random() % (text.size() + 1)));
  for (const std::uint32_t position : order) {
    TPSLineInfoList::Place place;
    ASSERT_TRUE(fixture.pre.LineInfo().LocateOutput(position, place)) << position;
    EXPECT_EQ(place.row, expected[position].first) << position;
    EXPECT_EQ(place.col, expected[position].second) << position;
    EXPECT_EQ(place.info->FileName, "main.Velmora");
  }
  TPSLineInfoList::Place place;
  // One past the end of the output has no place, while the end itself does.
  EXPECT_FALSE(fixture.pre.LineInfo().LocateOutput(static_cast<std::uint32_t>(out.size()) + 1, place));
}

TEST(PreprocessorTest, IncludeDepthIsLimitedAtTwenty) {
  // A chain of 20 nested includes works; the 21st level fails.
  Files files;
  // Each fi includes the next one; f21 is then made plain text, so main's include of f1 starts a
  // chain whose 21st level is f21.
  for (int i = 1; i <= 21; ++i) files["f" + std::to_string(i)] = "{$I f" + std::to_string(i + 1) + "}";
  files["f21"] = "x";
  files["f20"] = "{$I f21}";
  Fixture deep(files);
  EXPECT_EQ(ErrorOf(deep, "{$I f1}"), "Too many nested include files while processing 'f21' from 'f20'");
  files["f20"] = "x";
  Fixture ok(files);
  EXPECT_EQ(ErrorOf(ok, "{$I f1}"), "no error");

  // A file that includes itself never ends, so it stops at the same limit.
  Fixture self;
  EXPECT_EQ(ErrorOf(self, "{$I main.Velmora}"),
            "Too many nested include files while processing 'main.Velmora' from 'main.Velmora'");
}

TEST(PreprocessorTest, UnclosedTextRunsToTheEndUnchanged) {
  // A string does not run past a line break, so the IFDEF after the unclosed quote is still read
  // and left open.
  for (const std::string text : {"{$DEFINE X", "x (* open", "'open\r\n{$IFDEF A}", "a { open"}) {
    Fixture fixture;
    if (std::string(text).find("IFDEF") != std::string::npos) {
      EXPECT_EQ(ErrorOf(fixture, text), "Define not closed") << text;
      continue;
    }
    EXPECT_EQ(fixture.Run(text), text) << text;
  }
}

TEST(PreprocessorTest, ArbitraryBytesNeverCrash) {
  std::mt19937 random(777);
  // Taking sizeof minus one drops the literal's terminator but keeps the NUL written inside it.
  static constexpr char kBytes[] = "{}$()*/'\r\n IDEFNUXLSa\0\x80";
  const std::string alphabet(kBytes, sizeof kBytes - 1);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 40, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    Fixture fixture(Files{{"a", "{$I a}"}});
    fixture.pre.MaxIncludeDepth = 3;
    try {
      const std::string out = fixture.Run(text);
      // Only texts with no NUL byte and no include directive are held to the same-length rule.
      if (text.find('\0') == std::string::npos && text.find("{$I") == std::string::npos) {
        ASSERT_EQ(out.size(), text.size());
      }
    } catch (const EPSPreProcessor&) {
    }
  }
}

// A consumed main text gives the output and line maps a copy gives, whether the file
// stays in place or an include turns it into a copy part way.
TEST(PreprocessorTest, AConsumedMainTextGivesWhatACopyGives) {
  const Files files = {{"inc.Velpart", "x := 2;\n{$IFDEF Y}y{$ENDIF}\n"}};
  // The last main is built with an explicit length of 30 so the bytes after its NUL are kept. The
  // IFNDEF M guard lets the self-including main read itself only once more.
  const std::vector<std::string> mains = {
      "",
      "begin x := 1; end.",
      "a{$IFDEF X}b\r\nc{$ENDIF}d\n{$DEFINE Y}{$IFDEF Y}e\nf{$ELSE}g{$ENDIF}\nh",
      "one\ntwo {$I inc.Velpart} three\n{$IFDEF Q}q{$ENDIF}\n{$I inc.Velpart}",
      "{$IFDEF Q}skipped {$I inc.Velpart}{$ENDIF}\nkept",
      "m\n{$IFNDEF M}{$DEFINE M}{$I main.Velmora}{$ENDIF}after",  // the main file read again inside itself
      std::string("before\n{$IFDEF Q}q{$ENDIF}\0after", 30),
  };
  for (const std::string& main : mains) {
    Fixture copied(files);
    const std::string expected = copied.Run(main);
    Fixture consumed(files);
    consumed.pre.ConsumeMainText = true;
    EXPECT_EQ(consumed.Run(main), expected) << main;
    // A consumed text ends up either emptied or exactly as given.
    EXPECT_TRUE(consumed.pre.MainText.empty() || consumed.pre.MainText == main) << main;
    ASSERT_EQ(consumed.pre.LineInfo().Count(), copied.pre.LineInfo().Count()) << main;
    for (std::size_t i = 0; i < copied.pre.LineInfo().Count(); ++i) {
      const TPSLineInfo& want = copied.pre.LineInfo().At(i);
      const TPSLineInfo& got = consumed.pre.LineInfo().At(i);
      EXPECT_EQ(got.FileName, want.FileName) << main;
      EXPECT_EQ(got.FirstByte, want.FirstByte) << main;
      EXPECT_EQ(got.EndByte, want.EndByte) << main;
      EXPECT_EQ(got.LineStarts, want.LineStarts) << main;
    }
  }
}

// A failing preprocess leaves the consumable text as it was.
TEST(PreprocessorTest, AFailedPreprocessLeavesTheConsumableTextWhole) {
  for (const std::string main : {"a{$IFDEF X}b", "a{$UNKNOWN}b", "a\n{$I missing.Velpart}"}) {
    Fixture fixture;
    fixture.pre.ConsumeMainText = true;
    EXPECT_NE(ErrorOf(fixture, main), "no error") << main;
    // After a failure the main text is still the one passed in, even with ConsumeMainText set.
    EXPECT_EQ(fixture.pre.MainText, main);
  }
}

}  // namespace
}  // namespace velmora::engine::compiler
