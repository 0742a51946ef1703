// INI file text through TBigIniFile: load, read every key of every section, store a value
// and a list, write the file, and load what was written. What the store writes must read
// back as the same store.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "inistore/bigini.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/fileio.h"
#include "toolkit/core/stringlist.h"

namespace {

using velmora::inistore::TBigIniFile;
using velmora::toolkit::TStringList;

constexpr int kMaxListCount = 1024;

// In memory where the system has a memory file system: every input is written and read.
std::string WorkFile(const char* suffix) {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir && *dir ? dir : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return folder + "/velmora-fuzz-ini-" + std::to_string(getpid()) + suffix;
}

std::string Text(const TBigIniFile& store) {
  TStringList lines;
  store.GetStrings(lines);
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) text += lines.Strings(i) + "\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  static const std::string input = WorkFile(".ini");
  static const std::string output = WorkFile("-out.ini");
  std::FILE* file = std::fopen(input.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::remove(output.c_str());

  TBigIniFile store(input);
  TStringList sections;
  store.ReadSections(sections);
  for (int s = 0; s < sections.Count(); ++s) {
    const std::string section = sections.Strings(s);
    TStringList keys;
    store.ReadSection(section, keys);
    for (int k = 0; k < keys.Count(); ++k) {
      const std::string key = keys.Strings(k);
      (void)store.ReadString(section, key, "default");
      (void)store.ReadInteger(section, key, -1);
      (void)store.ReadBool(section, key, false);
      try {
        (void)store.ReadColor(section, key, 0);
      } catch (const velmora::toolkit::Exception&) {
        // Not a colour: a conversion error is the answer.
      }
    }
    // A list's "Count" asks for that many items, missing ones read as the default: a count
    // in the millions is a valid request that only costs time, so long lists are not read.
    if (store.ReadInteger(section, "Count", 0) <= kMaxListCount) {
      TStringList list;
      store.ReadList(section, list, "missing");
    }
  }

  // Store a key and a list in the first section, then write everything elsewhere.
  const std::string first = sections.Count() > 0 ? sections.Strings(0) : std::string("Fuzz");
  try {
    store.WriteString(first, "FuzzKey", "value");
    TStringList values;
    store.ReadSectionValues(first, values);
    store.WriteList("FuzzList", values);
  } catch (const velmora::inistore::EIniFileException&) {
    // A name that could not be stored as a line that reads back.
  }
  const std::string before = Text(store);
  store.SetFileName(output);  // flushes to the input file, then opens the output
  TBigIniFile reread(input);
  if (Text(reread) != before) __builtin_trap();
  return 0;
}
