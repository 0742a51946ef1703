// TStrings and TStringList: ordered lines of 8-bit text (UTF-8 bytes), each with an optional
// object.
//
// Member names are those that scripts use: a later reflection layer binds them by name. A
// property P is read by P() and written by SetP(value).
//
// Line breaks: Text and SaveToFile end every line, the last one too, with LineBreak, which
// is LF ("\n") unless changed. Setting Text and LoadFromFile split at CR, LF or CR LF.
//
// Errors raise EStringListError with the toolkit's usual texts: "List index out of bounds
// (%d)", "String list does not allow duplicates", "Operation not allowed on sorted list".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/object.h"

namespace velmora::toolkit {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// An event handler: the sender is the object that raised it. Script procedures assigned to
// event properties are bound here.
using TNotifyEvent = std::function<void(TObject* sender)>;

class TStream;

class TStrings : public TPersistent {
  VELMORA_CLASS(TStrings)

 public:
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  // ---- Lines and objects
  int Count() const { return GetCount(); }
  std::string Strings(int index) const { return Get(index); }
  void SetStrings(int index, std::string_view s) { Put(index, s); }
  TObject* Objects(int index) const { return GetObject(index); }
  void SetObjects(int index, TObject* object) { PutObject(index, object); }

  virtual int Add(std::string_view s);
  virtual int AddObject(std::string_view s, TObject* object);
  void Append(std::string_view s) { Add(s); }
  // Appends source's lines and objects. Objects are shared, not copied.
  virtual void AddStrings(const TStrings& source);
  virtual void Insert(int index, std::string_view s) = 0;
  virtual void InsertObject(int index, std::string_view s, TObject* object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);
  // Copies the lines, the objects (shared) and the delimiter settings of a TStrings.
  void Assign(const TPersistent* source) override;
  // Same lines in the same order, compared exactly; objects do not count.
  bool Equals(const TStrings& other) const;

  // ---- Searching
  // The first line equal to s by CompareStrings (ignoring case unless a subclass says
  // otherwise), or -1.
  virtual int IndexOf(std::string_view s) const;
  virtual int IndexOfName(std::string_view name) const;
  virtual int IndexOfObject(const TObject* object) const;

  // ---- Name=value lines
  // The part before the first NameValueSeparator; empty for a line without one.
  std::string Names(int index) const;
  // The value of the first line whose name equals name, or an empty text.
  std::string Values(std::string_view name) const;
  // Sets the named line to name=value (adding it at the end when missing); an empty value
  // deletes the line.
  void SetValues(std::string_view name, std::string_view value);
  // The part after the first NameValueSeparator; empty for a line without one.
  std::string ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, std::string_view value);
  char NameValueSeparator() const { return name_value_separator_; }
  void SetNameValueSeparator(char separator) { name_value_separator_ = separator; }

  // ---- Text forms
  std::string Text() const { return GetText(); }
  virtual std::string GetText() const;
  virtual void SetText(std::string_view text);
  const std::string& LineBreak() const { return line_break_; }
  void SetLineBreak(std::string_view lineBreak) { line_break_ = lineBreak; }

  // DelimitedText with "," and '"', never strict: a field is quoted when it holds a blank,
  // a control character, a comma or a quote; blanks outside quotes separate fields.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  // The lines joined by Delimiter, a field quoted with QuoteChar (doubled inside) when
  // needed. A strict delimiter makes only Delimiter separate fields, so blanks stay part
  // of them; otherwise blanks and control characters separate fields too.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char delimiter) { delimiter_ = delimiter; }
  char QuoteChar() const { return quote_char_; }
  void SetQuoteChar(char quoteChar) { quote_char_ = quoteChar; }
  bool StrictDelimiter() const { return strict_delimiter_; }
  void SetStrictDelimiter(bool strict) { strict_delimiter_ = strict; }

