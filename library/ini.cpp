/*
 * Wraps INI access for scripts: each function builds a fresh TBigIniFile on the file name, reads
 * or changes one entry or list through it, and drops it when the call returns. Reads answer
 * straight from the store, while writes go through Update so the store is flushed with UpdateFile
 * before it is destroyed. Section, key, value and default strings pass through CutToShortString
 * first; the file name and integer values pass unchanged.
 */
#include "library/ini.h"

#include "inistore/bigini.h"
#include "library/support.h"
#include "toolkit/core/text.h"

namespace velmora::library {
namespace {

using inistore::TBigIniFile;
using toolkit::CutToShortString;

// Writes the changed store now, so a failure reaches the script; the destructor that
// follows cannot report one.
template <class Change>
void Update(const std::string& filename, Change change) {
  TBigIniFile ini(filename);
  // If change throws, the exception leaves before UpdateFile is called.
  change(ini);
  ini.UpdateFile();
}

}  // namespace

std::string iniReadString(const std::string& filename, const std::string& section, const std::string& variable,
                          const std::string& Default) {
  TBigIniFile ini(filename);
  // Default is cut the same way as section and key before it reaches the store.
  return ini.ReadString(CutToShortString(section), CutToShortString(variable), CutToShortString(Default));
}

void iniWriteString(const std::string& filename, const std::string& section, const std::string& variable,
                    const std::string& Value) {
  Update(filename, [&](TBigIniFile& ini) {
    ini.WriteString(CutToShortString(section), CutToShortString(variable), CutToShortString(Value));
  });
}

std::int32_t iniReadInteger(const std::string& filename, const std::string& section, const std::string& variable,
                            std::int32_t Default) {
  TBigIniFile ini(filename);
  // Only the names are cut here; the integer default reaches the store as given.
  return ini.ReadInteger(CutToShortString(section), CutToShortString(variable), Default);
}

void iniWriteInteger(const std::string& filename, const std::string& section, const std::string& variable,
                     std::int32_t Value) {
  Update(filename,
         [&](TBigIniFile& ini) { ini.WriteInteger(CutToShortString(section), CutToShortString(variable), Value); });
}

void iniReadList(const std::string& filename, const std::string& section, const std::string& Default,
                 TStringList*& lst) {
  // The list is checked before the file is opened.
  TStringList& list = RequireList(lst, "iniReadList");
  TBigIniFile ini(filename);
  // guard is declared after ini, so it is destroyed first, once ReadList has appended to the list.
  UpdateGuard guard(list);
  ini.ReadList(CutToShortString(section), list, CutToShortString(Default));
}

void iniWriteList(const std::string& filename, const std::string& section, TStringList*& Lst) {
  TStringList& list = RequireList(Lst, "iniWriteList");
  // The lambda holds list by reference, so the checked list is the one written.
  Update(filename, [&](TBigIniFile& ini) { ini.WriteList(CutToShortString(section), list); });
}

}  // namespace velmora::library
