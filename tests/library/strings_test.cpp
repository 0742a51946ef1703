#include "library/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "library/support.h"
#include "tests/library/recording_registrar.h"
#include "toolkit/core/exceptions.h"

namespace velmora::library {
namespace {

using testing::RecordingRegistrar;
using Lines = std::vector<std::string>;

std::unique_ptr<TStringList> ListOf(const Lines& lines) {
  auto list = std::make_unique<TStringList>();
  for (const std::string& line : lines) list->Add(line);
  return list;
}

TEST(StringFunctions, TableDeclaresEachFunctionWithItsSignature) {
  RecordingRegistrar registrar;
  RegisterStringFunctions(registrar);
  testing::ExpectFaithfulTable(registrar, {"strReplaceAll", "SubStr", "strParseURL", "strUrlEncode", "strUrlDecode",
                                           "strStripChar", "lstParse", "Backslash", "listCreate", "listAppend",
                                           "listCopy", "listReverse", "listDelDuplicates"});
}

struct ReplaceCase {
  std::string text, pattern, replacement, expected;
};

TEST(StringFunctions, ReplaceAllMatchesIgnoringCaseAndKeepsTheRest) {
  const ReplaceCase cases[] = {
      {"Hello hello", "HELLO", "x", "x x"},
      {"FooBARbaz", "bar", "-", "Foo-baz"},           // text outside matches keeps its case
      {"aaaa", "aa", "b", "bb"},                      // left to right, no overlaps
      {"aaa", "aa", "b", "ba"},
      {"ab", "a", "aa", "aab"},                       // the replacement is not searched again
      {"a.b.c", ".", "", "abc"},
      {"abc", "", "x", "abc"},                        // an empty pattern is never found
      {"", "a", "x", ""},
      {"Ärger und ärger", "ÄRGER", "Mut", "Mut und Mut"},  // UTF-8 letters compare without case
      {"straße STRASSE", "strasse", "x", "straße x"},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(strReplaceAll(c.text, c.pattern, c.replacement), c.expected) << c.text << " / " << c.pattern;
  }
}

struct SubStrCase {
  std::string source;
  std::int32_t start, end;
  std::string expected;
};

TEST(StringFunctions, SubStrTakesInclusivePositionsInsideTheTextAndTrims) {
  const SubStrCase cases[] = {
      {"  abc  ", 1, 7, "abc"},
      {"abcdef", 2, 4, "bcd"},
      {"abcdef", 4, 2, ""},
      {"abcdef", 3, 3, "c"},
      {"abcdef", -5, 2, "ab"},
      {"abcdef", 5, 100, "ef"},
      {"abcdef", 7, 9, ""},
      {"abc", INT_MIN, INT_MAX, "abc"},
      {"\t a\tb \r\n", 1, 8, "a\tb"},  // control characters count as blanks at the ends only
  };
  for (const SubStrCase& c : cases) {
    EXPECT_EQ(SubStr(c.source, c.start, c.end), c.expected) << c.source << " " << c.start << ".." << c.end;
  }
}

struct UrlParts {
  std::string url, proto, user, pass, host, port, path;
};

TEST(StringFunctions, ParseUrlSplitsIntoSixParts) {
  const UrlParts cases[] = {
      {"ftp://anna@files.example.org:2121/pub/x.zip", "ftp", "anna", "", "files.example.org", "2121", "/pub/x.zip"},
      {"ftp://anna:secret@files.example.org/pub", "ftp", "anna", "secret", "files.example.org", "", "/pub"},
      {"http://example.org", "http", "", "", "example.org", "", ""},
      {"https://a.example/c?d=e", "https", "", "", "a.example", "", "/c?d=e"},
      {"svn+ssh://u@h", "svn+ssh", "u", "", "h", "", ""},
      {"mailto:jane@example.org", "mailto", "jane", "", "example.org", "", ""},
      {"example.org:8080", "", "", "", "example.org", "8080", ""},
      {"jane@example.org", "", "jane", "", "example.org", "", ""},
      {"/local/path", "http", "", "", "", "", "/local/path"},
      {"http:foo/bar", "http", "", "", "", "", "foo/bar"},
      // An upper-case scheme is not one; "HTTP:" is then read with the authority starting
      // at the second slash.
      {"HTTP://example.org/index.html", "http", "", "", "", "", "/example.org/index.html"},
      {"", "", "", "", "", "", ""},
  };
  for (const UrlParts& c : cases) {
    UrlParts got{c.url, "old", "old", "old", "old", "old", "old"};
    strParseURL(c.url, got.proto, got.user, got.pass, got.host, got.port, got.path);
    EXPECT_EQ(got.proto, c.proto) << c.url;
    EXPECT_EQ(got.user, c.user) << c.url;
    EXPECT_EQ(got.pass, c.pass) << c.url;
    EXPECT_EQ(got.host, c.host) << c.url;
    EXPECT_EQ(got.port, c.port) << c.url;
    EXPECT_EQ(got.path, c.path) << c.url;
  }
}

TEST(StringFunctions, UrlEncodeKeepsOnlyLettersAndDigits) {
  EXPECT_EQ(strUrlEncode("a b&c", true), "a+b%26c");
  EXPECT_EQ(strUrlEncode("a b&c", false), "a%20b%26c");
  EXPECT_EQ(strUrlEncode("-_.~", true), "%2D%5F%2E%7E");
  EXPECT_EQ(strUrlEncode("ü", true), "%C3%BC");
  EXPECT_EQ(strUrlEncode("", true), "");
}

TEST(StringFunctions, UrlDecodeReadsPercentPairsLeniently) {
  const std::pair<std::string, std::string> cases[] = {
      {"%4A%4a", "JJ"},
      {"%1H", std::string(1, '\x01')},        // a trailing H is dropped
      {"%G1", std::string(1, '\0')},          // a bad digit makes the byte 0
      {"%zz%41", std::string("\0A", 2)},
      {"100%", std::string("100\0", 4)},      // missing digits are bad digits
      {"%4", std::string(1, '\0')},
      {"a+b%2Bc", "a b+c"},
      {"plain", "plain"},
  };
  for (const auto& [encoded, decoded] : cases) EXPECT_EQ(strUrlDecode(encoded), decoded) << encoded;
}

TEST(StringFunctions, UrlDecodeUndoesUrlEncodeForEveryByte) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  for (bool pluses : {true, false}) EXPECT_EQ(strUrlDecode(strUrlEncode(all, pluses)), all);
  EXPECT_EQ(strUrlDecode("a+b%26c"), "a b&c");
  EXPECT_EQ(strUrlDecode("a%20b%26c"), "a b&c");
}

TEST(StringFunctions, StripCharAndBackslash) {
  EXPECT_EQ(strStripChar("a-b-c-", '-'), "abc");
  EXPECT_EQ(strStripChar("abc", 'x'), "abc");
  EXPECT_EQ(strStripChar(std::string("a\0b", 3), '\0'), "ab");
  EXPECT_EQ(strStripChar("aAa", 'A'), "aa");  // exact bytes, case counts

  EXPECT_EQ(Backslash(""), "");
  EXPECT_EQ(Backslash("/tmp"), "/tmp/");
  EXPECT_EQ(Backslash("/tmp/"), "/tmp/");
  EXPECT_EQ(Backslash("C:\\data\\"), "C:\\data\\");
}

struct ParseCase {
  std::string text;
  char delimiter;
  Lines expected;
};

TEST(StringFunctions, LstParseMakesOneLinePerField) {
  const ParseCase cases[] = {
      {"a,,b", ',', {"a", "", "b"}},
      {"a,b,", ',', {"a", "b"}},  // no empty last field
      {",a", ',', {"", "a"}},
      {",", ',', {""}},
      {",,", ',', {"", ""}},
      {"a b;c", ';', {"a b", "c"}},
      {"no delimiter", ',', {"no delimiter"}},
  };
  for (const ParseCase& c : cases) {
    auto owned = ListOf({"old line"});
    TStringList* list = owned.get();
    lstParse(list, c.text, c.delimiter);
    EXPECT_EQ(LinesOf(*owned), c.expected) << c.text;
  }
}

TEST(StringFunctions, LstParseOfEmptyTextKeepsTheListAndNilIsAnError) {
  auto owned = ListOf({"kept"});
  TStringList* list = owned.get();
  lstParse(list, "", ',');
  EXPECT_EQ(LinesOf(*owned), Lines{"kept"});

  TStringList* nil = nullptr;
  lstParse(nil, "", ',');  // nothing to do, so no list needed
  EXPECT_THROW(lstParse(nil, "a,b", ','), toolkit::Exception);
}

TEST(StringFunctions, ListCreateStoresANewListWithoutFreeingTheOld) {
  auto old = ListOf({"a"});
  TStringList* list = old.get();
  listCreate(list);
  std::unique_ptr<TStringList> created(list);
  ASSERT_NE(list, old.get());
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(LinesOf(*old), Lines{"a"});  // still alive and untouched
}

TEST(StringFunctions, ListAppendMovesLinesFromTheSecondListIntoTheFirst) {
  auto a = ListOf({"a1"});
  auto b = ListOf({"b1", "b2"});
  TStringList* first = a.get();
  TStringList* second = b.get();
  listAppend(first, second);
  EXPECT_EQ(LinesOf(*a), (Lines{"a1", "b1", "b2"}));
  EXPECT_EQ(LinesOf(*b), (Lines{"b1", "b2"}));

  listAppend(first, first);  // onto itself: each line once more, and it ends
  EXPECT_EQ(a->Count(), 6);

  TStringList* nil = nullptr;
  listAppend(nil, second);
  listAppend(first, nil);
  EXPECT_EQ(a->Count(), 6);
}

TEST(StringFunctions, ListCopyAppendsWithoutClearing) {
  auto from = ListOf({"x", "y"});
  auto to = ListOf({"kept"});
  TStringList* source = from.get();
  TStringList* target = to.get();
  listCopy(source, target);
  EXPECT_EQ(LinesOf(*to), (Lines{"kept", "x", "y"}));

  TStringList* nil = nullptr;
  EXPECT_THROW(listCopy(nil, target), toolkit::Exception);
  EXPECT_THROW(listCopy(source, nil), toolkit::Exception);
}

TEST(StringFunctions, ListReverseKeepsTheListsSettings) {
  auto owned = ListOf({"a", "b", "c"});
  owned->SetDelimiter(';');
  TStringList* list = owned.get();
  listReverse(list);
  EXPECT_EQ(LinesOf(*owned), (Lines{"c", "b", "a"}));
  EXPECT_EQ(owned->Delimiter(), ';');

  owned->SetSorted(true);  // a sorted list puts the lines back in order
  listReverse(list);
  EXPECT_EQ(LinesOf(*owned), (Lines{"a", "b", "c"}));

  TStringList* nil = nullptr;
  listReverse(nil);
}

TEST(StringFunctions, ListDelDuplicatesKeepsFirstSpellingAndOrder) {
  const std::pair<Lines, Lines> cases[] = {
      {{"b", "B", "a", "b"}, {"b", "a"}},
      {{"Ärger", "x", "ÄRGER", "ärger"}, {"Ärger", "x"}},
      {{"", "", "a"}, {"", "a"}},
      {{}, {}},
  };
  for (const auto& [lines, expected] : cases) {
    auto owned = ListOf(lines);
    TStringList* list = owned.get();
    listDelDuplicates(list);
    EXPECT_EQ(LinesOf(*owned), expected);
  }
  TStringList* nil = nullptr;
  EXPECT_THROW(listDelDuplicates(nil), toolkit::Exception);
}

}  // namespace
}  // namespace velmora::library
