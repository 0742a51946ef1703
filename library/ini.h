// Script functions on INI files. Each call opens the file in a TBigIniFile, does one thing
// and closes it again, writing the file back when it changed; nothing is cached between
// calls. Section names, keys, values and defaults are cut to 255 bytes (never inside a
// UTF-8 character); the file name is kept whole, since a cut path names another file.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/core/stringlist.h"

namespace velmora::library {

using toolkit::TStringList;

// The key's value; Default when the file, the section or the key is missing.
std::string iniReadString(const std::string& filename, const std::string& section, const std::string& variable,
                          const std::string& Default);
// Sets the key, creating the file, section or key as needed. A file that cannot be written
// raises EInOutError; a key or value that cannot be stored as one line, EIniFileException.
void iniWriteString(const std::string& filename, const std::string& section, const std::string& variable,
                    const std::string& Value);
// The key's value as a number (decimal, "$" or "0x" hexadecimal); Default when missing or
// not a number.
std::int32_t iniReadInteger(const std::string& filename, const std::string& section, const std::string& variable,
                            std::int32_t Default);
void iniWriteInteger(const std::string& filename, const std::string& section, const std::string& variable,
                     std::int32_t Value);
// Appends the list stored in the section (keys "1" to "Count") to lst, which keeps its
// lines; an item that is missing reads as Default.
void iniReadList(const std::string& filename, const std::string& section, const std::string& Default,
                 TStringList*& lst);
// Stores Lst in the section as "Count" and the keys "1", "2" ...
void iniWriteList(const std::string& filename, const std::string& section, TStringList*& Lst);

// The functions with the declarations scripts see them by.
template <class Registrar>
void RegisterIniFunctions(Registrar& r) {
  r.Add("function iniReadString(const filename, section, variable, default : String) : String;", &iniReadString);
  r.Add("Procedure iniWriteString(const filename, section, variable, Value : String);", &iniWriteString);
  r.Add("function iniReadInteger(const filename, section, variable : String; Default : Integer) : Integer;",
        &iniReadInteger);
  r.Add("Procedure iniWriteInteger(const filename, section, variable: String; Value : Integer);", &iniWriteInteger);
  r.Add("Procedure iniReadList(const filename, section : String; Default : string; var lst : TStringList);",
        &iniReadList);
  r.Add("Procedure iniWriteList(const filename, section : String; Var Lst : TStringList);", &iniWriteList);
}

}  // namespace velmora::library
