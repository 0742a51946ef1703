/*
 * Tests the string list through small helpers. LinesOf and Fill turn a list into a vector and
 * back, so each check compares whole contents at once. Tracked counts its own destruction to show
 * which objects an owning list frees. StringListErrorOf turns an EStringListError into its
 * message, so error cases read as plain string comparisons.
 */
#include "toolkit/core/stringlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "toolkit/core/exceptions.h"

namespace velmora::toolkit {
namespace {

using Lines = std::vector<std::string>;

Lines LinesOf(const TStrings& list) {
  Lines lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

void Fill(TStrings& list, const Lines& lines) {
  // Clearing first lets one list be reused across cases; on a sorted list Add places each line
  // rather than appending it.
  list.Clear();
  for (const std::string& line : lines) list.Add(line);
}

// Counts its own destruction, to see which list frees what.
class Tracked : public TObject {
 public:
  // The counter lives outside the object, so the count survives the object's destruction.
  explicit Tracked(int& destroyed) : destroyed_(destroyed) {}
  ~Tracked() override { ++destroyed_; }

 private:
  int& destroyed_;
};

template <typename Action>
std::string StringListErrorOf(Action action) {
  try {
    action();
  } catch (const EStringListError& e) {
    return e.Message();
  }
  // A missing error shows up as this text in the comparison; other exception types pass through to
  // the test.
  return "no error";
}

TEST(StringListText, SplitsAtCrLfOrCrLfAndJoinsWithLineBreakAfterEachLine) {
  struct Case {
    const char* text;
    Lines lines;
  };
  // A final break ends the last line rather than starting an empty one, so "a\n" is one line and
  // "a\n\n" is two. CR, LF and CRLF each count as one break.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc\r\n\r\nd", {"a", "b", "c", "", "d"}},
      {"\r\n\r", {"", ""}},
      {"\n\r", {"", ""}},  // LF then CR: two breaks, not one
  };
  TStringList list;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    list.SetText(c.text);
    EXPECT_EQ(LinesOf(list), c.lines);
  }

  Fill(list, {"a", "", "b"});
  // Text puts a line break after every line, the last one included.
  EXPECT_EQ(list.Text(), "a\n\nb\n");
  list.SetLineBreak("\r\n");
  EXPECT_EQ(list.GetText(), "a\r\n\r\nb\r\n");
  list.Clear();
  EXPECT_EQ(list.Text(), "");
}

TEST(StringListCommaText, ReadsFieldsLikeThePlatform) {
  struct Case {
    const char* text;
    Lines lines;
  };
  // Without strict delimiting, blanks around fields are dropped and blanks inside unquoted text
  // split fields. A trailing comma adds an empty field, but blanks alone give no fields.
  const Case cases[] = {
      {"", {}},
      {" ", {}},
      {"a,b", {"a", "b"}},
      {"a,", {"a", ""}},
      {"a, ", {"a", ""}},
      {",", {"", ""}},
      {"a,,", {"a", "", ""}},
      {"a b", {"a", "b"}},  // blanks separate fields
      {"a ,b", {"a", "b"}},
      {"\"a\"b,c", {"a", "b", "c"}},
      {"\"abc", {"abc"}},  // an open quote runs to the end
      {"a \"b c\"", {"a", "b c"}},
      {"\"a\"\"\"", {"a\""}},
      {"\"\",\"\"", {"", ""}},
      {" a b , \"c \"\"d\"\" e\",,f, ", {"a", "b", "c \"d\" e", "", "f", ""}},
  };
  TStringList list;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The line added before each case must be gone afterwards, showing that SetCommaText replaces
    // the contents.
    list.Add("old");
    list.SetCommaText(c.text);
    EXPECT_EQ(LinesOf(list), c.lines);
  }
}

