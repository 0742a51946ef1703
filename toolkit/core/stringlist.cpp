/*
 * Implements the shared TStrings operations on top of a few virtual primitives (Get, GetCount,
 * Put, PutObject, Insert, Delete, Clear), and TStringList, which stores them as a vector of lines
 * plus a parallel vector of objects that stays empty until some line gets one. The name=value,
 * delimited-text, file and stream helpers all reduce to those primitives, so they work on any
 * subclass. Each TStringList change brackets itself with Changing and Changed, which raise the
 * events only while no update is open. BeginUpdate/EndUpdate keep a nesting count and call
 * SetUpdateState only at the outermost level; UpdateScope pairs them even when an exception
 * escapes.
 */
#include "toolkit/core/stringlist.h"

#include <algorithm>
#include <numeric>

#include "toolkit/core/exceptions.h"
#include "toolkit/core/fileio.h"
#include "toolkit/core/streams.h"
#include "toolkit/core/text.h"

namespace velmora::toolkit {
namespace {

// Holds a list's change notifications back until the scope ends, also when it ends by an
// exception.
class UpdateScope {
 public:
  // The list must outlive the scope; only a reference is kept.
  explicit UpdateScope(TStrings& list) : list_(list) { list_.BeginUpdate(); }
  ~UpdateScope() { list_.EndUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

 private:
  TStrings& list_;
};

// Bytes 1 to 32 are blank. NUL is not, and neither is any byte of 128 or more, since the unsigned
// cast keeps UTF-8 bytes out.
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

}  // namespace

VELMORA_DEFINE_CLASS(TStrings, TPersistent, {}, {})
VELMORA_DEFINE_CLASS(TStringList, TStrings,
                     {Published<&TStringList::Duplicates, &TStringList::SetDuplicates>("Duplicates"),
                      Published<&TStringList::Sorted, &TStringList::SetSorted>("Sorted"),
                      Published<&TStringList::CaseSensitive, &TStringList::SetCaseSensitive>("CaseSensitive")},
                     {Factory<TStringList>()})

// ---- TStrings ---------------------------------------------------------------------------------

void TStrings::IndexError(int index) { throw EStringListError(ListIndexErrorText(index)); }

// Appending is an insert at Count, so subclasses that only implement Insert get Add for free.
int TStrings::Add(std::string_view s) {
  int index = GetCount();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(std::string_view s, TObject* object) {
  int index = Add(s);
  PutObject(index, object);
  return index;
}

// Adding a list to itself copies its lines first. Without the copy, the loop would re-read a
// growing GetCount and never reach the end.
void TStrings::AddStrings(const TStrings& source) {
  UpdateScope scope(*this);
  if (&source == this) {
    std::vector<std::pair<std::string, TObject*>> lines;
    for (int i = 0; i < source.GetCount(); ++i) lines.emplace_back(source.Get(i), source.GetObject(i));
    for (const auto& [text, object] : lines) AddObject(text, object);
    return;
  }
  for (int i = 0; i < source.GetCount(); ++i) AddObject(source.Get(i), source.GetObject(i));
}

void TStrings::InsertObject(int index, std::string_view s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

// Both lines and objects are read before any write, so the later Put calls cannot disturb the
// values being swapped; all writes happen inside one update.
void TStrings::Exchange(int index1, int index2) {
  std::string text1 = Get(index1);
  std::string text2 = Get(index2);
  TObject* object1 = GetObject(index1);
  TObject* object2 = GetObject(index2);
  UpdateScope scope(*this);
  PutObject(index1, nullptr);
  PutObject(index2, nullptr);
  Put(index1, text2);
  PutObject(index1, object2);
  Put(index2, text1);
  PutObject(index2, object1);
}

// The text and object are captured before Delete, then reinserted at newIndex, which is counted
// after the removal.
void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  std::string text = Get(curIndex);
  TObject* object = GetObject(curIndex);
  UpdateScope scope(*this);
  PutObject(curIndex, nullptr);  // so that Delete cannot free it
  Delete(curIndex);
  InsertObject(newIndex, text, object);
}

void TStrings::Assign(const TPersistent* source) {
  const auto* strings = dynamic_cast<const TStrings*>(source);
  if (strings == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  // Assigning a list to itself must stop here, or Clear would wipe the source before AddStrings
  // reads it.
  if (strings == this) return;
  UpdateScope scope(*this);
  Clear();
  // Only these text settings travel with the lines; sorting and case settings belong to
  // TStringList and are not copied.
  name_value_separator_ = strings->name_value_separator_;
  delimiter_ = strings->delimiter_;
  quote_char_ = strings->quote_char_;
  strict_delimiter_ = strings->strict_delimiter_;
  line_break_ = strings->line_break_;
  AddStrings(*strings);
}

bool TStrings::Equals(const TStrings& other) const {
  int count = GetCount();
  if (count != other.GetCount()) return false;
  for (int i = 0; i < count; ++i) {
    // An exact byte comparison, unlike IndexOf, which goes through CompareStrings.
    if (Get(i) != other.Get(i)) return false;
  }
  return true;
}

int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (CompareStrings(Get(i), s) == 0) return i;
  }
  return -1;
}

// Only the text before the first separator is compared, by CompareStrings. A line without a
// separator never matches, even one equal to name.
int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < GetCount(); ++i) {
    std::string line = Get(i);
    auto separator = line.find(name_value_separator_);
    if (separator != std::string::npos && CompareStrings(std::string_view(line).substr(0, separator), name) == 0) {
      return i;
    }
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (GetObject(i) == object) return i;
  }
  return -1;
}

