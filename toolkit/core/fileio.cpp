#include "toolkit/core/fileio.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <system_error>

namespace velmora::toolkit {
namespace {

// Hops of symbolic links followed before giving up, as the kernel does (ELOOP).
constexpr int kMaxLinkHops = 40;
// Room kept in a folder entry's name for the temporary file's prefix and suffix.
constexpr std::size_t kMaxTempBaseLength = 200;
constexpr int kTempNameAttempts = 100;

FileResult Failure(int error) { return {error, std::generic_category().message(error)}; }

std::string ParentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with symbolic links at its end followed, so the file behind them is replaced
// and the links stay links. A dangling link resolves to the path it names.
FileResult ResolveLinks(const std::string& path, std::string& resolved) {
  resolved = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    if (lstat(resolved.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096), '\0');
    ssize_t length = readlink(resolved.c_str(), target.data(), target.size());
    if (length < 0) return Failure(errno);
    target.resize(static_cast<std::size_t>(length));
    resolved = (!target.empty() && target[0] == '/') ? target : ParentOf(resolved) + "/" + target;
  }
  return Failure(ELOOP);
}

FileResult WriteAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t written = write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failure(errno);
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

FileResult WriteInPlace(const std::string& path, std::string_view contents) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return Failure(errno);
  FileResult result = WriteAll(fd, contents);
  if (close(fd) != 0 && result.Ok()) result = Failure(errno);
  return result;
}

// Creates a new, empty file beside target that nobody else has opened.
int CreateTempFile(const std::string& target, std::string& tempPath, int& error) {
  std::string base = BaseOf(target).substr(0, kMaxTempBaseLength);
  std::string prefix = ParentOf(target) + "/." + base + ".tmp";
  std::random_device seed;
  std::mt19937 generator(seed());
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    tempPath = prefix + std::to_string(generator() % 1000000000u);
    int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  error = errno;
  return -1;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Makes the pages of a fresh buffer in one call: a big file read page by page into new
// memory pays a fault for every 4 KB. A kernel without the call just leaves it to faults.
void PrepareBuffer(char* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::size_t kWorthIt = std::size_t{256} << 10;
  if (size < kWorthIt) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

FileResult ReadWholeFile(const std::string& path, std::string& contents) {
  contents.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure(errno);
  struct stat info;
  std::size_t expected = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) expected = static_cast<std::size_t>(info.st_size);
  FileResult result;
  // The bytes go straight into the string; a file that grew meanwhile, or one with no
  // size (a pipe), is read on through a buffer.
  std::size_t filled = 0;
  if (expected > 0) {
    contents.reserve(expected);
    PrepareBuffer(contents.data(), expected);
    contents.resize(expected);
    while (filled < expected) {
      ssize_t count = read(fd, contents.data() + filled, expected - filled);
      if (count < 0) {
        if (errno == EINTR) continue;
        result = Failure(errno);
        break;
      }
      if (count == 0) break;
      filled += static_cast<std::size_t>(count);
    }
    contents.resize(filled);
  }
  if (result.Ok() && filled == expected) {
    char buffer[65536];
    for (;;) {
      ssize_t count = read(fd, buffer, sizeof buffer);
      if (count < 0) {
        if (errno == EINTR) continue;
        result = Failure(errno);
        break;
      }
      if (count == 0) break;
      contents.append(buffer, static_cast<std::size_t>(count));
    }
  }
  close(fd);
  if (!result.Ok()) contents.clear();
  return result;
}

FileResult WriteWholeFile(const std::string& path, std::string_view contents) {
  std::string target;
  if (FileResult resolved = ResolveLinks(path, target); !resolved.Ok()) return resolved;

  struct stat old;
  bool exists = stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return Failure(errno);
  if (exists) {
    if (S_ISDIR(old.st_mode)) return Failure(EISDIR);
    if (!S_ISREG(old.st_mode)) return WriteInPlace(target, contents);
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return {EACCES, "the file is read-only"};
    if (access(target.c_str(), W_OK) != 0) return Failure(errno);
  }

  std::string tempPath;
  int error = 0;
  int fd = CreateTempFile(target, tempPath, error);
  if (fd < 0) return Failure(error);

  FileResult result;
  if (exists) {
    // Keep the old file's owner and mode; only a privileged process can give a file away,
    // so a refused change of owner is not an error.
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      [[maybe_unused]] int refused = fchown(fd, old.st_uid, old.st_gid);
    }
    if (fchmod(fd, old.st_mode & 07777) != 0) result = Failure(errno);
  }
  if (result.Ok()) result = WriteAll(fd, contents);
  if (result.Ok() && fsync(fd) != 0) result = Failure(errno);
  if (close(fd) != 0 && result.Ok()) result = Failure(errno);
  if (result.Ok() && rename(tempPath.c_str(), target.c_str()) != 0) result = Failure(errno);
  if (!result.Ok()) {
    unlink(tempPath.c_str());
    return result;
  }

  // Make the rename itself durable; a folder that cannot be synced still holds the file.
  int folder = open(ParentOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return {};
}

}  // namespace velmora::toolkit
