#include "library/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "library/datetime.h"
#include "library/host_services.h"
#include "library/strings.h"
#include "library/support.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/text.h"

namespace velmora::library {
namespace {

// ---- Path texts ------------------------------------------------------------------------------

bool IsDelimiter(char c) { return c == '/' || c == '\\'; }

bool HasDriveColon(const std::string& path) {
  char c = path.size() >= 2 ? path[0] : '\0';
  return path.size() >= 2 && path[1] == ':' && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

// Where the name part starts: after the last delimiter, or after a leading drive colon.
std::size_t NameStart(const std::string& path) {
  std::size_t last = path.find_last_of("/\\");
  if (last != std::string::npos) return last + 1;
  return HasDriveColon(path) ? 2 : 0;
}

bool IsFolderEntry(const std::string& entry) { return !entry.empty() && entry.back() == '/'; }

// The folder part of a path the library built (only "/" separates there), the "/" included.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ---- File system basics ----------------------------------------------------------------------

struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> FolderId(const std::string& path) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now, so that a failure of the close can be seen.
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// A failure to open that may pass if tried again a moment later.
bool IsPassing(int error) {
  return error == EINTR || error == EAGAIN || error == EBUSY || error == ETXTBSY || error == EMFILE ||
         error == ENFILE || error == ENOMEM;
}

constexpr int kOpenAttempts = 3;
constexpr auto kOpenRetryDelay = std::chrono::milliseconds(10);

// Opens a copy's source. Non-blocking, so that a pipe without a writer cannot hang the
// call; the caller refuses anything but a regular file.
UniqueFd OpenSource(const std::string& path) {
  for (int attempt = 1;; ++attempt) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0 || attempt == kOpenAttempts || !IsPassing(errno)) return UniqueFd(fd);
    std::this_thread::sleep_for(kOpenRetryDelay);
  }
}

// Room left in a file name for the temporary file's prefix and suffix.
constexpr std::size_t kMaxTempBaseLength = 200;
constexpr int kTempNameAttempts = 100;

// Creates a new file beside target that no one else has opened. The leading dot keeps it
// out of the listers should the process die before it is renamed.
UniqueFd CreateTempBeside(const std::string& target, mode_t mode, std::string& tempPath) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string prefix = FolderOf(target) + "." +
                       std::string(toolkit::CutText(target.substr(FolderOf(target).size()), kMaxTempBaseLength)) + ".";
  static constexpr char kHex[] = "0123456789abcdef";
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::uint64_t number = generator();
    tempPath = prefix;
    for (int digit = 0; digit < 12; ++digit, number >>= 4) tempPath += kHex[number & 0xF];
    tempPath += ".tmp";
    int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return UniqueFd(fd);
  }
  return UniqueFd();
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Copies the file in (of the given size) from its start. The kernel copies where it can
// (and may share the blocks); whatever it declines, and files whose size says nothing
// (such as those of /proc), go through a buffer up to the end.
bool CopyData(int in, int out, off_t size) {
  off_t copied = 0;
  while (size > 0 && copied < size) {
    ssize_t count = copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(size - copied), 0);
    if (count > 0) {
      copied += count;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
        errno != EBADF && errno != EPERM) {
      return false;
    }
    break;  // declined, or the file ended early: the buffer takes over from here
  }
  if (size > 0 && copied == size) return true;
  char buffer[65536];
  for (;;) {
    ssize_t count = read(in, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return true;
    if (!WriteAll(out, buffer, static_cast<std::size_t>(count))) return false;
  }
}

// Copies the open source into a new temporary file beside target, with the source's
// permissions (and modification time when asked). On failure nothing is left behind.
bool CopyToTemp(int in, const struct stat& from, const std::string& target, bool preserveTime, std::string& tempPath) {
  UniqueFd out = CreateTempBeside(target, from.st_mode & 0777, tempPath);
  if (!out) return false;
  bool ok = CopyData(in, out.get(), from.st_size);
  if (ok && preserveTime) {
    timespec times[2] = {from.st_atim, from.st_mtim};
    ok = futimens(out.get(), times) == 0;
  }
  if (!out.Close()) ok = false;
  if (!ok) unlink(tempPath.c_str());
  return ok;
}