TEST(StringListCommaText, QuotesOnlyWhatNeedsItAndReadsBackTheSameLines) {
  struct Case {
    Lines lines;
    const char* text;
  };
  // A field is quoted only when it is a lone empty field or holds a comma, quote, blank or control
  // character such as a tab; quotes inside are doubled. Non-ASCII bytes need no quoting.
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},  // a lone empty field must be visible
      {{"a", "", "b c"}, "a,,\"b c\""},
      {{"a,b", "say \"hi\"", "tab\there"}, "\"a,b\",\"say \"\"hi\"\"\",\"tab\there\""},
      {{"", "a"}, ",a"},
      {{"a", ""}, "a,"},
      {{"\xC3\xA4"}, "\xC3\xA4"},
  };
  TStringList list;
  TStringList back;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Fill(list, c.lines);
    EXPECT_EQ(list.CommaText(), c.text);
    // Reading the text back must give the same lines, so writing and reading agree.
    back.SetCommaText(list.CommaText());
    EXPECT_EQ(LinesOf(back), c.lines);
  }
}

TEST(StringListDelimitedText, StrictDelimiterKeepsBlanksInFields) {
  TStringList list;
  list.SetDelimiter(';');
  list.SetStrictDelimiter(true);
  // With strict delimiting, blanks stay inside fields, and a quoted field may hold the delimiter.
  list.SetDelimitedText("a b;c ;\"d;e\"; f");
  EXPECT_EQ(LinesOf(list), (Lines{"a b", "c ", "d;e", " f"}));
  EXPECT_EQ(list.DelimitedText(), "a b;c ;\"d;e\"; f");

  list.SetStrictDelimiter(false);
  list.SetDelimitedText("a b;c ;\"d;e\"");
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b", "c", "d;e"}));
  EXPECT_EQ(list.DelimitedText(), "a;b;c;\"d;e\"");
  EXPECT_EQ(list.CommaText(), "a,b,c,d;e");  // CommaText ignores the list's own settings

  list.SetQuoteChar('\'');
  // With the quote character changed, a doubled single quote stands for one.
  list.SetDelimitedText("'it''s';x");
  EXPECT_EQ(LinesOf(list), (Lines{"it's", "x"}));
}

TEST(StringListSorted, AddPlacesLinesAndDuplicatesDecideAboutEqualOnes) {
  TStringList list;
  // A new list ignores duplicates and compares without case, so "B" counts as a copy of "b" and is
  // dropped.
  list.SetSorted(true);
  for (const char* s : {"b", "a", "B", "c"}) list.Add(s);
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b", "c"}));  // dupIgnore: "B" equals "b"
  EXPECT_EQ(list.Add("B"), 1);                       // the index of the line already there

  list.SetDuplicates(TDuplicates::dupError);
  // With dupError, the duplicate raises and the list keeps its three lines.
  EXPECT_EQ(StringListErrorOf([&] { list.Add("A"); }), "String list does not allow duplicates");
  EXPECT_EQ(list.Count(), 3);

  list.SetDuplicates(TDuplicates::dupAccept);
  list.Add("B");
  list.Add("b");
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b", "B", "b", "c"}));  // equal lines in the order added
  int index = -1;
  EXPECT_TRUE(list.Find("B", index));
  EXPECT_EQ(index, 1);  // the first of the equal lines
  EXPECT_FALSE(list.Find("bb", index));
  // On a miss, Find returns where the line would go: "bb" follows both b lines and precedes "c",
  // at index 4.
  EXPECT_EQ(index, 4);  // where it would go
  EXPECT_EQ(list.IndexOf("C"), 4);

  list.SetCaseSensitive(true);  // re-sorts by bytes
  // Byte order puts upper case before lower case, so "B" moves ahead of "a".
  EXPECT_EQ(LinesOf(list), (Lines{"B", "a", "b", "b", "c"}));
  // Case-sensitive matching no longer lets "C" find "c".
  EXPECT_EQ(list.IndexOf("C"), -1);
}

TEST(StringListSorted, OperationsThatWouldBreakTheOrderRaise) {
  TStringList list;
  Fill(list, {"b", "a", "c"});
  // Turning Sorted on sorts the lines already in the list.
  list.SetSorted(true);
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b", "c"}));
  const std::string sortedError = "Operation not allowed on sorted list";
  EXPECT_EQ(StringListErrorOf([&] { list.Insert(0, "z"); }), sortedError);
  EXPECT_EQ(StringListErrorOf([&] { list.SetStrings(0, "z"); }), sortedError);
  EXPECT_EQ(StringListErrorOf([&] { list.Exchange(0, 1); }), sortedError);
  EXPECT_EQ(StringListErrorOf([&] { list.Move(0, 2); }), sortedError);
  // CustomSort is refused too, since it would reorder a sorted list.
  EXPECT_EQ(StringListErrorOf([&] { list.CustomSort([](TStringList&, int, int) { return 0; }); }), sortedError);
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b", "c"}));

  list.SetSorted(false);  // the lines stay where they are
  list.Insert(0, "z");
  EXPECT_EQ(LinesOf(list), (Lines{"z", "a", "b", "c"}));
}

