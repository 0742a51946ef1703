// Snippets without their widgets: reusable pieces of script text, one ".Velbit" file each in
// the snippet folder, shared by all projects. A snippet file is an INI file:
//
//   [Header]   Name, CreatedBy, CreatedOn
//   [Content]  Count, 1..n   the snippet's lines
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::ide {

inline constexpr const char* kSnipetExtension = ".Velbit";
inline constexpr int kImageSnipet = 40;

struct TSnipet {
  std::string name;
  std::string createdBy;
  std::string createdOn;
  std::vector<std::string> content;

  bool operator==(const TSnipet&) const = default;
};

// One row of the snippet list.
struct TSnipetEntry {
  std::string caption;   // the file name without folder and extension
  std::string fileName;  // the full path
  std::string author;

  bool operator==(const TSnipetEntry&) const = default;
};

// The snippets of the folder (not its subfolders), sorted by caption ignoring case; the
// folder is created when missing. A file that cannot be read, or that holds neither a
// "Header" nor a "Content" section, is not a snippet and is left out. An author that is
// not stored shows as defaultAuthor.
std::vector<TSnipetEntry> ListSnipets(const std::string& folder, std::string_view defaultAuthor);

// The file a snippet of that name is saved to. Raises EInOutError for a name that cannot
// be a file name ("/" in it).
std::string SnipetFileName(const std::string& folder, std::string_view name);

// The stored snippet; missing header keys from defaults. Raises EInOutError when the file
// cannot be read.
TSnipet ReadSnipet(const std::string& fileName, const TSnipet& defaults);
// Writes the header and the content into the file (creating it and its folder), keeping
// the file's other sections. Raises EInOutError when it cannot be written.
void WriteSnipet(const std::string& fileName, const TSnipet& snipet);

// What inserting the snippet puts into an editor: each line followed by a line break.
std::string SnipetText(const TSnipet& snipet);
// The lines of a text, as a snippet keeps them: a final line break makes no empty line.
std::vector<std::string> SnipetLines(std::string_view text);

}  // namespace velmora::ide
