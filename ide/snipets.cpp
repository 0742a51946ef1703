/*
 * Stores snippets as INI files through TBigIniFile: listing scans one folder for ".Velbit" files
 * holding a Header or Content section, reading and writing go key by key through Header and
 * through ReadLines and WriteLines for Content, and SnipetText and SnipetLines convert between
 * editor text and the stored lines.
 */
#include "ide/snipets.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "ide/ini_lists.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/stringlist.h"
#include "toolkit/core/text.h"

namespace velmora::ide {

namespace {

namespace fs = std::filesystem;

constexpr const char* kHeaderSection = "Header";
constexpr const char* kContentSection = "Content";

// True when any section is named Header or Content, compared ignoring case.
bool IsSnipetSection(const toolkit::TStrings& sections) {
  for (int i = 0; i < sections.Count(); ++i) {
    if (toolkit::SameText(sections.Strings(i), kHeaderSection) ||
        toolkit::SameText(sections.Strings(i), kContentSection)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<TSnipetEntry> ListSnipets(const std::string& folder, std::string_view defaultAuthor) {
  std::vector<TSnipetEntry> entries;
  if (folder.empty()) return entries;
  std::error_code error;
  // The creation's error is not reported: the iterator's constructor sets error anew, and a folder
  // that is still missing ends the scan with no entries.
  fs::create_directories(folder, error);
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    // The extension is compared upper-cased, so ".velbit" counts as well; anything that is not a
    // regular file is skipped.
    if (toolkit::UpperCase(path.extension().string()) != ".VELBIT" || !it->is_regular_file(error)) continue;
    try {
      const inistore::TBigIniFile ini(path.string());
      toolkit::TStringList sections;
      ini.ReadSections(sections);
      if (!IsSnipetSection(sections)) continue;
      // The caption is the file's stem, e.g. "/s/Loop.Velbit" shows as "Loop", whatever the Name
      // key inside says.
      entries.push_back({path.stem().string(), path.string(), ini.ReadString(kHeaderSection, "CreatedBy", defaultAuthor)});
    } catch (const toolkit::EInOutError&) {
      // A file we may not read is not one of the user's snippets to show.
    }
  }
  std::sort(entries.begin(), entries.end(), [](const TSnipetEntry& a, const TSnipetEntry& b) {
    return toolkit::AnsiCompareText(a.caption, b.caption) < 0;
  });
  return entries;
}

std::string SnipetFileName(const std::string& folder, std::string_view name) {
  if (name.find('/') != std::string_view::npos) {
    // Only "/" is refused; the error carries EINVAL as its code.
    throw toolkit::EInOutError("A snipet name cannot hold \"/\": " + std::string(name), EINVAL);
  }
  // Example: folder "/s" and name "loop" give "/s/loop.Velbit".
  return (fs::path(folder) / (std::string(name) + kSnipetExtension)).string();
}

TSnipet ReadSnipet(const std::string& fileName, const TSnipet& defaults) {
  const inistore::TBigIniFile ini(fileName);
  TSnipet snipet;
  snipet.name = ini.ReadString(kHeaderSection, "Name", defaults.name);
  snipet.createdBy = ini.ReadString(kHeaderSection, "CreatedBy", defaults.createdBy);
  snipet.createdOn = ini.ReadString(kHeaderSection, "CreatedOn", defaults.createdOn);
  snipet.content = ReadLines(ini, kContentSection);
  return snipet;
}

void WriteSnipet(const std::string& fileName, const TSnipet& snipet) {
  std::error_code ignored;  // a folder that cannot be made shows as the write's error
  // The parent folder is made first, so a snippet can be written into a folder that does not exist
  // yet.
  fs::create_directories(fs::path(fileName).parent_path(), ignored);
  inistore::TBigIniFile ini(fileName);
  ini.WriteString(kHeaderSection, "Name", snipet.name);
  ini.WriteString(kHeaderSection, "CreatedBy", snipet.createdBy);
  ini.WriteString(kHeaderSection, "CreatedOn", snipet.createdOn);
  WriteLines(ini, kContentSection, snipet.content);
  // UpdateFile puts the changed keys on disk; the writes above only change the in-memory copy.
  ini.UpdateFile();
}

std::string SnipetText(const TSnipet& snipet) {
  std::string text;
  // Each line gets its own "\n", so {"a", "b"} gives "a\nb\n" and an empty snippet gives "".
  for (const std::string& line : snipet.content) text += line + "\n";
  return text;
}

std::vector<std::string> SnipetLines(std::string_view text) {
  toolkit::TStringList lines;
  // By the rule in the header, "a\nb\n" gives {"a", "b"}, which SnipetText turns back into the
  // same text.
  lines.SetText(text);
  std::vector<std::string> result;
  for (int i = 0; i < lines.Count(); ++i) result.push_back(lines.Strings(i));
  return result;
}

}  // namespace velmora::ide