std::string TStrings::Names(int index) const {
  std::string line = Get(index);
  auto separator = line.find(name_value_separator_);
  // "=x" has the empty name, and "x" with no separator also gives an empty name.
  return separator == std::string::npos ? std::string() : line.substr(0, separator);
}

std::string TStrings::Values(std::string_view name) const {
  int index = IndexOfName(name);
  // A missing name and an empty value both give an empty text.
  return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStrings::SetValues(std::string_view name, std::string_view value) {
  int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  // With the default separator, name "k" and value "v" give the line "k=v", replacing the first
  // line named k or appended when there is none.
  std::string line = std::string(name) + name_value_separator_ + std::string(value);
  if (index < 0) {
    Add(line);
  } else {
    Put(index, line);
  }
}

std::string TStrings::ValueFromIndex(int index) const {
  std::string line = Get(index);
  auto separator = line.find(name_value_separator_);
  return separator == std::string::npos ? std::string() : line.substr(separator + 1);
}

void TStrings::SetValueFromIndex(int index, std::string_view value) {
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  // A negative index adds an empty line, whose Names is empty, so the new line reads "=value".
  if (index < 0) index = Add("");
  Put(index, Names(index) + name_value_separator_ + std::string(value));
}

// Every line gets line_break_ after it: lines "a" and "b" give "a\nb\n", and an empty list gives
// an empty text.
std::string TStrings::GetText() const {
  std::string text;
  for (int i = 0; i < GetCount(); ++i) {
    text += Get(i);
    text += line_break_;
  }
  return text;
}

void TStrings::SetText(std::string_view text) {
  UpdateScope scope(*this);
  Clear();
  std::size_t start = 0;
  // Trace "a\r\nb\n": "a" ends at the CR, which with its LF is skipped as one break; "b" ends at
  // the LF; start then equals the size, so no trailing empty line is added. "a\n\nb" gives "a", ""
  // and "b".
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      Add(text.substr(start));
      break;
    }
    Add(text.substr(start, end - start));
    // A lone CR, a lone LF and a CR LF each count as one break.
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
}

std::string TStrings::CommaText() const { return DelimitedTextWith(',', '"', false); }

void TStrings::SetCommaText(std::string_view text) { SetDelimitedTextWith(text, ',', '"', false); }

std::string TStrings::DelimitedText() const { return DelimitedTextWith(delimiter_, quote_char_, strict_delimiter_); }

