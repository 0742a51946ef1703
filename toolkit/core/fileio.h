// Whole-file reading and writing for the class layer (string lists, the INI store).
//
// Writing never destroys the old contents on failure: the new text goes to a temporary
// file in the same folder, is flushed to disk and then renamed over the old file, which
// keeps the old file's permissions (and its owner where the process may set it). A
// symbolic link is followed, so the file it points to is replaced and the link stays.
#pragma once

#include <string>
#include <string_view>

namespace velmora::toolkit {

// The outcome of a file operation: error is 0 on success, else the system's error number
// (errno), with a short reason for messages.
struct FileResult {
  int error = 0;
  std::string reason;

  bool Ok() const noexcept { return error == 0; }
};

// True for an existing path that is not a directory.
bool FileExists(const std::string& path);

// Reads the whole file into contents. A missing file gives ENOENT.
FileResult ReadWholeFile(const std::string& path, std::string& contents);

// Replaces the file's contents (creating it when missing) as described above. A file
// without any write permission bit counts as read-only and is refused with EACCES, also
// for a superuser, as a read-only file is on other systems. Targets that are not regular
// files (devices, pipes) are written in place.
FileResult WriteWholeFile(const std::string& path, std::string_view contents);

}  // namespace velmora::toolkit
