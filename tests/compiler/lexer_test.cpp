/*
 * Tests the Pascal lexer and the literal readers built on it. The Lex helper drives a
 * TPSPascalParser from SetSource through NextToken until TokEndOfText and collects each token's
 * kind and text. Other tests step the lexer by hand to check raw and upper-case spellings, hashes,
 * lines, columns and start offsets. SetSource already scans the first token, so OnLexError must be
 * set before it to see an error there. Further tests cover saving and restoring the reader's
 * place, releasing text already read, the keyword table, and ParseIntegerLiteral, ParseRealLiteral
 * and ReadStringLiteral.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/common/namehash.h"
#include "engine/compiler/lexer.h"
#include "engine/compiler/literals.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velmora::engine::compiler {
namespace {

// Defaulted equality over kind and text lets whole token vectors be compared with EXPECT_EQ.
struct Token {
  PascalToken kind;
  std::string text;  // TokenText
  bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Token& token) {
  // Printing a token as kind(text) makes a failed vector comparison show each differing token
  // readably.
  return os << TokenKindName(token.kind) << "(" << token.text << ")";
}

// Every token up to the end, and the error that ended the scan.
std::vector<Token> Lex(const std::string& text, LexError* error = nullptr, bool keep = false) {
  TPSPascalParser lexer;
  // One flag turns on comment and whitespace tokens together, since no test needs one without the
  // other.
  lexer.KeepComments = keep;
  lexer.KeepWhitespace = keep;
  LexError seen = LexError::LexOk;
  // Only the last error reported is kept; when nothing goes wrong, seen stays LexOk.
  lexer.OnLexError = [&](TPSPascalParser&, LexError e) { seen = e; };
  lexer.SetSource(text);
  std::vector<Token> tokens;
  // The guard caps the scan at 10000 tokens, so a lexer that never reaches the end fails the
  // comparison instead of hanging.
  for (int guard = 0; lexer.TokenKind() != TokEndOfText && guard < 10000; ++guard) {
    tokens.push_back({lexer.TokenKind(), std::string(lexer.TokenText())});
    lexer.NextToken();
  }
  if (error != nullptr) *error = seen;
  return tokens;
}

TEST(LexerTest, TokenStreamsOfTrickyTexts) {
  struct Case {
    std::string text;
    std::vector<Token> tokens;
  };
  // Keywords and symbols carry an empty text, and identifiers come out upper-cased. '1..5' stays
  // integer, two dots, integer, yet '1.' alone is a real, and '1.2.3' takes only one period into
  // the number. '1e' and '1e+x' end the number before an exponent without digits, leaving E as a
  // name. A '$' without hex digits is still a hex token, and '(*)' is consumed whole before A.
  const std::vector<Case> cases = {
      {"x:=1..5", {{TokIdentifier, "X"}, {TokAssign, ""}, {TokInteger, "1"}, {TokTwoDots, ""}, {TokInteger, "5"}}},
      {"1.2.3", {{TokReal, "1.2"}, {TokPeriod, ""}, {TokInteger, "3"}}},
      {"1e", {{TokInteger, "1"}, {TokIdentifier, "E"}}},
      {"1.5e+3 1. 1.e5 2E-1", {{TokReal, "1.5e+3"}, {TokReal, "1."}, {TokReal, "1.e5"}, {TokReal, "2E-1"}}},
      {"1e+x", {{TokInteger, "1"}, {TokIdentifier, "E"}, {TokPlus, ""}, {TokIdentifier, "X"}}},
      {"#65#66 #$4A", {{TokChar, "#65"}, {TokChar, "#66"}, {TokChar, "#$4A"}}},
      {"'it''s' ''", {{TokString, "'it''s'"}, {TokString, "''"}}},
      {"$FF $ $g", {{TokHexInteger, "$FF"}, {TokHexInteger, "$"}, {TokHexInteger, "$"}, {TokIdentifier, "G"}}},
      {"(*)a", {{TokIdentifier, "A"}}},
      {"{ (* }b", {{TokIdentifier, "B"}}},
      {"(* { *)c", {{TokIdentifier, "C"}}},
      {"// x := 1\ny", {{TokIdentifier, "Y"}}},
      {"a/b(c)[d]", {{TokIdentifier, "A"}, {TokSlash, ""}, {TokIdentifier, "B"}, {TokOpenRound, ""},
                     {TokIdentifier, "C"}, {TokCloseRound, ""}, {TokOpenBlock, ""}, {TokIdentifier, "D"},
                     {TokCloseBlock, ""}}},
      {"<> <= < >= > = : ; , . @ ^ + - *",
       {{TokNotEqual, ""}, {TokLessEqual, ""}, {TokLess, ""}, {TokGreaterEqual, ""}, {TokGreater, ""},
        {TokEqual, ""}, {TokColon, ""}, {TokSemicolon, ""}, {TokComma, ""}, {TokPeriod, ""}, {TokAt, ""},
        {TokCaret, ""}, {TokPlus, ""}, {TokMinus, ""}, {TokStar, ""}}},
      {"begin BEGIN Begin chr ORD exit Nil _x9", {{KwBegin, ""}, {KwBegin, ""}, {KwBegin, ""}, {KwChr, ""},
                                                   {KwOrd, ""}, {KwExit, ""}, {KwNil, ""}, {TokIdentifier, "_X9"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
  }
  // A NUL byte ends the text, so b after it is never scanned.
  EXPECT_EQ(Lex(std::string("a\0b", 3)), (std::vector<Token>{{TokIdentifier, "A"}}));
}

TEST(LexerTest, KeptCommentsAndWhitespaceCarryTheirText) {
  // With both keep flags on, comments and blanks come out as tokens with their raw text, and the
  // line comment's text stops before its line feed.
  EXPECT_EQ(Lex("a {c} // d\n", nullptr, true),
            (std::vector<Token>{{TokIdentifier, "A"}, {TokWhitespace, " "}, {TokComment, "{c}"},
                                {TokWhitespace, " "}, {TokComment, "// d"}, {TokWhitespace, "\n"}}));
}

TEST(LexerTest, IdentifiersKeepRawAndUpperSpellingAndTheirHash) {
  // Names one byte longer each (the upper-case buffer fills and grows at every size), a
  // long name after a short one, names as long as the longest keyword or one longer, and a
  // keyword after a long name.
  std::vector<std::string> names;
  // Lengths 1 to 120 alternate the filler between c and D, so upper-casing changes some names and
  // leaves others as they are.
  for (std::size_t length = 1; length <= 120; ++length) names.push_back("b" + std::string(length - 1, length % 2 ? 'c' : 'D'));
  const std::string long_name = "a" + std::string(300, 'q') + "Z9";
  // initializatioN must still be taken as the keyword despite its mixed case, while one letter
  // more makes it a name.
  for (const char* name : {"myVar", long_name.c_str(), "initializatioN", "initializationx", "x"}) names.emplace_back(name);
  std::string text;
  for (const std::string& name : names) text += name + " ";
  TPSPascalParser lexer;
  lexer.SetSource(text + "begin");
  for (const std::string& name : names) {
    ASSERT_EQ(lexer.TokenKind(), name == "initializatioN" ? KwInitialization : TokIdentifier) << name;
    if (lexer.TokenKind() == TokIdentifier) {
      EXPECT_EQ(lexer.TokenRawText(), name);
      EXPECT_EQ(lexer.TokenText(), UpperName(name));
      // The hash is that of the upper-case spelling, so names that differ only in case hash alike.
      EXPECT_EQ(lexer.TokenHash(), NameHash(UpperName(name))) << name;
    }
    lexer.NextToken();
  }
  EXPECT_EQ(lexer.TokenKind(), KwBegin);
  // A keyword after the long names still has an empty text.
  EXPECT_EQ(lexer.TokenText(), "");
}

TEST(LexerTest, LexicalErrorsEndTheTextAndRepeat) {
  struct Case {
    std::string text;
    LexError error;
    std::size_t tokens_before;
  };
  // tokens_before counts the tokens handed out before the error ends the scan. For example, 'a ~'
  // gives A and then fails on the tilde, 'caf' followed by a non-ASCII byte gives one token, and a
  // char literal running straight into a letter or underscore is a char error.
  const std::vector<Case> cases = {
      {"a { never closed", LexError::LexCommentError, 1},
      {"a (* never closed *", LexError::LexCommentError, 1},
      {"'open\n'", LexError::LexStringError, 0},
      {"'open", LexError::LexStringError, 0},
      {"#65A", LexError::LexCharError, 0},
      {"#65_", LexError::LexCharError, 0},
      {"a ~", LexError::LexSyntaxError, 1},
      {"caf\xC3\xA9", LexError::LexSyntaxError, 1},
      {"\x01", LexError::LexSyntaxError, 0},
      {"\"x\"", LexError::LexSyntaxError, 0},
  };
  for (const Case& c : cases) {
    LexError error = LexError::LexOk;
    EXPECT_EQ(Lex(c.text, &error).size(), c.tokens_before) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  TPSPascalParser lexer;
  int calls = 0;
  lexer.OnLexError = [&](TPSPascalParser&, LexError) { ++calls; };
  // The first of the two error calls comes from SetSource itself, which scans the opening token.
  lexer.SetSource("'x");
  lexer.NextToken();
  EXPECT_EQ(lexer.TokenKind(), TokEndOfText);
  EXPECT_EQ(calls, 2);  // the same place fails again
  EXPECT_TRUE(lexer.TokenText().empty());
}

TEST(LexerTest, EmptyTextAndLeadingNulGiveEndAtOnce) {
  for (const std::string& text : {std::string(), std::string(1, '\0')}) {
    TPSPascalParser lexer;
    lexer.SetSource(text);
    EXPECT_EQ(lexer.TokenKind(), TokEndOfText);
    // Even with no token at all, the end is placed at offset 0.
    EXPECT_EQ(lexer.TokenStart(), 0u);
  }
}

TEST(LexerTest, LinesAndColumnsCountCrLfLfAndCrOnce) {
  TPSPascalParser lexer;
  lexer.SetSource("a\r\nbb\nc\rd {x\r\ny} e (*\n*) f");
  struct Where {
    std::uint32_t line, column, start;
  };
  const std::vector<Where> expected = {{1, 1, 0}, {2, 1, 3}, {3, 1, 6}, {4, 1, 8}, {5, 4, 17}, {6, 4, 25}};
  for (const Where& where : expected) {
    EXPECT_EQ(lexer.Line(), where.line) << lexer.TokenText();
    EXPECT_EQ(lexer.Column(), where.column) << lexer.TokenText();
    EXPECT_EQ(lexer.TokenStart(), where.start) << lexer.TokenText();
    lexer.NextToken();
  }
  EXPECT_EQ(lexer.TokenKind(), TokEndOfText);
}

TEST(LexerTest, IndentedLinesKeepTheirColumns) {
  // Indentations shorter, as long as and longer than a word, with tabs, and near the end.
  TPSPascalParser lexer;
  // A tab counts as one column, so two blanks, a tab and a blank put E at column 5. The empty line
  // before g still advances the line count to 8.
  lexer.SetSource("a\n   b\n        c\n           d\n  \t e\r\n\t  f\n\n    g\n  h");
  struct Where {
    std::uint32_t line, column;
    std::string_view text;
  };
  const std::vector<Where> expected = {{1, 1, "A"},  {2, 4, "B"},  {3, 9, "C"}, {4, 12, "D"},
                                       {5, 5, "E"},  {6, 4, "F"},  {8, 5, "G"}, {9, 3, "H"}};
  for (const Where& where : expected) {
    EXPECT_EQ(lexer.TokenText(), where.text);
    EXPECT_EQ(lexer.Line(), where.line) << where.text;
    EXPECT_EQ(lexer.Column(), where.column) << where.text;
    lexer.NextToken();
  }
  EXPECT_EQ(lexer.TokenKind(), TokEndOfText);
}

TEST(LexerTest, ReleasedTextKeepsThePlaceAndEndsTheScan) {
  TPSPascalParser lexer;
  lexer.SetSource("begin\n  x := 1;");
  lexer.NextToken();  // x
  lexer.ReleaseSource();
  EXPECT_TRUE(lexer.Source().empty());
  EXPECT_EQ(lexer.TokenKind(), TokEndOfText);
  EXPECT_TRUE(lexer.TokenText().empty());
  // Messages given after the parse are placed where it stopped.
  EXPECT_EQ(lexer.TokenStart(), 8u);
  EXPECT_EQ(lexer.Line(), 2u);
  EXPECT_EQ(lexer.Column(), 3u);
  lexer.NextToken();  // reads nothing past the freed text
  EXPECT_EQ(lexer.TokenKind(), TokEndOfText);
  EXPECT_EQ(lexer.TokenStart(), 8u);
  lexer.SetSource("y");
  EXPECT_EQ(lexer.TokenText(), "Y");
  EXPECT_EQ(lexer.Line(), 1u);
}

TEST(LexerTest, RestoreAfterAnotherTextReadsTheSavedOne) {
  TPSPascalParser lexer;
  lexer.SetSource("a b c");
  lexer.NextToken();
  // The saved state holds both the text and the place after the first token, and moving it back in
  // with Restore resumes at B.
  TPSPascalParser::SavedState saved = lexer.Save();
  lexer.SetSource("unit u;");
  lexer.Restore(std::move(saved));
  EXPECT_EQ(lexer.Source(), "a b c");
  EXPECT_EQ(lexer.TokenText(), "B");
  lexer.NextToken();
  EXPECT_EQ(lexer.TokenText(), "C");
}

TEST(LexerTest, KeywordTableIsSortedAndComplete) {
  // The table is expected to hold 65 entries. The strict ordering checked below also rules out
  // duplicate spellings.
  ASSERT_EQ(kKeywordTable.size(), 65u);
  for (std::size_t i = 1; i < kKeywordTable.size(); ++i) {
    EXPECT_LT(kKeywordTable[i - 1].spelling, kKeywordTable[i].spelling);
  }
  for (const KeywordEntry& entry : kKeywordTable) EXPECT_EQ(LookupKeyword(entry.spelling), entry.kind);
  EXPECT_EQ(LookupKeyword("BEGINX"), TokIdentifier);
  EXPECT_EQ(LookupKeyword("A"), TokIdentifier);
  EXPECT_EQ(LookupKeyword("ZZZ"), TokIdentifier);
  // The empty word and words outside the table's range fall back to identifiers.
  EXPECT_EQ(LookupKeyword(""), TokIdentifier);
  // Words one letter off a keyword share its hash slot's neighbourhood; each is found as
  // itself: a keyword when the table has it, else an identifier.
  const auto expected = [](const std::string& word) {
    for (const KeywordEntry& entry : kKeywordTable) {
      if (entry.spelling == word) return entry.kind;
    }
    return TokIdentifier;
  };
  for (const KeywordEntry& entry : kKeywordTable) {
    const std::string word(entry.spelling);
    // The three variants are an appended X, the last letter dropped, and the first letter replaced
    // by X. Since a shortened word can itself be a keyword, expected searches the table instead of
    // assuming a name.
    for (const std::string& near : {word + "X", word.substr(0, word.size() - 1), "X" + word.substr(1)}) {
      EXPECT_EQ(LookupKeyword(near), expected(near)) << near;
    }
  }
}

TEST(LexerTest, ScannedWordsAreKeywordsExactlyWhenTheTableSaysSo) {
  // Every keyword and words one letter off it, in mixed case, before a long name: the
  // scanner compares whole words, so a prefix or an extension of a keyword is a name.
  std::string text;
  std::vector<std::string> words;
  for (const KeywordEntry& entry : kKeywordTable) {
    const std::string word(entry.spelling);
    // Dropping the last letter of a one-letter keyword leaves an empty word, which the next line
    // skips.
    for (std::string near : {word, word + "x", word.substr(0, word.size() - 1), "q" + word.substr(1), word + "_1"}) {
      if (near.empty()) continue;
      // Lower-casing the first letter makes the scanner's case folding part of each comparison.
      near[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(near[0])));
      words.push_back(near);
      // One to three blanks and a line break after every other word vary the spacing. The
      // 40-letter name after each word makes sure the scanner stops at the word's end rather than
      // running into the next word.
      text += near + std::string(1 + words.size() % 3, ' ') + (words.size() % 2 ? "\n" : "") + std::string(40, 'z') + " ";
    }
  }
  TPSPascalParser lexer;
  lexer.SetSource(text);
  for (const std::string& word : words) {
    const std::string upper = UpperName(word);
    // LookupKeyword on the upper-case spelling is the reference, so the scanner and the table must
    // agree word for word.
    ASSERT_EQ(lexer.TokenKind(), LookupKeyword(upper)) << word;
    if (lexer.TokenKind() == TokIdentifier) {
      EXPECT_EQ(lexer.TokenText(), upper);
    }
    lexer.NextToken();
    ASSERT_EQ(lexer.TokenKind(), TokIdentifier);
    EXPECT_EQ(lexer.TokenText(), std::string(40, 'Z'));
    lexer.NextToken();
  }
  EXPECT_EQ(lexer.TokenKind(), TokEndOfText);
}

TEST(LiteralsTest, IntegerTypesFollowTheirRange) {
  struct Case {
    std::string raw;
    std::int64_t value;
    BaseType type;
  };
  // The type is the smallest that holds the value. For example, 2147483648 is one past the largest
  // 32-bit signed value and becomes tcU32, and 4294967296 is one past the largest unsigned value
  // and becomes tcS64. Sixteen hex F digits wrap to -1 in 64 bits, which fits tcS32, and leading
  // zeros do not change the type.
  const std::vector<Case> cases = {
      {"2147483647", 2147483647, BaseType::tcS32},
      {"2147483648", 2147483648, BaseType::tcU32},
      {"4294967295", 4294967295, BaseType::tcU32},
      {"4294967296", 4294967296, BaseType::tcS64},
      {"$7FFFFFFF", 0x7FFFFFFF, BaseType::tcS32},
      {"$80000000", 0x80000000, BaseType::tcU32},
      {"$FFFFFFFFFFFFFFFF", -1, BaseType::tcS32},
      {"9223372036854775807", INT64_MAX, BaseType::tcS64},
      {"0", 0, BaseType::tcS32},
      {"007", 7, BaseType::tcS32},
      {"999999999999999999", 999999999999999999, BaseType::tcS64},
      {"0000000000000000000000042", 42, BaseType::tcS32},
  };
  for (const Case& c : cases) {
    IntegerLiteral literal;
    ASSERT_TRUE(ParseIntegerLiteral(c.raw, literal).ok()) << c.raw;
    EXPECT_EQ(literal.value, c.value) << c.raw;
    EXPECT_EQ(literal.type, c.type) << c.raw;
  }
  // One past INT64_MAX, a bare '$', and seventeen hex digits all fail as math errors rather than
  // wrapping.
  for (const std::string raw : {"9223372036854775808", "$", "$10000000000000000"}) {
    IntegerLiteral literal;
    EXPECT_EQ(ParseIntegerLiteral(raw, literal).code(), ErrorCode::ErrMathError) << raw;
  }
  long double real = 0;
  ASSERT_TRUE(ParseRealLiteral("1.5e+3", real).ok());
  EXPECT_EQ(real, 1500.0L);
  // An exponent beyond what a long double can hold is a math error too.
  EXPECT_EQ(ParseRealLiteral("1e99999", real).code(), ErrorCode::ErrMathError);
}

TEST(LiteralsTest, StringRunsConcatenateAndChooseTheirType) {
  struct Case {
    std::string text;
    std::string narrow;
    BaseType type;
    bool wide;
  };
  // Quoted parts and # codes that follow each other without a gap join into one value. A single
  // character gives tcChar, while an empty '' stays an AnsiString. A code above 255, such as
  // #$263A, makes the value wide, and narrow then holds its UTF-8 bytes. #233 stays a single byte
  // in an AnsiString.
  const std::vector<Case> cases = {
      {"'abc'#13#10'def'", "abc\r\ndef", BaseType::tcAnsiString, false},
      {"'a'#32'b'", "a b", BaseType::tcAnsiString, false},
      {"'it''s'", "it's", BaseType::tcAnsiString, false},
      {"'x'", "x", BaseType::tcChar, false},
      {"#$41", "A", BaseType::tcChar, false},
      {"''", "", BaseType::tcAnsiString, false},
      {"#$263A", "\xE2\x98\xBA", BaseType::tcWideChar, true},
      {"'a'#$263A", "a\xE2\x98\xBA", BaseType::tcUnicodeString, true},
      {"#233'x'", "\xE9x", BaseType::tcAnsiString, false},
  };
  for (const Case& c : cases) {
    TPSPascalParser lexer;
    lexer.SetSource(c.text + ";");
    StringLiteral literal;
    ASSERT_TRUE(ReadStringLiteral(lexer, literal).ok()) << c.text;
    EXPECT_EQ(literal.narrow, c.narrow) << c.text;
    EXPECT_EQ(literal.type, c.type) << c.text;
    EXPECT_EQ(literal.is_wide, c.wide) << c.text;
    // The reader consumes the whole run, leaving the lexer on the semicolon after it.
    EXPECT_EQ(lexer.TokenKind(), TokSemicolon) << c.text;
  }
  // Blanks or a comment between parts end the run and leave a second string as a syntax error.
  // Codes beyond 65535, including ones too long for any integer, are char errors.
  const std::vector<std::pair<std::string, ErrorCode>> failures = {
      {"'a' 'b'", ErrorCode::ErrSyntaxError},
      {"'a' {c} 'b'", ErrorCode::ErrSyntaxError},
      {"#65536", ErrorCode::ErrCharError},
      {"#99999999999999999999999", ErrorCode::ErrCharError},
  };
  for (const auto& [text, code] : failures) {
    TPSPascalParser lexer;
    lexer.SetSource(text);
    StringLiteral literal;
    EXPECT_EQ(ReadStringLiteral(lexer, literal).code(), code) << text;
  }
}

// A reader that gives back the text behind it as it goes reads the same tokens, at the same
// places, as one that keeps it all; the pages behind are no longer resident.
TEST(LexerTest, ReleasingReadTextKeepsTokensAndPlaces) {
  std::string text;
  // The text grows to at least 600 KiB (600 shifted left by 10), so that half of it spans many
  // pages.
  for (int i = 0; text.size() < (std::size_t{600} << 10); ++i) {
    text += "procedure P" + std::to_string(i) + "(a, b: Integer);\r\n{ a comment\nover lines }\n";
    text += "begin\n  s := 'text ' + #65 + '''' (* more *) ; x := $" + std::to_string(i % 97) + " * 1.5e3;\nend;\n";
  }
  struct Place {
    PascalToken kind;
    std::string text;
    std::uint32_t start, line, column;
    bool operator==(const Place&) const = default;
  };
  const auto read = [&](bool release, std::string* kept) {
    TPSPascalParser lexer;
    lexer.SetSource(text);
    std::vector<Place> places;
    while (lexer.TokenKind() != TokEndOfText) {
      places.push_back({lexer.TokenKind(), std::string(lexer.TokenRawText()), lexer.TokenStart(), lexer.Line(),
                        lexer.Column()});
      // Text is given back at each procedure keyword, while the reading continues.
      if (release && lexer.TokenKind() == KwProcedure) lexer.ReleaseReadText();
      lexer.NextToken();
    }
#if defined(__linux__)
    if (release) {
      // The first half of the text was read long ago: its inner pages are gone.
      const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
      const auto base = reinterpret_cast<std::uintptr_t>(lexer.Source().data());
      // from is the first page boundary after the buffer's start, so a partly used first page is
      // never tested.
      const std::uintptr_t from = (base + page) & ~(page - 1);
      const std::size_t pages = text.size() / 2 / page;
      std::vector<unsigned char> resident(pages);
      // mincore sets bit 0 of each entry for a page that is resident, and none of the pages in the
      // first half may be.
      EXPECT_EQ(mincore(reinterpret_cast<void*>(from), pages * page, resident.data()), 0);
      EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }), 0);
    }
#endif
    // The tail is cut from the last procedure keyword, the point of the final release.
    if (kept != nullptr) *kept = std::string(lexer.Source().substr(text.rfind("procedure")));
    return places;
  };
  const std::vector<Place> whole = read(false, nullptr);
  std::string tail;
  const std::vector<Place> released = read(true, &tail);
  ASSERT_EQ(released.size(), whole.size());
  // Every token must match in kind, raw text, offset, line and column; the first mismatch stops
  // the test and names the token.
  for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(released[i], whole[i]) << "token " << i;
  // From the last heading on, the text is still there.
  EXPECT_EQ(tail, text.substr(text.rfind("procedure")));
}

TEST(LexerTest, ArbitraryBytesNeverLoopOrOverrun) {
  // A fixed seed makes every run test the same 2000 random texts of 0 to 63 bytes.
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 64, '\0');
    for (char& c : text) c = static_cast<char>(random() % 256);
    TPSPascalParser lexer;
    // Even and odd rounds alternate the keep flags, so both scanning modes see the random bytes.
    lexer.KeepComments = round % 2 == 0;
    lexer.KeepWhitespace = round % 2 == 0;
    lexer.SetSource(text);
    std::size_t steps = 0;
    while (lexer.TokenKind() != TokEndOfText) {
      // Each token must lie inside the text, never reaching past its last byte.
      ASSERT_LE(lexer.TokenStart() + lexer.TokenLength(), text.size());
      // There may be no more tokens than bytes, so a scanner that stops moving fails here instead
      // of looping.
      ASSERT_LT(++steps, text.size() + 1);
      lexer.NextToken();
    }
  }
}

}  // namespace
}  // namespace velmora::engine::compiler