void TStrings::SetDelimitedText(std::string_view text) {
  SetDelimitedTextWith(text, delimiter_, quote_char_, strict_delimiter_);
}

// Example with ',' and '"', not strict: lines `a b` and `x"y` give `"a b","x""y"`. An empty list
// gives an empty text, and two empty lines give ",".
std::string TStrings::DelimitedTextWith(char delimiter, char quote, bool strict) const {
  int count = GetCount();
  // A lone empty field must be quoted, or it would read back as no field at all.
  if (count == 1 && Get(0).empty()) return std::string(2, quote);
  std::string result;
  for (int i = 0; i < count; ++i) {
    if (i > 0) result += delimiter;
    std::string field = Get(i);
    bool needsQuotes = std::any_of(field.begin(), field.end(), [&](char c) {
      // In non-strict mode any byte up to space, NUL included, forces quotes, since unquoted
      // blanks would split the field on reading.
      return c == quote || c == delimiter || (!strict && static_cast<unsigned char>(c) <= ' ');
    });
    if (!needsQuotes) {
      result += field;
      continue;
    }
    result += quote;
    for (char c : field) {
      if (c == quote) result += quote;
      result += c;
    }
    result += quote;
  }
  return result;
}

// Example, not strict: `a, "b c",` reads as "a", "b c" and "". Text after a closing quote and
// before the next delimiter starts a new field instead of joining the quoted one.
void TStrings::SetDelimitedTextWith(std::string_view text, char delimiter, char quote, bool strict) {
  UpdateScope scope(*this);
  Clear();
  std::size_t pos = 0;
  auto skipBlanks = [&] {
    if (!strict) {
      while (pos < text.size() && IsBlank(text[pos])) ++pos;
    }
  };
  skipBlanks();
  while (pos < text.size()) {
    std::string field;
    if (text[pos] == quote) {
      // A quoted field: a doubled quote stands for one; a missing closing quote ends the
      // field at the end of the text.
      ++pos;
      while (pos < text.size()) {
        if (text[pos] == quote) {
          if (pos + 1 < text.size() && text[pos + 1] == quote) {
            field += quote;
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        field += text[pos++];
      }
    } else {
      std::size_t start = pos;
      while (pos < text.size() && text[pos] != delimiter && (strict || !IsBlank(text[pos]))) ++pos;
      field.assign(text.substr(start, pos - start));
    }
    Add(field);
    skipBlanks();
    // Blanks are skipped on both sides of one delimiter. Two delimiters in a row leave an empty
    // unquoted field between them: "," reads as two empty fields.
    if (pos < text.size() && text[pos] == delimiter) {
      ++pos;
      skipBlanks();
      if (pos == text.size()) Add("");  // a delimiter at the end opens one last, empty field
    }
  }
}

void TStrings::LoadFromFile(const std::string& fileName) {
  std::string contents;
  FileResult result = ReadWholeFile(fileName, contents);
  // The file is read whole before the list is touched, so a failed open leaves the lines as they
  // were.
  if (!result.Ok()) throw EFOpenError("Unable to open file \"" + fileName + "\": " + result.reason);
  SetText(contents);
}

void TStrings::SaveToFile(const std::string& fileName) const {
  FileResult result = WriteWholeFile(fileName, GetText());
  if (!result.Ok()) throw EFCreateError("Unable to create file \"" + fileName + "\": " + result.reason);
}

void TStrings::LoadFromStream(TStream& stream) { SetText(stream.ReadRest()); }

void TStrings::SaveToStream(TStream& stream) const {
  const std::string text = GetText();
  // WriteBuffer raises EWriteError unless every byte goes out; the text is built once so its size
  // and data agree.
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TStrings::BeginUpdate() {
  // SetUpdateState(true) runs while the count is still 0, so TStringList's Changing still fires
  // once; later nested calls only count.
  if (update_count_ == 0) SetUpdateState(true);
  ++update_count_;
}

void TStrings::EndUpdate() {
  if (update_count_ == 0) return;  // an unpaired EndUpdate changes nothing
  --update_count_;
  // The count drops to 0 before SetUpdateState(false), so the closing Changed is not suppressed.
  if (update_count_ == 0) SetUpdateState(false);
}

TObject* TStrings::GetObject(int /*index*/) const { return nullptr; }

// The generic replacement is delete plus insert at the same index, carrying the object over; the
// object slot is cleared first.
void TStrings::Put(int index, std::string_view s) {
  TObject* object = GetObject(index);
  UpdateScope scope(*this);
  PutObject(index, nullptr);
  Delete(index);
  InsertObject(index, s, object);
}

void TStrings::PutObject(int /*index*/, TObject* /*object*/) {}

void TStrings::SetUpdateState(bool /*updating*/) {}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const { return AnsiCompareText(a, b); }

// ---- TStringList ------------------------------------------------------------------------------

TStringList::~TStringList() {
  if (owns_objects_) {
    for (TObject* object : objects_) delete object;
  }
}

// Unsorted lists append at Count; sorted ones go through Find to place the line.
int TStringList::Add(std::string_view s) { return AddObject(s, nullptr); }

int TStringList::AddObject(std::string_view s, TObject* object) {
  int index = GetCount();
  if (sorted_) {
    // Duplicates are checked only on a sorted list; an unsorted list accepts any line.
    if (Find(s, index)) {
      switch (duplicates_) {
        case TDuplicates::dupIgnore:
          return index;
        case TDuplicates::dupError:
          throw EStringListError(std::string(kDuplicateStringText));
        case TDuplicates::dupAccept:
          // After its equals, so that equal lines keep the order they were added in.
          while (index < GetCount() && CompareStrings(texts_[index], s) == 0) ++index;
          break;
      }
    }
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Insert(int index, std::string_view s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, std::string_view s, TObject* object) {
  CheckUnsorted();
  // Index Count is allowed here and appends; CheckIndex would reject it.
  if (index < 0 || index > GetCount()) IndexError(index);
  InsertItem(index, s, object);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  // The object is taken before the erase; it is freed only after the line is gone, so the list no
  // longer lists it.
  TObject* object = ObjectAt(index);
  texts_.erase(texts_.begin() + index);
  // objects_ is either empty or the same length as texts_, so one test keeps the two in step.
  if (!objects_.empty()) objects_.erase(objects_.begin() + index);
  if (owns_objects_) delete object;
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list raises no events.
  if (texts_.empty()) return;
  Changing();
  std::vector<std::string> oldTexts;
  std::vector<TObject*> oldObjects;
  // Swapping into locals empties the list before any owned object is freed, so code run by those
  // destructors sees an empty list.
  oldTexts.swap(texts_);
  oldObjects.swap(objects_);
  if (owns_objects_) {
    for (TObject* object : oldObjects) delete object;
  }
  Changed();
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  CheckUnsorted();
  Changing();
  std::swap(texts_[index1], texts_[index2]);
  if (!objects_.empty()) std::swap(objects_[index1], objects_[index2]);
  Changed();
}

void TStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  CheckUnsorted();
  Changing();
  // Example on a, b, c, d: moving 1 to 3 rotates b to the back, giving a, c, d, b; moving 3 to 1
  // gives a, d, b, c.
  const auto move = [curIndex, newIndex](auto& items) {
    auto from = items.begin() + curIndex;
    auto to = items.begin() + newIndex;
    if (curIndex < newIndex) {
      std::rotate(from, from + 1, to + 1);
    } else {
      std::rotate(to, from, from + 1);
    }
  };
  move(texts_);
  if (!objects_.empty()) move(objects_);
  Changed();
}

int TStringList::IndexOf(std::string_view s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

bool TStringList::Find(std::string_view s, int& index) const {
  if (!sorted_) {
    index = TStrings::IndexOf(s);
    if (index >= 0) return true;
    index = GetCount();
    return false;
  }
  // The binary search relies on texts_ being ordered by the same CompareStrings; lower_bound
  // yields the first of several equal lines.
  auto first = std::lower_bound(texts_.begin(), texts_.end(), s, [this](const std::string& text, std::string_view wanted) {
    return CompareStrings(text, wanted) < 0;
  });
  index = static_cast<int>(first - texts_.begin());
  return first != texts_.end() && CompareStrings(*first, s) == 0;
}

void TStringList::Sort() {
  if (texts_.size() < 2) return;
  Changing();
  const auto less = [this](const std::string& a, const std::string& b) { return CompareStrings(a, b) < 0; };
  // With objects, an index permutation is sorted so that each object follows its line through
  // Reorder.
  if (objects_.empty()) {
    std::stable_sort(texts_.begin(), texts_.end(), less);
  } else {
    std::vector<int> order(texts_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(texts_[a], texts_[b]); });
    Reorder(order);
  }
  Changed();
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  CheckUnsorted();
  if (texts_.size() < 2) return;
  Changing();
  // Sort positions rather than items, so that compare sees the list as it was throughout.
  std::vector<int> order(texts_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  Reorder(order);
  Changed();
}

void TStringList::Reorder(const std::vector<int>& order) {
  std::vector<std::string> texts;
  std::vector<TObject*> objects;
  texts.reserve(texts_.size());
  objects.reserve(objects_.size());
  // Each line is moved out of texts_, which is replaced right after, so the emptied strings are
  // never read.
  for (int position : order) {
    texts.push_back(std::move(texts_[position]));
    if (!objects_.empty()) objects.push_back(objects_[position]);
  }
  texts_ = std::move(texts);
  objects_ = std::move(objects);
}

const std::string& TStringList::StringRef(int index) const {
  CheckIndex(index);
  return texts_[index];
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // The lines are sorted before sorted_ is set; clearing the flag leaves the current order as it
  // is.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == case_sensitive_) return;
  case_sensitive_ = caseSensitive;
  // The order depends on the comparison, so a sorted list is re-sorted under the new case rule.
  if (sorted_) Sort();
}

std::string TStringList::Get(int index) const { return StringRef(index); }

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return ObjectAt(index);
}

void TStringList::Put(int index, std::string_view s) {
  CheckUnsorted();
  CheckIndex(index);
  Changing();
  texts_[index] = s;
  Changed();
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  Changing();
  if (objects_.empty()) {
    if (object == nullptr) {
      Changed();
      return;
    }
    // The object vector is created only when a non-null object arrives; writing null into a list
    // without objects allocates nothing.
    objects_.resize(texts_.size());
  }
  TObject* old = objects_[index];
  objects_[index] = object;
  // Reassigning the same object does not free it.
  if (owns_objects_ && old != object) delete old;
  Changed();
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) {
    Changing();
  } else {
    Changed();
  }
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return case_sensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

void TStringList::Changing() {
  // Handlers run only when no update is open, and only if one is set.
  if (UpdateCount() == 0 && on_changing_) on_changing_(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && on_change_) on_change_(this);
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= GetCount()) IndexError(index);
}

void TStringList::CheckUnsorted() const {
  if (sorted_) throw EStringListError(std::string(kSortedListErrorText));
}

void TStringList::InsertItem(int index, std::string_view s, TObject* object) {
  Changing();
  texts_.insert(texts_.begin() + index, std::string(s));
  // The common case: no objects anywhere and none given, so objects_ stays empty.
  if (objects_.empty() && object == nullptr) {
    Changed();
    return;
  }
  try {
    if (objects_.empty()) {
      objects_.resize(texts_.size());
      objects_[index] = object;
    } else {
      objects_.insert(objects_.begin() + index, object);
    }
  } catch (...) {
    // objects_ is as it was; the line goes again, so the two stay in step.
    texts_.erase(texts_.begin() + index);
    // Changed is not raised for the failed insert; the exception passes to the caller.
    throw;
  }
  Changed();
}

}  // namespace velmora::toolkit
