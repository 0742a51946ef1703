/*
 * Keeps a whole INI file in memory: LoadFile splits the text into lines and files each under the
 * header above it in a TSectionList, whose objects own one TStringList of raw lines per section.
 * Reads and writes find a section through FindSection, which resumes at current_section_, then
 * scan its lines with KeyMatches; every write that changes a line sets modified_. UpdateFile
 * renders the sections through EmitWrittenForm and writes only while modified_ is set, so
 * SetFileName and the destructor flush before the store is cleared or destroyed.
 */
#include "inistore/bigini.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <numeric>
#include <unordered_set>
#include <vector>

#include "toolkit/core/fileio.h"
#include "toolkit/core/text.h"

namespace velmora::inistore {

using toolkit::AnsiCompareText;
using toolkit::AnsiSameText;
using toolkit::CutToShortString;
using toolkit::IntToStr;

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCountKey = "Count";
// A line of this character alone is an end-of-file mark of old editors: it counts as empty.
constexpr std::string_view kCtrlZ = "\x1A";

// At least two characters, so a lone "[" stays an ordinary line while "[]" heads a section with an
// empty name.
bool IsHeader(std::string_view line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

// The key of a line: the text before its first "=". False for a line without "=".
bool KeyOf(std::string_view line, std::string_view& key) {
  auto equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  key = line.substr(0, equals);
  return true;
}

// Whether the line's key equals key ignoring case. Walks both at once and settles plain
// ASCII at the first difference; texts with other characters take the full comparison.
bool KeyMatches(std::string_view line, std::string_view key) {
  // Each pass either returns or compares one more character of both texts, so the loop ends only
  // through a return or the break.
  for (std::size_t i = 0;; ++i) {
    if (i == line.size()) return false;  // no "=": not a key line, or a shorter key
    char c = line[i];
    if (i == key.size()) return c == '=';  // a longer line key differs: nothing folds to nothing
    if (c == '=') return false;
    auto a = static_cast<unsigned char>(c);
    auto b = static_cast<unsigned char>(key[i]);
    // A byte of 0x80 or more belongs to a multi-byte UTF-8 character, which this loop cannot fold,
    // so the whole key goes to AnsiSameText.
    if (a >= 0x80 || b >= 0x80) break;
    // For "Name=1" and key "NAME", 'a' and 'A' agree once bit 0x20 is set and lie in a..z; '@' and
    // '`' also agree under that bit but fail the letter range, so only letters fold.
    if (a != b) {
      auto lower = static_cast<unsigned char>(a | 0x20);
      if (lower != (b | 0x20) || lower < 'a' || lower > 'z') return false;
    }
  }
  std::string_view lineKey;
  // KeyOf is false for a line without "=", so comment lines never match here either.
  return KeyOf(line, lineKey) && AnsiSameText(lineKey, key);
}

std::string BuildLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  line += value;
  // Key and value are cut separately, but with "=" they may exceed the limit, so the finished line
  // is cut again; CheckStorable detects a cut that removed the "=".
  return std::string(CutToShortString(line));
}

// The number a key stands for when it is written exactly as IntToStr writes a positive
// number, else 0.
std::uint64_t CanonicalNumber(std::string_view key) {
  // Example: "12" gives 12, while "012", "1a" and "" give 0, which WriteList takes as not a
  // numbered key; ten digits still fit in 64 bits.
  if (key.empty() || key.size() > 10 || key[0] == '0') return 0;
  std::uint64_t number = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return number;
}

std::vector<std::string> LinesOf(const TStringList& lines) {
  std::vector<std::string> copy;
  copy.reserve(static_cast<std::size_t>(lines.Count()));
  for (int i = 0; i < lines.Count(); ++i) copy.push_back(lines.StringRef(i));
  return copy;
}

}  // namespace

// ---- TSectionList -----------------------------------------------------------------------------

int TSectionList::IndexOf(std::string_view name) const {
  int count = Count();
  // Deletions can leave the remembered position past the end; restarting at 0 keeps the walk in
  // range. With no sections the loop does not run and -1 is returned.
  if (last_found_ >= count) last_found_ = 0;
  for (int step = 0; step < count; ++step) {
    // Example: with 5 sections and last_found_ 3, the order tried is 3, 4, 0, 1, 2.
    int index = (last_found_ + step) % count;
    if (CompareStrings(StringRef(index), name) == 0) {
      last_found_ = index;
      return index;
    }
  }
  return -1;
}

void TSectionList::Delete(int index) {
  TStringList::Delete(index);
  // Indices after the deleted one shift down, so the position is reset rather than left on a
  // different section.
  last_found_ = 0;
}

// Every object was stored by AddObject as a TStringList, so the cast holds; the list stays owned
// by the section list.
TStringList& TSectionList::Lines(int index) const { return *static_cast<TStringList*>(Objects(index)); }

