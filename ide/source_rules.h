// The text rules of Velpad's editors and main window that need no widget: which files open
// where, the tab images, the first-line adjustment on save, the message list's rows and the
// selection tools. Kept apart from the widgets so tests check them directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/stringlist.h"

namespace velmora::ide {

// Tab images of the main window's image list.
inline constexpr int kImageScript = 0;    // a ".Velmora" file
inline constexpr int kImageInclude = 1;   // any other file, and an unmodified untitled script
inline constexpr int kImageModified = 2;  // while the editor holds unsaved changes
inline constexpr int kImageProject = 53;  // the "Project" page of an unmodified project

// The extension of a file name ("" when none), upper-cased: "a/b.Velmora" -> ".VELMORA".
std::string UpperExtension(std::string_view fileName);
bool IsScriptFile(std::string_view fileName);             // ".Velmora" in any letter case
bool IsEditorFile(std::string_view fileName);             // ".Velmora" or ".Velpart"
bool IsProjectFile(std::string_view fileName);            // ".Velbook"
bool IsPictureFile(std::string_view fileName);            // ".JPG .PNG .BMP .GIF .JPEG .WMF"

// What opening a file that is not for an editor does: pictures and every other type go to
// the desktop's handler; HTML pages open nothing.
enum class TOpenAction { kEditor, kDesktop, kNothing };
TOpenAction OpenActionFor(std::string_view fileName);

int TabImage(std::string_view fileName, bool modified);

// The file name without folder and extension, without blanks and "-", ",", "*", "/", "\",
// "_": the name a script's program line carries.
std::string ProgramName(std::string_view fileName);

// The first-line rule of saving (a text of at least two lines): a script's first line that
// mentions "unit" or "program" becomes its program line; an include loses a unit line and
// then a program line.
void AdjustFirstLine(toolkit::TStrings& lines, std::string_view fileName);

// "{" + text + "}".
std::string CommentOut(std::string_view selection);
// The lines of the text sorted ignoring case, each followed by a line feed.
std::string SortLines(std::string_view selection);

// One row of the message list, parsed from a line of the host's message text
// ("row|col| text | Kind").
struct TMessageRow {
  std::string type;
  std::string col;
  std::string row;
  std::string message;
  int image = 0;  // 0 hint or other, 1 warning, 2 error
};
std::vector<TMessageRow> ParseMessages(std::string_view messagesText);

}  // namespace velmora::ide
