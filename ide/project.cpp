/*
 * Reads and writes a project file as INI sections (files, to-dos, desktop layout, header and
 * header notes) through inistore::TBigIniFile and the ReadLines/WriteLines helpers. It maps file
 * names to project categories and converts file paths between absolute form and project-relative
 * entries. To-do items are packed into single bar-separated lines. It also produces the starting
 * lines of a new include file.
 */
#include "ide/project.h"

#include <algorithm>
#include <filesystem>

#include "ide/ini_lists.h"
#include "ide/source_rules.h"

namespace velmora::ide {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFilesSection = "Files";
constexpr const char* kToDoSection = "ToDo";
constexpr const char* kDesktopSection = "Desktop";
constexpr const char* kHeaderSection = "Header";
constexpr const char* kHeaderNotesSection = "HeaderNotes";
// A to-do counts as done only when its first field is exactly this text; any other value reads
// back as not done.
constexpr const char* kChecked = "CHECKED";
constexpr const char* kNotChecked = "NOT";

// The first folder below the root ("home" for /home/ann/x), empty for the root itself.
fs::path TopFolder(const fs::path& path) {
  // Skips the path's first element and returns the second, so a path with fewer than two elements
  // yields an empty path.
  auto element = path.begin();
  if (element == path.end() || ++element == path.end()) return {};
  return *element;
}

// Turns CR and LF into spaces so a value always fits on one INI line; "a\r\nb" becomes "a  b".
std::string OneLine(std::string_view text) {
  std::string line(text);
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

}  // namespace

const TCategoryInfo& CategoryInfo(TProjectCategory category) {
  // Indexed by the enum's numeric value, so the rows must stay in the enum's order: scripts,
  // includes, images, other.
  static const TCategoryInfo kCategories[kProjectCategoryCount] = {
      {"Scripts", kImageProjectScript},
      {"Includes", kImageProjectInclude},
      {"Images", kImageProjectPicture},
      {"Other", kImageProjectOther},
  };
  return kCategories[static_cast<int>(category)];
}

TProjectCategory CategoryOf(std::string_view fileName) {
  // The extension is compared with upper-case literals. Scripts and includes are tested before the
  // picture check, so those two extensions never count as images.
  const std::string extension = UpperExtension(fileName);
  if (extension == ".VELMORA") return TProjectCategory::kScripts;
  if (extension == ".VELPART") return TProjectCategory::kIncludes;
  if (IsPictureFile(fileName)) return TProjectCategory::kImages;
  return TProjectCategory::kOther;
}

std::string ProjectFolder(const std::string& projectFile) {
  // A relative project path is made absolute against the current working directory before its
  // folder is taken.
  return fs::absolute(fs::path(projectFile)).lexically_normal().parent_path().string();
}

std::string RelativeToProject(const std::string& projectFile, const std::string& fullPath) {
  const fs::path folder(ProjectFolder(projectFile));
  const fs::path file = fs::path(fullPath).lexically_normal();
  // A relative input is stored as it came, without normalising.
  if (!file.is_absolute()) return fullPath;
  const fs::path top = TopFolder(folder);
  // A file under a different top folder stays absolute. With project /home/ann/p/a.vp,
  // /opt/x.velpart is stored as is, but /home/ann/lib/x.velpart becomes ../lib/x.velpart.
  if (!top.empty() && TopFolder(file) != top) return file.string();
  const fs::path relative = file.lexically_relative(folder);
  // lexically_relative gives an empty path when no relative form exists; the absolute path is then
  // kept.
  return relative.empty() ? file.string() : relative.string();
}

std::string ResolveInProject(const std::string& projectFile, const std::string& entry) {
  if (entry.empty()) return {};
  std::string path = entry;
  // Backslashes become forward slashes so entries written with either separator resolve the same
  // way.
  std::replace(path.begin(), path.end(), '\\', '/');
  const fs::path stored(path);
  if (stored.is_absolute()) return stored.lexically_normal().string();
  return (fs::path(ProjectFolder(projectFile)) / stored).lexically_normal().string();
}

std::string EncodeToDo(const TToDo& toDo) {
  // Each text field is flattened to one line before joining, giving e.g. "NOT|date|title|notes".
  return std::string(toDo.done ? kChecked : kNotChecked) + "|" + OneLine(toDo.date) + "|" + OneLine(toDo.title) +
         "|" + OneLine(toDo.notes);
}

std::optional<TToDo> DecodeToDo(std::string_view entry) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // Only the first three bars split fields, so notes keep any later bars: "NOT|d|t|a|b" gives
  // notes "a|b". With fewer than three bars the entry is rejected.
  while (fields.size() < 3) {
    const std::size_t bar = entry.find('|', start);
    if (bar == std::string_view::npos) return std::nullopt;
    fields.push_back(entry.substr(start, bar - start));
    start = bar + 1;
  }
  TToDo toDo;
  toDo.done = fields[0] == kChecked;
  toDo.date = fields[1];
  toDo.title = fields[2];
  toDo.notes = entry.substr(start);
  return toDo;
}