// ---- TBigIniFile ------------------------------------------------------------------------------

TBigIniFile::TBigIniFile(std::string_view fileName) { SetFileName(fileName); }

TBigIniFile::~TBigIniFile() {
  try {
    UpdateFile();
  } catch (...) {
    // Nothing is lost: the old file is intact. Callers that must know call UpdateFile.
  }
}

void TBigIniFile::SetFileName(std::string_view fileName) {
  // Flushing first matters: clearing before writing would lose unsaved changes to the old file. If
  // this write throws, the store keeps its old file and contents.
  UpdateFile();
  sections_.Clear();
  current_section_ = 0;
  file_name_ = fileName;
  if (!file_name_.empty()) {
    try {
      LoadFile(file_name_);
    } catch (...) {
      // A partly read file is discarded and the name forgotten, so a later flush cannot overwrite
      // the file with the part read.
      sections_.Clear();
      file_name_.clear();
      modified_ = false;
      throw;
    }
  }
  // Also clears the mark LoadFile sets after dropping duplicate sections, so a freshly opened
  // store reports no changes.
  modified_ = false;
}

void TBigIniFile::LoadFile(std::string_view fileName) {
  current_section_ = 0;
  std::string name(fileName);
  std::string contents;
  toolkit::FileResult result = toolkit::ReadWholeFile(name, contents);
  if (!result.Ok()) {
    // A missing file adds nothing; every other failure carries the system error code in the
    // exception.
    if (result.error == ENOENT) return;
    throw toolkit::EInOutError("Cannot read file \"" + name + "\": " + result.reason, result.error);
  }

  std::string_view text(contents);
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  TStringList* open = nullptr;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = CutToShortString(text.substr(start, end - start));
    // A CR directly followed by LF is one break, a lone CR or LF one each: "a\r\n\r\nb" gives "a",
    // a skipped empty line, and "b". At the end start passes the size and the loop stops.
    start = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);

    if (line.empty() || line == kCtrlZ) continue;
    if (IsHeader(line)) {
      auto lines = std::make_unique<TStringList>();
      open = lines.get();
      // release hands the new list to the section list; open keeps pointing at it for the lines
      // that follow.
      sections_.AddObject(line.substr(1, line.size() - 2), lines.release());
    } else if (open != nullptr) {
      open->Add(line);
    }
  }
  // LoadFile appends, so a section in the file can also duplicate one already in the store; the
  // earlier one wins either way.
  if (DropDuplicateSections()) modified_ = true;
}

bool TBigIniFile::DropDuplicateSections() {
  int count = sections_.Count();
  if (count < 2) return false;
  // Sorted by name with positions kept in file order among equals, the first of each run
  // of equal names is the first in the file: it stays, the rest go.
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return AnsiCompareText(sections_.StringRef(a), sections_.StringRef(b)) < 0;
  });
  std::vector<bool> drop(static_cast<std::size_t>(count), false);
  bool dropped = false;
  // Example: sections "A", "b", "a", "B" at 0..3 sort to 0, 2, 1, 3; 2 matches kept 0 and 3
  // matches kept 1, so "a" and "B" go.
  int kept = order[0];
  for (std::size_t k = 1; k < order.size(); ++k) {
    int index = order[k];
    if (AnsiSameText(sections_.StringRef(index), sections_.StringRef(kept))) {
      drop[static_cast<std::size_t>(index)] = true;
      dropped = true;
    } else {
      kept = index;
    }
  }
  // Deleting from the highest index down keeps the lower indices still to delete valid.
  for (int index = count - 1; index >= 0; --index) {
    if (drop[static_cast<std::size_t>(index)]) sections_.Delete(index);
  }
  return dropped;
}

int TBigIniFile::FindSection(std::string_view name) const {
  int count = sections_.Count();
  // Same circular search as TSectionList::IndexOf but with its own position and AnsiSameText;
  // const, yet it moves the mutable current_section_.
  if (current_section_ >= count) current_section_ = 0;
  for (int step = 0; step < count; ++step) {
    int index = (current_section_ + step) % count;
    if (AnsiSameText(sections_.StringRef(index), name)) {
      current_section_ = index;
      return index;
    }
  }
  return -1;
}

int TBigIniFile::FindOrAddSection(std::string_view name) {
  int index = FindSection(name);
  if (index < 0) {
    index = sections_.AddObject(name, new TStringList);
    // A new section goes to the end and becomes current, so the next lookup of it succeeds at the
    // first comparison.
    current_section_ = index;
  }
  return index;
}

