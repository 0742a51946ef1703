// TBigIniFile: a whole INI file held in memory as an ordered list of sections, each an
// ordered list of raw lines. Every read and write works on memory; the file is read once
// when the store is opened and rewritten as a whole when it is flushed, only if something
// changed. The usual pattern: open the store on a file, read or write a few values, call
// UpdateFile, destroy it.
//
// File form:
//   - A section header is a line whose first character is "[" and whose last is "]"; the
//     name is everything between, untrimmed. Lines before the first header are dropped.
//   - Any other line belongs to the section above it, unchanged: "key=value" (the key is
//     the text before the first "=", nothing is trimmed), comments, lines without "=".
//   - Empty lines, and lines of the single character 26 (Ctrl-Z), are skipped. Reading
//     splits at CR, LF or CR LF and skips a UTF-8 byte order mark at the start.
//   - Sections whose names are equal ignoring case are duplicates: the first one in the
//     file survives with its own lines, later ones are dropped.
//   - Written: for each section with lines, "[name]", its lines, one empty line; every
//     line ends with CR LF. A section without lines is not written.
//
// Short texts: section names, keys, values and defaults are cut to 255 bytes, and so is a
// written line (key "=" value) and every line read from the file; a cut never splits a
// UTF-8 character. The file name is kept whole.
//
// Names of sections and keys are compared ignoring case (UTF-8 aware); a value that is
// written again unchanged leaves the store unmodified, so the file is not rewritten.
//
// Writing the file never loses its old contents: the new text goes to a temporary file
// beside it, which is flushed and renamed over the old one (keeping its permissions). A
// failed write raises EInOutError and leaves the store modified, so a later UpdateFile
// tries again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "toolkit/core/colors.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/stringlist.h"

namespace velmora::inistore {

using toolkit::TColor;
using toolkit::TStringList;
using toolkit::TStrings;

// Raised by a write whose key and value could not be stored as one line that reads back
// under that key: a line break in a name or value, "=" in a key, a key or section name too
// long for a line, or a line that would read back as a section header.
class EIniFileException : public toolkit::Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EIniFileException"; }
};

// The section names in order; each name's object is the section's lines (a TStringList
// the section list owns).
class TSectionList : public TStringList {
 public:
  TSectionList() : TStringList(true) {}

  std::string_view ClassName() const override { return "TSectionList"; }

  // Searches from the last hit to the end, then from the start, ignoring case, so that a
  // run of lookups of one section finds it at the first comparison.
  int IndexOf(std::string_view name) const override;
  void Delete(int index) override;

  TStringList& Lines(int index) const;

 private:
  mutable int last_found_ = 0;
};

class TBigIniFile : public toolkit::TObject {
 public:
  // Opens the store on a file and loads it; a missing file opens an empty store, an empty
  // name a store without file. Raises EInOutError when the file cannot be read.
  explicit TBigIniFile(std::string_view fileName);
  // Flushes like UpdateFile, but a destructor cannot report a failure: call UpdateFile
  // first wherever a failed write must be seen.
  ~TBigIniFile() override;
  TBigIniFile(const TBigIniFile&) = delete;
  TBigIniFile& operator=(const TBigIniFile&) = delete;

  std::string_view ClassName() const override { return "TBigIniFile"; }

  // The value of the key's line; the default when the section or the key is missing.
  virtual std::string ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const;
  // Sets the key's line, appending it to the section (and the section to the store) when
  // missing. An empty key erases the section; an empty section, key and value flush the
  // store. Raises EIniFileException for a line that could not be read back.
  virtual void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // The value as an integer: decimal, "$" or "0x" hexadecimal; the default when the value
  // is missing or not a number.
  virtual std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
  virtual void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  // True for any number but 0; the default when the value is missing or not a number.
  virtual bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  virtual void WriteBool(std::string_view section, std::string_view key, bool value);
  // Appends the key of every line of the section (empty for a line without "=").
  virtual void ReadSection(std::string_view section, TStrings& strings) const;
  // Replaces the list's lines with the names of all sections, in order.
  virtual void ReadSections(TStrings& strings) const;
  // Appends every line of the section unchanged.
  virtual void ReadSectionValues(std::string_view section, TStrings& strings) const;
  virtual void EraseSection(std::string_view section);
  virtual void DeleteKey(std::string_view section, std::string_view key);
  // Appends the whole store in its written form (the empty line after each section too).
  virtual void GetStrings(TStrings& strings) const;
  // Writes the file when the store was modified (raises EInOutError on failure).
  virtual void UpdateFile();
  // Parses a file and appends its sections; a missing file adds nothing.
  virtual void LoadFile(std::string_view fileName);
  // A colour stored by name ("clRed") or as "$" and 8 hexadecimal digits; a text that is
  // neither a colour name nor a number raises EConvertError.
  virtual TColor ReadColor(std::string_view section, std::string_view key, TColor defaultValue) const;
  virtual void WriteColor(std::string_view section, std::string_view key, TColor value);

  // Flushes the store to its old file, then loads the new one (which leaves the store
  // unmodified). If the new file cannot be read the store is left empty and without file,
  // so that it can never overwrite a file it did not read.
  void SetFileName(std::string_view fileName);
  // Appends the list stored in the section: the items "1" to "Count", each missing one as
  // the default. The list is not cleared first.
  void ReadList(std::string_view section, TStrings& list, std::string_view defaultValue) const;
  // Stores the list as "Count" and the keys "1", "2" ... (the numbered lines go to the end
  // of the section). Storing the same list again leaves the store unmodified.
  void WriteList(std::string_view section, const TStrings& list);

  const std::string& FileName() const { return file_name_; }
  bool Modified() const { return modified_; }

 private:
  int FindSection(std::string_view name) const;
  int FindOrAddSection(std::string_view name);
  static int FindKey(const TStringList& lines, std::string_view key);
  void CheckStorable(std::string_view section, std::string_view key, std::string_view line) const;
  bool DropDuplicateSections();
  // Hands each line of the written form to emit: headers, lines, the empty line after each.
  void EmitWrittenForm(const std::function<void(std::string_view)>& emit) const;

  std::string file_name_;
  bool modified_ = false;
  TSectionList sections_;
  // Where the next section lookup starts: the section used last.
  mutable int current_section_ = 0;
};

}  // namespace velmora::inistore