// How a copy treats a target that is a symbolic link.
enum class TargetLinks {
  kFollow,   // the file behind the link is replaced and the link stays
  kReplace,  // the link itself is replaced, so nothing outside the target's folder changes
};

// Copies a regular file over target through a temporary file and a rename, so a failed copy
// leaves the old target as it was. A read-only or non-regular target is refused.
bool CopyReplacing(const std::string& source, const std::string& destination, bool preserveTime, TargetLinks links) {
  if (source.empty() || destination.empty()) return false;
  UniqueFd in = OpenSource(source);
  struct stat from;
  if (!in || fstat(in.get(), &from) != 0 || !S_ISREG(from.st_mode)) return false;

  std::string target = destination;
  struct stat to;
  bool exists = lstat(target.c_str(), &to) == 0;
  if (exists && S_ISLNK(to.st_mode) && links == TargetLinks::kFollow) {
    if (char* resolved = realpath(destination.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
      exists = lstat(target.c_str(), &to) == 0;
    }
  }
  if (exists && !S_ISLNK(to.st_mode)) {
    if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) return true;  // already the same file
    if (!S_ISREG(to.st_mode)) return false;
    // No write permission bit means read-only, also for a superuser, who could replace it.
    if ((to.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) return false;
  }

  std::string temp;
  if (!CopyToTemp(in.get(), from, target, preserveTime, temp)) return false;
  if (rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// Renames without ever replacing an existing to.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // A file system without the no-replace rename: test, then rename.
  struct stat existing;
  if (lstat(to.c_str(), &existing) == 0) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

// Moves a regular file to another file system: copy beside the new name, put it in place
// unless the name is taken, then delete the old file (or undo when that is refused).
bool MoveAcrossFileSystems(const std::string& oldName, const std::string& newName) {
  struct stat link;
  if (lstat(oldName.c_str(), &link) != 0 || !S_ISREG(link.st_mode)) return false;
  UniqueFd in = OpenSource(oldName);
  struct stat from;
  if (!in || fstat(in.get(), &from) != 0) return false;
  std::string temp;
  if (!CopyToTemp(in.get(), from, newName, true, temp)) return false;
  if (!RenameNoReplace(temp, newName)) {
    unlink(temp.c_str());
    return false;
  }
  if (unlink(oldName.c_str()) != 0) {
    unlink(newName.c_str());
    return false;
  }
  return true;
}

// Creates path and its missing parents (only "/" separates, as in every path the system
// builds); true when the folder exists afterwards.
bool ForceFolders(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || IsDirectory(path)) return !path.empty();
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) ForceFolders(path.substr(0, slash));
  mkdir(path.c_str(), 0777);
  return IsDirectory(path);
}

// Makes the folders of a run of targets, which mostly share their folder with the one
// before; a folder is made once per run of entries in it.
class FolderMaker {
 public:
  void Make(const std::string& folder) {
    if (folder == last_) return;
    ForceFolders(folder);
    last_ = folder;
  }

 private:
  std::string last_;
};

// ---- Listing ---------------------------------------------------------------------------------

struct FolderEntry {
  std::string name;
  bool folder;
};

// The visible entries of a folder in name order. Files are everything but folders, links to
// files included; links to folders are left out, so a walk stays inside its tree and cannot
// loop. The excluded folder (the other tree of a tree operation) is left out as well. A
// folder that cannot be read has no entries.
std::vector<FolderEntry> ReadFolder(const std::string& folder, const std::optional<FileId>& excluded) {
  std::vector<FolderEntry> entries;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return entries;
  int fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
    unsigned char type = entry->d_type;
    struct stat info;
    if (type == DT_UNKNOWN || type == DT_LNK) {
      bool link = type == DT_LNK;
      if (!link) {
        if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        link = S_ISLNK(info.st_mode);
        type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
      }
      if (link) {
        if (fstatat(fd, entry->d_name, &info, 0) != 0 || S_ISDIR(info.st_mode)) continue;  // dangling, or a folder
        type = DT_REG;
      }
    }
    bool isFolder = type == DT_DIR;
    if (isFolder && excluded && fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        FileId{info.st_dev, info.st_ino} == *excluded) {
      continue;
    }
    entries.push_back({entry->d_name, isFolder});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

// The file lister: hands the path of every visible file below folder (which ends with "/")
// to addFile, and descends into sub-folders when recurse is set. When addFile throws, the
// folder's listing ends there, onError runs and the result is false; the parent folder goes
// on with its next entry.
template <class AddFile, class OnError>
bool ListFiles(const std::string& folder, bool recurse, const std::optional<FileId>& excluded, AddFile& addFile,
               OnError& onError) {
  try {
    for (const FolderEntry& entry : ReadFolder(folder, excluded)) {
      if (!entry.folder) {
        addFile(folder, entry.name);
      } else if (recurse) {
        ListFiles(folder + entry.name + '/', recurse, excluded, addFile, onError);
      }
    }
    return true;
  } catch (const std::exception&) {
    onError();
    return false;
  }
}

// "*.*" passes every file; any other filter passes a file whose extension (from its last
// dot, the dot included), upper-cased, occurs in the upper-cased filter.
class ExtensionFilter {
 public:
  explicit ExtensionFilter(const std::string& filter) : all_(filter == "*.*"), filter_(toolkit::UpperCase(filter)) {}

  bool Passes(const std::string& name) const {
    if (all_) return true;
    std::size_t dot = name.rfind('.');
    return dot != std::string::npos && filter_.find(toolkit::UpperCase(name.substr(dot))) != std::string::npos;
  }

 private:
  bool all_;
  std::string filter_;
};

// The tree lister: every file below root (which ends with "/"), and each first-level folder
// as its own entry ending in "/" just before its contents. The excluded folder is skipped.
std::vector<std::string> ListTree(const std::string& root, const std::optional<FileId>& excluded) {
  std::vector<std::string> entries;
  auto addFile = [&entries](const std::string& folder, const std::string& name) { entries.push_back(folder + name); };
  auto onError = [] {};
  for (const FolderEntry& entry : ReadFolder(root, excluded)) {
    if (!entry.folder) {
      addFile(root, entry.name);
      continue;
    }
    std::string folder = root + entry.name + '/';
    entries.push_back(folder);
    ListFiles(folder, true, excluded, addFile, onError);
  }
  return entries;
}

// The path in the other tree: every entry of a listing starts with the root it was listed
// from, and only that leading root is swapped. (Swapping every occurrence of the root's
// text would also rewrite sub-folders whose names happen to end the same way.)
std::string Counterpart(const std::string& entry, const std::string& fromRoot, const std::string& toRoot) {
  return toRoot + entry.substr(fromRoot.size());
}

// Packed stamps compare by their bits: years from 2044 on set the top bit.
bool Older(std::int32_t a, std::int32_t b) { return static_cast<std::uint32_t>(a) < static_cast<std::uint32_t>(b); }

bool CopyForTree(const std::string& source, const std::string& target) {
  return CopyReplacing(source, target, true, TargetLinks::kReplace);
}

// The two trees of a tree operation, each ending with "/", and the folders they name.
struct TreePair {
  std::string source;
  std::string destination;
  std::optional<FileId> sourceId;
  std::optional<FileId> destinationId;

  // Creates the destination (an empty one raises, as dirForce does).
  TreePair(const std::string& from, const std::string& to) : source(Backslash(from)), destination(Backslash(to)) {
    dirForce(destination);
    sourceId = FolderId(source);
    destinationId = FolderId(destination);
  }
  bool SameFolder() const { return sourceId && sourceId == destinationId; }
};

// The pass dirSync and dirMaster share: every source file goes to the destination when it
// is missing there or older there, and comes back when the destination's is newer.
void CopyNewerBothWays(const TreePair& trees) {
  FolderMaker folders;
  for (const std::string& entry : ListTree(trees.source, trees.destinationId)) {
    std::string target = Counterpart(entry, trees.source, trees.destination);
    folders.Make(FolderOf(target));
    if (!IsFolderEntry(entry)) {
      if (!fileExists(target)) {
        CopyForTree(entry, target);
      } else if (std::int32_t targetAge = FileAge(target), sourceAge = FileAge(entry); Older(targetAge, sourceAge)) {
        CopyForTree(entry, target);
      } else if (Older(sourceAge, targetAge)) {
        CopyForTree(target, entry);
      }
    }
    ProcessMessages();
  }
}

}  // namespace

// ---- Files ---------------------------------------------------------------------------------

bool fileExists(const std::string& filename) {
  struct stat info;
  return !filename.empty() && stat(filename.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool fileCopy(const std::string& SrcFilename, const std::string& DestFilename, bool PreserveTime) {
  return CopyReplacing(SrcFilename, DestFilename, PreserveTime, TargetLinks::kFollow);
}

bool fileDelete(const std::string& Filename) {
  struct stat info;
  if (Filename.empty() || lstat(Filename.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return unlink(Filename.c_str()) == 0;
}

bool fileRename(const std::string& OldName, const std::string& NewName) {
  if (OldName.empty() || NewName.empty()) return false;
  if (RenameNoReplace(OldName, NewName)) return true;
  return errno == EXDEV && MoveAcrossFileSystems(OldName, NewName);
}

void fileLog(const std::string& Filename, const std::string& Entry) {
  TStringList lines;
  if (fileExists(Filename)) lines.LoadFromFile(Filename);
  lines.Add(DateTimeText(CurrentDateTime()) + " - " + Entry);
  lines.SetLineBreak("\r\n");
  lines.SaveToFile(Filename);
}

bool fileList(const std::string& FDirectory, const std::string& Filter, TStringList*& lst, bool Recurse) {
  TStringList& list = RequireList(lst, "fileList");
  std::string folder = Backslash(FDirectory);
  if (folder.empty()) return true;
  ExtensionFilter filter(Filter);
  UpdateGuard guard(list);
  auto addFile = [&list, &filter](const std::string& inFolder, const std::string& name) {
    if (filter.Passes(name)) list.Add(inFolder + name);
  };
  auto onError = [&list] { list.Clear(); };
  return ListFiles(folder, Recurse, std::nullopt, addFile, onError);
}

// ---- Folders -------------------------------------------------------------------------------

bool dirCreate(const std::string& NewDir) { return !NewDir.empty() && mkdir(NewDir.c_str(), 0777) == 0; }

bool dirForce(const std::string& Dir) {
  if (Dir.empty()) throw toolkit::EInOutError("Cannot create empty directory", 0);
  return ForceFolders(Dir);
}

bool dirRemove(const std::string& Dir) { return !Dir.empty() && rmdir(Dir.c_str()) == 0; }

void dirCopy(const std::string& Source, const std::string& Destination) {
  TreePair trees(Source, Destination);
  if (trees.SameFolder()) return;
  FolderMaker folders;
  for (const std::string& entry : ListTree(trees.source, trees.destinationId)) {
    std::string target = Counterpart(entry, trees.source, trees.destination);
    folders.Make(FolderOf(target));
    if (!IsFolderEntry(entry) && !CopyForTree(entry, target)) {
      DebugLog("Unable to copy file : " + entry + " to " + target);
    }
    ProcessMessages();
  }
}

void dirSync(const std::string& Source, const std::string& Destination) {
  TreePair trees(Source, Destination);
  if (trees.SameFolder()) return;
  CopyNewerBothWays(trees);
  // Files only the destination has go back, into folders the source has.
  for (const std::string& entry : ListTree(trees.destination, trees.sourceId)) {
    std::string back = Counterpart(entry, trees.destination, trees.source);
    if (IsFolderEntry(back)) {
      ForceFolders(back);
    } else if (!fileExists(back)) {
      CopyForTree(entry, back);  // fails where the folder is missing: no folders are made here
    }
    ProcessMessages();
  }
}

void dirMaster(const std::string& Master, const std::string& Submissive) {
  // A missing master would otherwise empty the submissive tree: a typo must not cost files.
  if (!IsDirectory(Backslash(Master))) {
    if (Submissive.empty()) dirForce(Submissive);
    return;
  }
  TreePair trees(Master, Submissive);
  if (trees.SameFolder()) return;
  CopyNewerBothWays(trees);
  for (const std::string& entry : ListTree(trees.destination, trees.sourceId)) {
    if (fileExists(Counterpart(entry, trees.destination, trees.source))) continue;
    if (IsFolderEntry(entry)) {
      rmdir(entry.c_str());  // only an empty folder goes
    } else if (unlink(entry.c_str()) == 0 && FolderOf(entry) != trees.destination) {
      rmdir(FolderOf(entry).c_str());  // the file's folder, if that left it empty
    }
    ProcessMessages();
  }
}

// ---- Path names ----------------------------------------------------------------------------

std::string ExtractFilePath(const std::string& FileName) { return FileName.substr(0, NameStart(FileName)); }

std::string ExtractFileDir(const std::string& filename) {
  std::size_t end = NameStart(filename);
  // Drop the final delimiter, except the root's, a drive's ("C:\") and a doubled one's.
  if (end >= 2 && IsDelimiter(filename[end - 1]) && !IsDelimiter(filename[end - 2]) &&
      !(end == 3 && HasDriveColon(filename))) {
    --end;
  }
  return filename.substr(0, end);
}

std::string ExtractFileName(const std::string& filename) { return filename.substr(NameStart(filename)); }

std::string ExtractFileExt(const std::string& filename) {
  std::size_t start = NameStart(filename);
  std::size_t dot = filename.rfind('.');
  if (dot == std::string::npos || dot <= start) return {};
  return filename.substr(dot);
}

std::string ExtractFileDrive(const std::string& filename) {
  if (HasDriveColon(filename)) return filename.substr(0, 2);
  if (filename.size() < 2 || !IsDelimiter(filename[0]) || !IsDelimiter(filename[1])) return {};
  // Two delimiters, the server, a delimiter, the share: up to the delimiter after the share.
  std::size_t server = filename.find_first_of("/\\", 2);
  if (server == std::string::npos) return filename;
  std::size_t share = filename.find_first_of("/\\", server + 1);
  return share == std::string::npos ? filename : filename.substr(0, share);
}

std::string ExtractShortPathName(const std::string& filename) {
  if (filename.empty()) return {};
  char* resolved = realpath(filename.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result = resolved;
  std::free(resolved);
  return result;
}

std::string ChangeFileExt(const std::string& filename, const std::string& ext) {
  return filename.substr(0, filename.size() - ExtractFileExt(filename).size()) + ext;
}

// ---- Helpers -------------------------------------------------------------------------------

std::int32_t FileAge(const std::string& filename) {
  struct stat info;
  if (filename.empty() || stat(filename.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
  tm local{};
  if (localtime_r(&info.st_mtime, &local) == nullptr) return -1;
  // The stamp holds the years 1980 to 2107.
  std::uint32_t year = static_cast<std::uint32_t>(std::clamp(local.tm_year + 1900, 1980, 2107) - 1980);
  std::uint32_t stamp = year << 25 | static_cast<std::uint32_t>(local.tm_mon + 1) << 21 |
                        static_cast<std::uint32_t>(local.tm_mday) << 16 |
                        static_cast<std::uint32_t>(local.tm_hour) << 11 |
                        static_cast<std::uint32_t>(local.tm_min) << 5 | static_cast<std::uint32_t>(local.tm_sec / 2);
  return static_cast<std::int32_t>(stamp);
}

}  // namespace velmora::library
