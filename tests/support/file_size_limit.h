// Runs an action under a small file size limit, so that writes fail part-way the way they
// do on a full disk (the signal the limit raises is ignored; write then fails with EFBIG).
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace velmora::testing {

template <typename Action>
void WithFileSizeLimit(rlim_t bytes, Action action) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limited);
  try {
    action();
  } catch (...) {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    throw;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);
}

}  // namespace velmora::testing