int TBigIniFile::FindKey(const TStringList& lines, std::string_view key) {
  for (int i = 0; i < lines.Count(); ++i) {
    // Returns the first matching line; later lines with the same key are never read or changed.
    if (KeyMatches(lines.StringRef(i), key)) return i;
  }
  return -1;
}

void TBigIniFile::CheckStorable(std::string_view section, std::string_view key, std::string_view line) const {
  const char* reason = nullptr;
  if (section.find_first_of("\r\n") != std::string_view::npos) {
    reason = "a section name cannot hold a line break";
  } else if (section.size() + 2 > toolkit::kShortStringLength) {
    reason = "the section name is too long for its header line (253 characters at most)";
  } else if (line.find_first_of("\r\n") != std::string_view::npos) {
    reason = "a key or value cannot hold a line break";
  } else if (key.find('=') != std::string_view::npos) {
    reason = "a key cannot hold \"=\"";
  } else if (line.size() <= key.size()) {
    reason = "the key is too long for its line (254 characters at most)";
  } else if (IsHeader(line)) {
    reason = "the line would read back as a section header";
  }
  if (reason == nullptr) return;
  std::string where = file_name_.empty() ? std::string() : " of \"" + file_name_ + "\"";
  throw EIniFileException("Cannot store key \"" + std::string(key) + "\" in section \"" + std::string(section) +
                          "\"" + where + ": " + reason);
}

std::string TBigIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  int index = FindSection(CutToShortString(section));
  if (index >= 0) {
    const TStringList& lines = sections_.Lines(index);
    int line = FindKey(lines, CutToShortString(key));
    if (line >= 0) {
      const std::string& text = lines.StringRef(line);
      // FindKey matched only a line holding "=", so find never returns npos here; the value is
      // everything after the first "=", untrimmed.
      return text.substr(text.find('=') + 1);
    }
  }
  return std::string(CutToShortString(defaultValue));
}

void TBigIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  section = CutToShortString(section);
  key = CutToShortString(key);
  value = CutToShortString(value);
  // An empty key never becomes a line: with empty section and value the call flushes, otherwise it
  // erases the named section even when the value is not empty.
  if (key.empty()) {
    if (section.empty() && value.empty()) {
      UpdateFile();
    } else {
      EraseSection(section);
    }
    return;
  }
  std::string line = BuildLine(key, value);
  // Checked before FindOrAddSection, so a refused write adds no section.
  CheckStorable(section, key, line);
  TStringList& lines = sections_.Lines(FindOrAddSection(section));
  int index = FindKey(lines, key);
  if (index < 0) {
    lines.Add(line);
    modified_ = true;
  } else if (lines.StringRef(index) != line) {
    lines.SetStrings(index, line);
    modified_ = true;
  }
}

std::int32_t TBigIniFile::ReadInteger(std::string_view section, std::string_view key,
                                      std::int32_t defaultValue) const {
  std::string text = ReadString(section, key, "");
  // Example: "0x1F" becomes "$1F"; only a leading "0x" or "0X" is replaced, so "-0x1F" stays as it
  // is.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.replace(0, 2, "$");
  return toolkit::StrToIntDef(text, defaultValue);
}

void TBigIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, IntToStr(value));
}

bool TBigIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // The default travels as 1 or 0; any stored nonzero number, such as "2", reads as true.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TBigIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TBigIniFile::ReadSection(std::string_view section, TStrings& strings) const {
  // Uses the section list's own search and position, leaving current_section_ where it was.
  int index = sections_.IndexOf(CutToShortString(section));
  if (index < 0) return;
  const TStringList& lines = sections_.Lines(index);
  for (int i = 0; i < lines.Count(); ++i) {
    std::string_view key;
    strings.Add(KeyOf(lines.StringRef(i), key) ? key : std::string_view());
  }
}

void TBigIniFile::ReadSections(TStrings& strings) const {
  strings.BeginUpdate();
  // EndUpdate runs on both paths so the list's updates stay balanced even when adding throws.
  try {
    strings.Clear();
    for (int i = 0; i < sections_.Count(); ++i) strings.Add(sections_.StringRef(i));
  } catch (...) {
    strings.EndUpdate();
    throw;
  }
  strings.EndUpdate();
}

void TBigIniFile::ReadSectionValues(std::string_view section, TStrings& strings) const {
  int index = sections_.IndexOf(CutToShortString(section));
  if (index < 0) return;
  const TStringList& lines = sections_.Lines(index);
  for (int i = 0; i < lines.Count(); ++i) strings.Add(lines.StringRef(i));
}

void TBigIniFile::EraseSection(std::string_view section) {
  int index = sections_.IndexOf(CutToShortString(section));
  if (index < 0) return;
  sections_.Delete(index);
  modified_ = true;
  if (current_section_ >= sections_.Count()) current_section_ = 0;
}

