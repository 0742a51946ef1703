// The block scan against a byte-at-a-time reading of the same rules, on texts made of the bytes
// that matter to it (openers and closers of comments and literals, hex marks, digits, letters) at
// lengths that put words, comments and literals across block ends.
#include "host/identifier_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace velmora::host::scan {
namespace {

// Reference reading of the scan rules, one byte per step. A digit or '$' opens a number. Under
// kSkip the number swallows every following word byte, so "1e5" and "12ab" give nothing. Under
// kIdentifier it takes only digits and '$', so "12ab" gives "ab". Comments and literals are
// stepped over. Words shorter than shortest are dropped.
template <NumberLetters kLetters>
std::vector<std::string> ByteAtATime(std::string_view text, std::size_t shortest) {
  std::vector<std::string> found;
  // A byte counts as part of a word when Fold gives it a nonzero value, the same test the scan
  // itself is held to.
  const auto word = [](char c) { return Fold(c) != 0; };
  const auto digit = [](char c) { return (c >= '0' && c <= '9') || c == '$'; };
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (digit(c)) {
      ++i;
      if (kLetters == NumberLetters::kSkip) {
        while (i < n && word(text[i])) ++i;
      } else {
        while (i < n && digit(text[i])) ++i;
      }
    } else if (word(c)) {
      const std::size_t first = i;
      while (i < n && word(text[i])) ++i;
      if (i - first >= shortest) found.emplace_back(text.substr(first, i - first));
    } else if (c == '{') {
      // An unclosed brace comment runs to the end of the text, so nothing after it is found. The
      // (* and // cases below do the same.
      const std::size_t close = text.find('}', i + 1);
      i = close == std::string_view::npos ? n : close + 1;
    } else if (c == '(' && i + 1 < n && text[i + 1] == '*') {
      const std::size_t close = text.find("*)", i + 2);
      i = close == std::string_view::npos ? n : close + 2;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      const std::size_t close = text.find('\n', i + 2);
      i = close == std::string_view::npos ? n : close + 1;
    } else if (c == '\'') {
      // A literal ends at a quote or at a line break. A doubled quote as in 'f''g' reads as two
      // literals back to back, so nothing between them is taken as a word.
      ++i;
      while (i < n && text[i] != '\'' && text[i] != '\n') ++i;
      // Steps past the closing quote or the line break. At the end of the text there is nothing
      // left to step past.
      if (i < n) ++i;
    } else {
      ++i;
    }
  }
  return found;
}

template <NumberLetters kLetters>
std::vector<std::string> Scanned(std::string_view text, std::size_t shortest) {
  std::vector<std::string> found;
  // The callback always answers false, so the scan never stops early and reports every identifier
  // in order.
  ForEachIdentifier<kLetters>(text, shortest, [&found](std::string_view identifier) {
    found.emplace_back(identifier);
    return false;
  });
  return found;
}

TEST(IdentifierScan, BlocksFindWhatAByteAtATimeReadingFinds) {
  const std::string fixed[] = {
      "",
      "x",
      "begin x := $FF + 1e5 + 12ab + a1b; { c } (* d *) // e\n 'f''g' h; end.",
      "1$FF 1$2a $1F x$y (x) a/b (*) *) z",
      "s := 'unterminated\nname",
      std::string(63, ' ') + "crossing the end",
      std::string(63, ' ') + "x " + std::string(62, ' ') + "yz",
      std::string(63, '1') + "e5 next",
      std::string(70, 'w') + " after " + std::string(130, '7') + "tail",
      "{ never closed " + std::string(100, 'q'),
      std::string(64, '(') + "x" + std::string(64, '/') + "y",
  };
  std::vector<std::string> texts(std::begin(fixed), std::end(fixed));
  // A fixed seed makes a failing text come back on every run.
  std::mt19937 random(7);
  // '$' appears twice so hex marks come up more often. The high byte and '.' stand for bytes that
  // are neither words nor openers.
  const std::string_view alphabet = "aZ_e19$${}(*)/\n' \x80.";
  for (int count = 0; count < 3000; ++count) {
    // Lengths run from 0 to 300, so one text can cross several block ends.
    std::string text(std::uniform_int_distribution<std::size_t>(0, 300)(random), ' ');
    // Some texts mostly words, so that long ones reach across blocks.
    const std::size_t letters = count % 3 == 0 ? 4 : alphabet.size();
    for (char& c : text) c = alphabet[std::uniform_int_distribution<std::size_t>(0, letters - 1)(random)];
    texts.push_back(std::move(text));
  }
  for (const std::string& text : texts) {
    // Both a shortest of 1 and of 2 are checked, so single-letter words must be dropped by the
    // same rule in both readings.
    for (const std::size_t shortest : {1, 2}) {
      ASSERT_EQ(Scanned<NumberLetters::kSkip>(text, shortest), ByteAtATime<NumberLetters::kSkip>(text, shortest))
          << shortest << ": " << text;
      ASSERT_EQ(Scanned<NumberLetters::kIdentifier>(text, shortest),
                ByteAtATime<NumberLetters::kIdentifier>(text, shortest))
          << shortest << ": " << text;
    }
  }
}

TEST(IdentifierScan, AStopAskedForEndsTheScan) {
  std::vector<std::string> seen;
  // The callback asks to stop at "bb", so "ccc" and "dddd" are never reported and the call returns
  // true.
  const bool stopped = ForEachIdentifier<NumberLetters::kSkip>("a bb ccc dddd", 1, [&seen](std::string_view name) {
    seen.emplace_back(name);
    return name == "bb";
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "bb"}));
  // When the callback never asks to stop, the scan runs to the end and returns false.
  EXPECT_FALSE(ForEachIdentifier<NumberLetters::kSkip>("a bb", 1, [](std::string_view) { return false; }));
}

#if defined(__SSE2__)
TEST(IdentifierScan, VectorAndTableClassifyEveryByteAlike) {
  // Each block holds consecutive byte values starting at first, which runs 0, 64, 128 and 192, so
  // high bytes are classified too.
  for (int first = 0; first < 256; first += 64) {
    char block[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i) block[i] = static_cast<char>(first + static_cast<int>(i));
    // The SSE2 path and the table path must give the same letter, digit and special masks for the
    // same block.
    const BlockMasks vector = ClassifyBySse2(block);
    const BlockMasks table = ClassifyByTable(block);
    EXPECT_EQ(vector.letter, table.letter) << first;
    EXPECT_EQ(vector.digit, table.digit) << first;
    EXPECT_EQ(vector.special, table.special) << first;
  }
}
#endif

}  // namespace
}  // namespace velmora::host::scan
