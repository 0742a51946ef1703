// A download target that is replaced only by a complete file, so a failed transfer never
// destroys what was there before nor leaves half a file behind.
#pragma once

#include <string>

namespace velmora::library::net {

class ReplacementFile {
 public:
  // Creates an empty hidden file in target's folder to write into; check IsOpen. A
  // symbolic link at target is followed, so Commit replaces the file it points to.
  explicit ReplacementFile(const std::string& target);
  // Removes the hidden file unless it was committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool IsOpen() const { return descriptor_ >= 0; }
  int& Descriptor() { return descriptor_; }

  // Flushes the written data to disk and moves it over target, keeping the permissions of
  // the file it replaces. False (target untouched) when any step fails.
  bool Commit();

 private:
  std::string target_;
  std::string temporary_;
  int descriptor_ = -1;
};

}  // namespace velmora::library::net
