// A short tour of what exists so far: the class layer's string list and the INI store.
// It writes a settings file in a temporary folder, reads it back and shows that storing
// the same values again does not rewrite the file.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "inistore/bigini.h"
#include "toolkit/core/fileio.h"
#include "toolkit/core/stringlist.h"

namespace {

using velmora::inistore::TBigIniFile;
using velmora::toolkit::TStringList;

// Prints the title, then each line after "    | ", dropping a trailing '\r' so that CRLF text
// shows cleanly: "a\r\nb\n" prints "a" and "b", and a final newline adds no empty line.
void Show(const std::string& title, const std::string& text) {
  std::printf("%s\n", title.c_str());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::printf("    | %s\n", line.c_str());
    start = end + 1;
  }
}

std::string FileText(const std::string& path) {
  std::string text;
  // Whatever ReadWholeFile leaves in `text` is returned; its result is not checked.
  velmora::toolkit::ReadWholeFile(path, text);
  return text;
}

int Run(const std::string& folder) {
  const std::string path = folder + "/velpad.ini";

  TStringList recent;
  // The quoted entry keeps its embedded space as one line, so the list holds three lines.
  recent.SetCommaText("/home/ann/report.Velmora,\"/home/ann/My Scripts/backup.Velmora\",/tmp/try.Velmora");
  std::printf("A string list from comma text has %d lines; sorted it reads:\n", recent.Count());
  TStringList sorted;
  // Sorted is set before Assign so the copied lines go into a list that is already sorted.
  sorted.SetSorted(true);
  sorted.Assign(&recent);
  for (int i = 0; i < sorted.Count(); ++i) std::printf("    %d. %s\n", i + 1, sorted.Strings(i).c_str());

  std::printf("\nWriting %s with TBigIniFile ...\n", path.c_str());
  {
    TBigIniFile ini(path);
    ini.WriteString("Editor", "Font", "DejaVu Sans Mono");
    ini.WriteInteger("Editor", "FontSize", 11);
    ini.WriteBool("Editor", "ShowGutter", true);
    ini.WriteColor("Editor", "Background", velmora::toolkit::clWhite);
    ini.WriteColor("Editor", "Selection", 0x00F0D0A0);
    ini.WriteList("Recent", recent);
    ini.UpdateFile();
  }
  Show("The file now holds:", FileText(path));

  TBigIniFile ini(path);
  // Section and key are given here in a different case than when they were written.
  std::printf("\nRead back: Font=\"%s\", FontSize=%d, ShowGutter=%s, Selection=$%08X\n",
              ini.ReadString("editor", "font", "?").c_str(), ini.ReadInteger("Editor", "FontSize", 0),
              ini.ReadBool("Editor", "ShowGutter", false) ? "true" : "false",
              static_cast<unsigned>(ini.ReadColor("Editor", "Selection", 0)));
  TStringList list;
  ini.ReadList("Recent", list, "");
  std::printf("Recent files read back as a list: %s\n", list.CommaText().c_str());

  // Writing values equal to the stored ones is meant to leave Modified false, as the next line
  // reports.
  ini.WriteInteger("Editor", "FontSize", 11);
  ini.WriteList("Recent", recent);
  std::printf("Writing the same values again leaves the store %s.\n", ini.Modified() ? "modified" : "unmodified");
  ini.WriteInteger("Editor", "FontSize", 12);
  std::printf("A new font size makes it %s; UpdateFile writes it.\n", ini.Modified() ? "modified" : "unmodified");
  ini.UpdateFile();
  std::printf("FontSize in the file is now %d.\n", TBigIniFile(path).ReadInteger("Editor", "FontSize", 0));
  return 0;
}

}  // namespace

int main() {
  // mkdtemp replaces the trailing XXXXXX in place, through the string's own buffer.
  std::string folder = (std::filesystem::temp_directory_path() / "velmora-demo-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("velmora-demo: cannot create a temporary folder");
    return 1;
  }
  // Status stays 1 when Run throws, and the folder is removed in either case.
  int status = 1;
  try {
    status = Run(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-demo: %s\n", e.what());
  }
  std::filesystem::remove_all(folder);
  return status;
}
