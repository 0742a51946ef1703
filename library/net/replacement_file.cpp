/*
 * Writes a download into a hidden file beside the target, opened with a fresh random name, and
 * Commit flushes, closes and renames it over the target. The destructor closes and deletes that
 * file unless Commit succeeded, so it is left behind only if Commit fails.
 */
#include "library/net/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

namespace velmora::library::net {
namespace {

// Names are retried only while open fails with EEXIST.
constexpr int kNameAttempts = 50;

}  // namespace

ReplacementFile::ReplacementFile(const std::string& target) : target_(target) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
  if (!error) target_ = resolved.string();
  std::filesystem::path path(target_);
  if (!path.has_filename()) return;

  std::random_device random;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name(1, '.');
    // For "/d/a.zip" this gives a name like "/d/.a.zip.part123456789".
    name.append(path.filename().string()).append(".part").append(std::to_string(random() % 1000000000U));
    std::string candidate = (path.parent_path() / name).string();
    descriptor_ = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) {
      temporary_ = candidate;
      return;
    }
    if (errno != EEXIST) return;
  }
}

ReplacementFile::~ReplacementFile() {
  if (descriptor_ >= 0) close(descriptor_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool ReplacementFile::Commit() {
  if (descriptor_ < 0) return false;
  struct stat existing;
  if (stat(target_.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return false;
    fchmod(descriptor_, existing.st_mode & 07777);
  }
  bool flushed = fsync(descriptor_) == 0;
  bool closed = close(descriptor_) == 0;
  // Cleared even on failure so the destructor never closes it twice, while temporary_ stays set so
  // the destructor removes the file.
  descriptor_ = -1;
  if (!flushed || !closed || rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  temporary_.clear();
  return true;
}

}  // namespace velmora::library::net