TEST(StringListSort, IsStableAndCustomSortSeesTheListAsItWas) {
  TStringList list;
  Fill(list, {"x", "B", "a", "b", "A"});
  // The sort ignores case and keeps equal lines in their old order: "a" came before "A", and "B"
  // before "b".
  list.Sort();
  EXPECT_EQ(LinesOf(list), (Lines{"a", "A", "B", "b", "x"}));

  Fill(list, {"ccc", "a", "bb", "dd", "e"});
  // The comparer gets indices into the list as it was before sorting. Lengths 3, 1, 2, 2, 1 sort
  // to a, e, bb, dd, ccc, with equal lengths in their old order.
  list.CustomSort([](TStringList& l, int i, int j) {
    return static_cast<int>(l.Strings(i).size()) - static_cast<int>(l.Strings(j).size());
  });
  EXPECT_EQ(LinesOf(list), (Lines{"a", "e", "bb", "dd", "ccc"}));
}

TEST(StringListIndexOf, IgnoresCaseUnlessCaseSensitive) {
  TStringList list;
  Fill(list, {"one", "\xC3\x84rger", "Two", "two"});
  // Of the two lines equal to "TWO" without case, the first, at index 2, is found.
  EXPECT_EQ(list.IndexOf("TWO"), 2);
  // Without case sensitivity, the match also folds letters outside ASCII.
  EXPECT_EQ(list.IndexOf("\xC3\xA4RGER"), 1);
  EXPECT_EQ(list.IndexOf("three"), -1);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("two"), 3);
  EXPECT_EQ(list.IndexOf("TWO"), -1);
}

TEST(StringListIndexErrors, NameTheBadIndex) {
  TStringList list;
  Fill(list, {"a", "b"});
  struct Case {
    const char* what;
    std::function<void()> action;
    int index;
  };
  // Each message names the offending index. For Exchange that is the bad one of the two, and for
  // Move a destination equal to Count is out of range, unlike Insert at Count.
  const Case cases[] = {
      {"Strings(-1)", [&] { list.Strings(-1); }, -1},
      {"Strings(Count)", [&] { list.Strings(2); }, 2},
      {"Objects", [&] { list.Objects(5); }, 5},
      {"SetStrings", [&] { list.SetStrings(2, "x"); }, 2},
      {"SetObjects", [&] { list.SetObjects(3, nullptr); }, 3},
      {"Delete", [&] { list.Delete(2); }, 2},
      {"Insert past the end", [&] { list.Insert(3, "x"); }, 3},
      {"Insert before the start", [&] { list.Insert(-1, "x"); }, -1},
      {"Exchange", [&] { list.Exchange(0, 9); }, 9},
      {"Move", [&] { list.Move(0, 2); }, 2},
      {"Names", [&] { list.Names(7); }, 7},
      {"ValueFromIndex", [&] { list.ValueFromIndex(2); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StringListErrorOf(c.action), "List index out of bounds (" + std::to_string(c.index) + ")");
  }
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b"}));
  list.Insert(2, "c");  // inserting at Count appends
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b", "c"}));
}

TEST(StringListNameValue, ReadsAndWritesNamedLines) {
  TStringList list;
  Fill(list, {"Key=1", "plain", "=empty name", "a=b=c"});
  EXPECT_EQ(list.Names(0), "Key");
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.ValueFromIndex(1), "");
  EXPECT_EQ(list.ValueFromIndex(3), "b=c");  // the first separator splits
  EXPECT_EQ(list.IndexOfName("KEY"), 0);
  // An empty name before the separator is still a name, unlike a line with no separator at all.
  EXPECT_EQ(list.IndexOfName(""), 2);
  EXPECT_EQ(list.IndexOfName("plain"), -1);  // a line without separator has no name
  EXPECT_EQ(list.Values("key"), "1");
  EXPECT_EQ(list.Values("missing"), "");

  list.SetValues("key", "2");  // keeps the line's place, takes the new spelling
  list.SetValues("new", "3");
  list.SetValues("a", "");  // an empty value deletes the line
  list.SetValues("gone", "");
  EXPECT_EQ(LinesOf(list), (Lines{"key=2", "plain", "=empty name", "new=3"}));

  list.SetValueFromIndex(1, "x");  // a line without name gets an empty one
  // An empty value deletes the line here too, and index -1 appends a new line with an empty name.
  list.SetValueFromIndex(0, "");
  list.SetValueFromIndex(-1, "appended");
  EXPECT_EQ(LinesOf(list), (Lines{"=x", "=empty name", "new=3", "=appended"}));

  list.SetNameValueSeparator(':');
  Fill(list, {"host:example", "port=80"});
  // Name matching ignores case; with the separator set to a colon, "port=80" has no name.
  EXPECT_EQ(list.Values("HOST"), "example");
  EXPECT_EQ(list.Values("port"), "");
}

