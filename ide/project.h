// A Velpad project without its widgets: which category a file belongs to, how its path is
// stored, the to-do entries, and the ".Velbook" file, an INI file read and written through
// TBigIniFile:
//
//   [Files]        Count, 1..n   the file entries, scripts first, then includes, images, other
//   [ToDo]         Count, 1..n   "CHECKED|" or "NOT|", date, "|", title, "|", notes
//   [Desktop]      Count, 1..n   the editor tabs' files ("" for an untitled one)
//                  IDX, Panel    the active tab, the left panel's width
//                  Width, Height the window's size
//   [Header]       Name, Desc, Created, Modified, CreatedDate, ModifiedDate, Cat01, Cat02
//   [HeaderNotes]  Count, 1..n   the project notes, one line each
//
// Paths are stored relative to the project file's folder when the two share their top
// folder, so a project moves with its files; other paths are stored in full.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::ide {

inline constexpr const char* kProjectExtension = ".Velbook";

// The four fixed groups of the project tree; the number is the category node's state index.
enum class TProjectCategory : int { kScripts = 0, kIncludes = 1, kImages = 2, kOther = 3 };
inline constexpr int kProjectCategoryCount = 4;

// Image numbers of the project tree and the to-do list.
inline constexpr int kImageCategory = 29;
inline constexpr int kImageCategoryOpen = 30;
inline constexpr int kImageProjectScript = 51;
inline constexpr int kImageProjectInclude = 52;
inline constexpr int kImageProjectPicture = 32;
inline constexpr int kImageProjectOther = 15;
inline constexpr int kImageToDo = 44;

struct TCategoryInfo {
  const char* text;  // the category node's caption
  int fileImage;     // the image of the files under it
};
const TCategoryInfo& CategoryInfo(TProjectCategory category);
// By extension, in upper case: ".VELMORA" scripts, ".VELPART" includes, pictures, the rest.
TProjectCategory CategoryOf(std::string_view fileName);

// The folder that holds the project file.
std::string ProjectFolder(const std::string& projectFile);
// How an absolute path is stored in the project.
std::string RelativeToProject(const std::string& projectFile, const std::string& fullPath);
// Where a stored entry points: relative entries (with "/" or "\" between folders) count
// from the project's folder.
std::string ResolveInProject(const std::string& projectFile, const std::string& entry);

struct TToDo {
  bool done = false;
  std::string date;
  std::string title;
  std::string notes;

  bool operator==(const TToDo&) const = default;
};

// One "ToDo" entry. A line break cannot be stored in the file, so line breaks become blanks.
std::string EncodeToDo(const TToDo& toDo);
// Null for an entry of fewer than four fields. Fields after the fourth belong to the notes,
// so a "|" in the notes survives a save and a load.
std::optional<TToDo> DecodeToDo(std::string_view entry);

// What saving a project writes and opening it reads back.
struct TProjectContents {
  std::vector<std::string> files;  // stored entries, in tree order
  std::vector<TToDo> toDos;
  std::vector<std::string> desktop;  // stored entries of the editor tabs, in tab order
  int activeTab = 1000;              // not a tab index unless the project says so
  int panelWidth = 265;
  int windowWidth = 0;  // 0: the window keeps its size
  int windowHeight = 0;
};

// Raises EInOutError when the file cannot be read; skips to-do entries that do not decode.
TProjectContents ReadProject(const std::string& fileName);
// Writes "Files", "ToDo" and "Desktop", keeping every other section of the file. Raises
// EInOutError when the file cannot be written.
void WriteProject(const std::string& fileName, const TProjectContents& contents);

// The descriptive properties, written only by the properties dialog.
struct TProjectHeader {
  std::string name;
  std::string description;
  std::string createdBy;
  std::string modifiedBy;
  std::string createdDate;
  std::string modifiedDate;
  std::string category;
  std::string subCategory;
  std::vector<std::string> notes;

  bool operator==(const TProjectHeader&) const = default;
};
// The stored header, each missing key taken from defaults; the notes as stored.
TProjectHeader ReadProjectHeader(const std::string& fileName, const TProjectHeader& defaults);
void WriteProjectHeader(const std::string& fileName, const TProjectHeader& header);

// The seven lines of a new include file.
std::vector<std::string> NewIncludeLines(std::string_view fileName, std::string_view createdOn,
                                         std::string_view createdBy);

}  // namespace velmora::ide