TProjectContents ReadProject(const std::string& fileName) {
  const inistore::TBigIniFile ini(fileName);
  TProjectContents contents;
  contents.files = ReadLines(ini, kFilesSection);
  for (const std::string& entry : ReadLines(ini, kToDoSection)) {
    // Entries that fail to decode are dropped silently rather than stopping the read.
    if (std::optional<TToDo> toDo = DecodeToDo(entry)) contents.toDos.push_back(std::move(*toDo));
  }
  contents.desktop = ReadLines(ini, kDesktopSection);
  // These values are used when a key is missing from the Desktop section.
  contents.activeTab = ini.ReadInteger(kDesktopSection, "IDX", 1000);
  contents.panelWidth = ini.ReadInteger(kDesktopSection, "Panel", 265);
  contents.windowWidth = ini.ReadInteger(kDesktopSection, "Width", 0);
  contents.windowHeight = ini.ReadInteger(kDesktopSection, "Height", 0);
  return contents;
}

void WriteProject(const std::string& fileName, const TProjectContents& contents) {
  inistore::TBigIniFile ini(fileName);
  WriteLines(ini, kFilesSection, contents.files);
  std::vector<std::string> toDos;
  toDos.reserve(contents.toDos.size());
  for (const TToDo& toDo : contents.toDos) toDos.push_back(EncodeToDo(toDo));
  WriteLines(ini, kToDoSection, toDos);
  WriteLines(ini, kDesktopSection, contents.desktop);
  ini.WriteInteger(kDesktopSection, "IDX", contents.activeTab);
  ini.WriteInteger(kDesktopSection, "Panel", contents.panelWidth);
  // The window size is written only when both sides are positive; otherwise neither key is
  // written.
  if (contents.windowWidth > 0 && contents.windowHeight > 0) {
    ini.WriteInteger(kDesktopSection, "Width", contents.windowWidth);
    ini.WriteInteger(kDesktopSection, "Height", contents.windowHeight);
  }
  ini.UpdateFile();
}

TProjectHeader ReadProjectHeader(const std::string& fileName, const TProjectHeader& defaults) {
  const inistore::TBigIniFile ini(fileName);
  TProjectHeader header;
  // Each field passes the matching field of defaults as the fallback for its key; the notes take
  // no defaults.
  header.name = ini.ReadString(kHeaderSection, "Name", defaults.name);
  header.description = ini.ReadString(kHeaderSection, "Desc", defaults.description);
  header.createdBy = ini.ReadString(kHeaderSection, "Created", defaults.createdBy);
  header.modifiedBy = ini.ReadString(kHeaderSection, "Modified", defaults.modifiedBy);
  header.createdDate = ini.ReadString(kHeaderSection, "CreatedDate", defaults.createdDate);
  header.modifiedDate = ini.ReadString(kHeaderSection, "ModifiedDate", defaults.modifiedDate);
  header.category = ini.ReadString(kHeaderSection, "Cat01", defaults.category);
  header.subCategory = ini.ReadString(kHeaderSection, "Cat02", defaults.subCategory);
  header.notes = ReadLines(ini, kHeaderNotesSection);
  return header;
}

void WriteProjectHeader(const std::string& fileName, const TProjectHeader& header) {
  inistore::TBigIniFile ini(fileName);
  // Header values are flattened to one line, as the INI format holds one value per line.
  ini.WriteString(kHeaderSection, "Name", OneLine(header.name));
  ini.WriteString(kHeaderSection, "Desc", OneLine(header.description));
  ini.WriteString(kHeaderSection, "Created", OneLine(header.createdBy));
  ini.WriteString(kHeaderSection, "Modified", OneLine(header.modifiedBy));
  ini.WriteString(kHeaderSection, "CreatedDate", OneLine(header.createdDate));
  ini.WriteString(kHeaderSection, "ModifiedDate", OneLine(header.modifiedDate));
  ini.WriteString(kHeaderSection, "Cat01", OneLine(header.category));
  ini.WriteString(kHeaderSection, "Cat02", OneLine(header.subCategory));
  std::vector<std::string> notes;
  for (const std::string& line : header.notes) notes.push_back(OneLine(line));
  WriteLines(ini, kHeaderNotesSection, notes);
  ini.UpdateFile();
}

std::vector<std::string> NewIncludeLines(std::string_view fileName, std::string_view createdOn,
                                         std::string_view createdBy) {
  // Only the bare file name goes into the comment line, so "src/a.velpart" appears as "a.velpart";
  // the block ends with the "{EOF}" line.
  const std::string name = fs::path(std::string(fileName)).filename().string();
  return {"// Include File : " + name,
          "// Created On   : " + std::string(createdOn),
          "// Created By   : " + std::string(createdBy),
          "   ",
          "",
          "",
          "{EOF}"};
}

}  // namespace velmora::ide