TEST(StringListObjects, FollowTheirLinesAndOwnedOnesAreFreed) {
  int destroyed = 0;
  {
    // A list built with true owns its objects and frees them.
    TStringList list(true);
    list.AddObject("a", new Tracked(destroyed));
    list.AddObject("b", new Tracked(destroyed));
    list.AddObject("c", new Tracked(destroyed));
    list.Add("d");
    TObject* bObject = list.Objects(1);
    // Move(1, 3) gives a, c, d, b; Exchange(0, 1) then gives c, a, d, b. Each object moves with
    // its line.
    list.Move(1, 3);
    list.Exchange(0, 1);
    EXPECT_EQ(LinesOf(list), (Lines{"c", "a", "d", "b"}));
    EXPECT_EQ(list.Objects(3), bObject);
    EXPECT_EQ(list.IndexOfObject(bObject), 3);
    EXPECT_EQ(destroyed, 0);  // moving frees nothing

    // Deleting a line of an owning list frees that line's object.
    list.Delete(3);
    EXPECT_EQ(destroyed, 1);
    list.SetObjects(2, new Tracked(destroyed));  // d had no object
    list.SetObjects(1, new Tracked(destroyed));  // replaces a's object, which is freed
    EXPECT_EQ(destroyed, 2);
    // Clear frees the three remaining objects: c's, and the new ones on a and d.
    list.Clear();
    EXPECT_EQ(destroyed, 5);
    list.AddObject("e", new Tracked(destroyed));
  }
  EXPECT_EQ(destroyed, 6);  // the destructor frees the rest

  Tracked shared(destroyed);
  {
    TStringList list;  // does not own
    list.AddObject("x", &shared);
    list.Delete(0);
    list.AddObject("y", &shared);
  }
  // The list does not own its objects, so neither Delete nor its destructor freed the shared
  // object.
  EXPECT_EQ(destroyed, 6);
}

// A list keeps no objects until a line gets one; from then on every line's object moves with
// it, whatever happened to the lines before.
TEST(StringListObjects, AFirstObjectAmongPlainLinesStaysWithItsLine) {
  TObject first;
  TObject second;
  TStringList list;
  for (const char* line : {"delta", "alpha", "charlie"}) list.Add(line);
  list.InsertObject(1, "bravo", &first);
  // The plain line inserted at the front moves bravo and its object from index 1 to 2.
  list.Insert(0, "echo");
  EXPECT_EQ(list.Objects(2), &first);
  list.SetObjects(0, &second);
  list.Sort();
  EXPECT_EQ(LinesOf(list), (Lines{"alpha", "bravo", "charlie", "delta", "echo"}));
  const std::vector<const TObject*> sorted = {nullptr, &first, nullptr, nullptr, &second};
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Objects(i), sorted[i]) << i;
  list.Delete(1);
  EXPECT_EQ(list.IndexOfObject(&second), 3);
  // Negating the byte comparison sorts the lines in descending order.
  list.CustomSort([](TStringList& l, int a, int b) { return -l.Strings(a).compare(l.Strings(b)); });
  EXPECT_EQ(LinesOf(list), (Lines{"echo", "delta", "charlie", "alpha"}));
  EXPECT_EQ(list.Objects(0), &second);
  EXPECT_EQ(list.Objects(3), nullptr);
}

