// Ownership of a file descriptor (a file or a socket) for the length of one call.
#pragma once

#include <unistd.h>

namespace velmora::library::net {

class UniqueDescriptor {
 public:
  explicit UniqueDescriptor(int fd) : fd_(fd) {}
  ~UniqueDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueDescriptor(const UniqueDescriptor&) = delete;
  UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;

  // A reference, as libcurl's read and write callbacks take the descriptor's address.
  int& get() { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace velmora::library::net