void TBigIniFile::DeleteKey(std::string_view section, std::string_view key) {
  // A missing section is created here without lines; EmitWrittenForm skips such sections, so it is
  // never written.
  TStringList& lines = sections_.Lines(FindOrAddSection(CutToShortString(section)));
  int index = FindKey(lines, CutToShortString(key));
  if (index < 0) return;
  lines.Delete(index);
  modified_ = true;
}

void TBigIniFile::EmitWrittenForm(const std::function<void(std::string_view)>& emit) const {
  std::string header;
  for (int i = 0; i < sections_.Count(); ++i) {
    const TStringList& lines = sections_.Lines(i);
    if (lines.Count() == 0) continue;
    header = '[';
    header += sections_.StringRef(i);
    header += ']';
    emit(header);
    for (int j = 0; j < lines.Count(); ++j) emit(lines.StringRef(j));
    emit("");
  }
}

void TBigIniFile::GetStrings(TStrings& strings) const {
  EmitWrittenForm([&](std::string_view line) { strings.Add(line); });
}

void TBigIniFile::UpdateFile() {
  if (!modified_) return;
  // A store without a file name has nowhere to write; its mark is cleared all the same.
  if (!file_name_.empty()) {
    std::string text;
    EmitWrittenForm([&](std::string_view line) {
      text += line;
      text += kLineEnd;
    });
    toolkit::FileResult result = toolkit::WriteWholeFile(file_name_, text);
    if (!result.Ok()) {
      throw toolkit::EInOutError("Cannot write file \"" + file_name_ + "\": " + result.reason, result.error);
    }
  }
  modified_ = false;
}

TColor TBigIniFile::ReadColor(std::string_view section, std::string_view key, TColor defaultValue) const {
  // The default goes in as text, so a missing key passes through the same StringToColor as a
  // stored one.
  return toolkit::StringToColor(ReadString(section, key, toolkit::ColorToString(defaultValue)));
}

void TBigIniFile::WriteColor(std::string_view section, std::string_view key, TColor value) {
  WriteString(section, key, toolkit::ColorToString(value));
}

void TBigIniFile::ReadList(std::string_view section, TStrings& list, std::string_view defaultValue) const {
  // A Count of zero or below adds nothing.
  std::int32_t count = ReadInteger(section, kCountKey, 0);
  for (std::int32_t i = 1; i <= count; ++i) list.Add(ReadString(section, IntToStr(i), defaultValue));
}

void TBigIniFile::WriteList(std::string_view section, const TStrings& list) {
  section = CutToShortString(section);
  // Check every line first, so that a list that cannot be stored changes nothing.
  int count = list.Count();
  CheckStorable(section, kCountKey, BuildLine(kCountKey, IntToStr(count)));
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string key = IntToStr(i + 1);
    // Each item is copied uncut before anything changes; WriteString cuts it when storing below.
    items.push_back(list.Strings(i));
    CheckStorable(section, key, BuildLine(key, CutToShortString(items.back())));
  }

  int index = FindOrAddSection(section);
  std::vector<std::string> before = LinesOf(sections_.Lines(index));
  // Read before WriteInteger replaces it: it tells how many numbered keys the old list used.
  std::int32_t oldCount = ReadInteger(section, kCountKey, 0);
  WriteInteger(section, kCountKey, count);
  // Taken after Count was written, so a changed Count has already set modified_, which then
  // stands.
  bool wasModified = modified_;

  // Delete the keys "1" to the old count: the first line of each such key. Going through
  // the lines once gives the same result as one DeleteKey per number, also when a damaged
  // file holds a huge count.
  TStringList& lines = sections_.Lines(FindOrAddSection(section));
  std::unordered_set<std::uint64_t> deleted;
  for (int i = 0; i < lines.Count();) {
    std::string_view key;
    std::uint64_t number = KeyOf(lines.StringRef(i), key) ? CanonicalNumber(key) : 0;
    // max keeps a negative old Count from deleting anything; insert succeeds only for the first
    // line of each number. Example: old Count 2 with "1=a", "2=b", "1=c" removes the first two and
    // keeps "1=c".
    if (number >= 1 && number <= static_cast<std::uint64_t>(std::max(oldCount, 0)) && deleted.insert(number).second) {
      lines.Delete(i);
      modified_ = true;
    } else {
      ++i;
    }
  }
  // With the old items gone, each WriteString appends its key at the end of the section, in order.
  for (int i = 0; i < count; ++i) WriteString(section, IntToStr(i + 1), items[static_cast<std::size_t>(i)]);

  // Deleting and re-adding set modified_ even when the section ends as before; comparing with the
  // snapshot leaves the store unmodified when the same list was stored again.
  if (!wasModified) modified_ = LinesOf(sections_.Lines(FindSection(section))) != before;
}

}  // namespace velmora::inistore