TEST(StringListChanges, AreReportedOncePerChangeOrUpdate) {
  TStringList list;
  std::vector<std::string> events;
  // OnChanging runs before a change and OnChange after it, both with the list as sender.
  list.SetOnChanging([&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    events.push_back("changing " + std::to_string(list.Count()));
  });
  list.SetOnChange([&](TObject*) { events.push_back("change " + std::to_string(list.Count())); });

  list.Add("a");
  EXPECT_EQ(events, (std::vector<std::string>{"changing 0", "change 1"}));

  events.clear();
  // Updates nest: only the outer EndUpdate reports, once, with the count going from 1 to 2 after b
  // is added, a deleted and c added.
  list.BeginUpdate();
  list.Add("b");
  list.BeginUpdate();
  list.Delete(0);
  list.EndUpdate();
  list.Add("c");
  list.EndUpdate();
  EXPECT_EQ(events, (std::vector<std::string>{"changing 1", "change 2"}));

  events.clear();
  // Replacing all the lines reports one change each time, not one per line: 2 to 3, then 3 to 2.
  list.SetText("x\ny\nz");
  list.SetCommaText("p,q");
  EXPECT_EQ(events, (std::vector<std::string>{"changing 2", "change 3", "changing 3", "change 2"}));

  events.clear();
  list.EndUpdate();  // unpaired: ignored
  list.Clear();
  list.Clear();  // nothing to clear, nothing reported
  EXPECT_EQ(events, (std::vector<std::string>{"changing 2", "change 0"}));
}

TEST(StringListAssign, CopiesLinesObjectsAndDelimiters) {
  int unused = 0;
  Tracked object(unused);
  TStringList source;
  source.AddObject("b", &object);
  source.Add("a");
  source.SetDelimiter(';');
  source.SetNameValueSeparator(':');

  TStringList target;
  target.Add("old");
  // Assign replaces the target's lines and also copies the objects, delimiter and name-value
  // separator.
  target.Assign(&source);
  EXPECT_EQ(LinesOf(target), (Lines{"b", "a"}));
  EXPECT_EQ(target.Objects(0), &object);
  EXPECT_EQ(target.Delimiter(), ';');
  EXPECT_EQ(target.NameValueSeparator(), ':');
  EXPECT_TRUE(target.Equals(source));

  target.Assign(&target);  // assigning a list to itself keeps it
  EXPECT_EQ(LinesOf(target), (Lines{"b", "a"}));

  TStringList sorted;
  sorted.SetSorted(true);
  sorted.Assign(&source);  // a sorted list sorts what it receives
  EXPECT_EQ(LinesOf(sorted), (Lines{"a", "b"}));
  EXPECT_FALSE(sorted.Equals(source));

  // Adding a list to itself appends the two lines it held when the call began.
  target.AddStrings(target);
  EXPECT_EQ(LinesOf(target), (Lines{"b", "a", "b", "a"}));

  try {
    // Assigning nil raises EConvertError, not EStringListError.
    target.Assign(nullptr);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a Nil to a TStringList.");
  }
}

TEST(StringListFiles, SaveAndLoadRoundTripAndFailuresNameTheFile) {
  testing::TempDir dir;
  const std::string path = dir.File("lines.txt");
  TStringList list;
  Fill(list, {"first", "", "\xC3\xA4 third"});
  // The file gets a LF after every line, the last included, and the UTF-8 bytes are written
  // unchanged.
  list.SaveToFile(path);
  EXPECT_EQ(testing::ReadBytes(path), "first\n\n\xC3\xA4 third\n");

  // Loading accepts CRLF and lone CR breaks, and a last line without a break.
  testing::WriteBytes(path, "one\r\ntwo\rthree");
  list.LoadFromFile(path);
  EXPECT_EQ(LinesOf(list), (Lines{"one", "two", "three"}));

  const std::string missing = dir.File("missing/lines.txt");
  try {
    list.LoadFromFile(missing);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
  }
  EXPECT_EQ(list.Count(), 3);  // a failed load keeps the lines
  try {
    list.SaveToFile(missing);
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
  }
}

}  // namespace
}  // namespace velmora::toolkit