  // ---- Files
  // Replaces the lines with the file's (raises EFOpenError).
  virtual void LoadFromFile(const std::string& fileName);
  // Writes Text to the file without ever losing its old contents (raises EFCreateError).
  virtual void SaveToFile(const std::string& fileName) const;
  // Replaces the lines with the stream's bytes from its position on; writes Text to the
  // stream at its position.
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream) const;

  // ---- Updates
  // Between the outermost BeginUpdate and its EndUpdate, change notifications are held
  // back: the list reports one change when the update begins and one when it ends.
  void BeginUpdate();
  void EndUpdate();

 protected:
  TStrings() = default;

  virtual std::string Get(int index) const = 0;
  virtual int GetCount() const = 0;
  virtual TObject* GetObject(int index) const;
  virtual void Put(int index, std::string_view s);
  virtual void PutObject(int index, TObject* object);
  // Called with true when the outermost update begins and false when it ends.
  virtual void SetUpdateState(bool updating);
  virtual int CompareStrings(std::string_view a, std::string_view b) const;

  int UpdateCount() const { return update_count_; }
  [[noreturn]] static void IndexError(int index);

 private:
  std::string DelimitedTextWith(char delimiter, char quote, bool strict) const;
  void SetDelimitedTextWith(std::string_view text, char delimiter, char quote, bool strict);

  int update_count_ = 0;
  char name_value_separator_ = '=';
  char delimiter_ = ',';
  char quote_char_ = '"';
  bool strict_delimiter_ = false;
  std::string line_break_ = "\n";
};

class TStringList;
// Orders two lines of list by their indexes: negative, 0 or positive.
using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

class TStringList : public TStrings {
  VELMORA_CLASS(TStringList)

 public:
  TStringList() = default;
  explicit TStringList(bool ownsObjects) : owns_objects_(ownsObjects) {}
  ~TStringList() override;

  // On a sorted list, Add puts the line in its place; Duplicates decides what happens to a
  // line equal to one already there. Insert, Move, Exchange, CustomSort and writing
  // Strings raise on a sorted list, since they would break its order.
  int Add(std::string_view s) override;
  int AddObject(std::string_view s, TObject* object) override;
  void Insert(int index, std::string_view s) override;
  void InsertObject(int index, std::string_view s, TObject* object) override;
  void Delete(int index) override;
  void Clear() override;
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;
  int IndexOf(std::string_view s) const override;

  // On a sorted list: binary search; true when s is present, with index at its first
  // occurrence, else false with index where s would go. On an unsorted list the search is
  // linear and a miss gives Count.
  virtual bool Find(std::string_view s, int& index) const;
  // A stable sort by CompareStrings.
  virtual void Sort();
  virtual void CustomSort(const TStringListSortCompare& compare);

  // The line without a copy, for hot loops of the class layer's own users.
  const std::string& StringRef(int index) const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool caseSensitive);
  // A list that owns its objects frees them when their lines go (Delete, Clear, a new
  // object in their place) and when the list is destroyed. Assign and AddStrings share
  // objects, so a list that owns objects should not receive another owner's objects.
  bool OwnsObjects() const { return owns_objects_; }
  void SetOwnsObjects(bool ownsObjects) { owns_objects_ = ownsObjects; }

  // Raised before and after every change, outside BeginUpdate/EndUpdate.
  const TNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }
  const TNotifyEvent& OnChanging() const { return on_changing_; }
  void SetOnChanging(TNotifyEvent handler) { on_changing_ = std::move(handler); }

 protected:
  std::string Get(int index) const override;
  int GetCount() const override { return static_cast<int>(texts_.size()); }
  TObject* GetObject(int index) const override;
  void Put(int index, std::string_view s) override;
  void PutObject(int index, TObject* object) override;
  void SetUpdateState(bool updating) override;
  int CompareStrings(std::string_view a, std::string_view b) const override;

  // The notification points; they raise OnChanging and OnChange.
  virtual void Changing();
  virtual void Changed();

 private:
  void CheckIndex(int index) const;
  void CheckUnsorted() const;
  void InsertItem(int index, std::string_view s, TObject* object);
  TObject* ObjectAt(int index) const { return objects_.empty() ? nullptr : objects_[index]; }
  // Puts the lines (and objects) in the order of the positions given.
  void Reorder(const std::vector<int>& order);

  // The lines, and beside them their objects: objects_ stays empty until a line gets one.
  // Most lists hold none, so a line costs its string alone (large lists of short lines).
  std::vector<std::string> texts_;
  std::vector<TObject*> objects_;
  bool sorted_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
  bool case_sensitive_ = false;
  bool owns_objects_ = false;
  TNotifyEvent on_change_;
  TNotifyEvent on_changing_;
};

}  // namespace velmora::toolkit
