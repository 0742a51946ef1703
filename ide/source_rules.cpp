/*
 * Classifies file names by the extension after the last dot of their base name, and reshapes
 * editor text: the first line of a script, a commented or sorted selection, and the compiler's
 * message lines. UpperExtension feeds every file-type test, and OpenActionFor and TabImage build
 * on those tests. ParseMessages turns "row|col|message|kind" lines into rows for the message list.
 */
#include "ide/source_rules.h"

#include <algorithm>

#include "toolkit/core/text.h"

namespace velmora::ide {

namespace {

std::string_view BaseName(std::string_view fileName) {
  // Both slash kinds count as separators, so "a\\b/c.x" gives "c.x"; a name with no slash comes
  // back whole.
  const std::size_t slash = fileName.find_last_of("/\\");
  return slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // All-blank text gives an empty view instead of a substring.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::string UpperExtension(std::string_view fileName) {
  const std::string_view base = BaseName(fileName);
  // Only the last dot counts, and the dot is kept: "x.tar.velmora" gives ".VELMORA", while a dot
  // in a folder name is never seen.
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return {};
  return toolkit::UpperCase(base.substr(dot));
}

bool IsScriptFile(std::string_view fileName) { return UpperExtension(fileName) == ".VELMORA"; }

bool IsEditorFile(std::string_view fileName) {
  const std::string extension = UpperExtension(fileName);
  return extension == ".VELMORA" || extension == ".VELPART";
}

bool IsProjectFile(std::string_view fileName) { return UpperExtension(fileName) == ".VELBOOK"; }

// The extension lists are matched as text, as they have always been read: ".HT" is found
// in ".HTM".
bool IsPictureFile(std::string_view fileName) {
  const std::string extension = UpperExtension(fileName);
  // An empty extension would be found in any list, so it is refused first; ".PN" still matches
  // inside ".PNG".
  return !extension.empty() && Contains(" .JPG .PNG .BMP .GIF .JPEG .WMF", extension);
}

TOpenAction OpenActionFor(std::string_view fileName) {
  if (IsEditorFile(fileName)) return TOpenAction::kEditor;
  if (IsPictureFile(fileName)) return TOpenAction::kDesktop;
  const std::string extension = UpperExtension(fileName);
  // HTML files are not opened at all; any other extension the editor and picture tests miss goes
  // to the desktop.
  if (!extension.empty() && Contains(" .HTM .HTML", extension)) return TOpenAction::kNothing;
  return TOpenAction::kDesktop;
}

int TabImage(std::string_view fileName, bool modified) {
  // A modified file shows the modified image whatever its type.
  if (modified) return kImageModified;
  return IsScriptFile(fileName) ? kImageScript : kImageInclude;
}

std::string ProgramName(std::string_view fileName) {
  std::string_view base = BaseName(fileName);
  if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos) base = base.substr(0, dot);
  std::string name;
  for (const char c : base) {
    // Each character is tested on its own against the list, so "my-prog_1.velmora" gives
    // "myprog1".
    if (!Contains(" -,*/\\_", std::string_view(&c, 1))) name += c;
  }
  return name;
}

void AdjustFirstLine(toolkit::TStrings& lines, std::string_view fileName) {
  // A file of fewer than two lines is left as it is.
  if (lines.Count() < 2) return;
  if (!IsScriptFile(fileName)) {
    // Up to two lines can go: first a "unit" line (any case), then a following "program" line
    // (exact case).
    if (Contains(toolkit::LowerCase(lines.Strings(0)), "unit")) lines.Delete(0);
    if (lines.Count() > 0 && Contains(lines.Strings(0), "program")) lines.Delete(0);
    return;
  }
  const std::string programLine = "program " + ProgramName(fileName) + ";";
  if (Contains(toolkit::LowerCase(lines.Strings(0)), "unit")) lines.SetStrings(0, programLine);
  // After the "unit" case this sees the new program line and writes the same text again.
  if (Contains(lines.Strings(0), "program")) lines.SetStrings(0, programLine);
}

std::string CommentOut(std::string_view selection) {
  std::string text;
  text.reserve(selection.size() + 2);
  text += '{';
  text += selection;
  text += '}';
  return text;
}

std::string SortLines(std::string_view selection) {
  toolkit::TStringList lines;
  lines.SetText(selection);
  std::vector<std::string> sorted;
  sorted.reserve(static_cast<std::size_t>(lines.Count()));
  for (int i = 0; i < lines.Count(); ++i) sorted.push_back(lines.Strings(i));
  // The stable sort keeps lines that compare equal in their first order; every line, the last one
  // too, ends in "\n" afterwards.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const std::string& a, const std::string& b) { return toolkit::AnsiCompareText(a, b) < 0; });
  std::string text;
  for (const std::string& line : sorted) text += line + "\n";
  return text;
}

std::vector<TMessageRow> ParseMessages(std::string_view messagesText) {
  std::vector<TMessageRow> rows;
  toolkit::TStringList lines;
  lines.SetText(messagesText);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string line = lines.Strings(i);
    if (Trim(line).empty()) continue;
    std::vector<std::string_view> fields;
    std::string_view rest = Trim(line);
    for (std::size_t bar = rest.find('|'); bar != std::string_view::npos; bar = rest.find('|')) {
      fields.push_back(rest.substr(0, bar));
      rest = rest.substr(bar + 1);
    }
    fields.push_back(rest);
    // Lines with fewer than four fields are skipped.
    if (fields.size() < 4) continue;
    TMessageRow row;
    row.row = Trim(fields[0]);
    row.col = Trim(fields[1]);
    // A "|" inside the message text stays part of it; the kind is always the last field.
    std::string message(fields[2]);
    // "3|5|a|b|Error" splits into five fields, so the message becomes "a|b" and the kind "Error".
    for (std::size_t f = 3; f + 1 < fields.size(); ++f) {
      message += '|';
      message += fields[f];
    }
    row.message = Trim(message);
    row.type = Trim(fields.back());
    // The whole line is searched, with a space before the word; a warning match wins over an error
    // match.
    row.image = Contains(line, "| Warning") ? 1 : Contains(line, "| Error") ? 2 : 0;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace velmora::ide
