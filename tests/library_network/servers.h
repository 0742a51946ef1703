// Helpers of the network tests: their base fixture, the servers they start on the loopback
// interface, certificates for HTTPS, and the process's open descriptors.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "library/network.h"

extern char** environ;

namespace velmora::testing {

// Debian's interpreter: the one first on PATH may lack Debian's modules (pyftpdlib).
inline constexpr char kPython[] = "/usr/bin/python3";

inline std::string NetworkFixture(const std::string& name) {
  const char* root = std::getenv("VELMORA_SOURCE_DIR");
  return std::string(root != nullptr ? root : VELMORA_SOURCE_DIR) + "/tests/library_network/fixtures/" + name;
}

// The command line that runs a fixture server script with the given arguments. No byte
// code is written beside the scripts.
inline std::vector<std::string> PythonFixture(const std::string& script, std::vector<std::string> arguments) {
  std::vector<std::string> command = {kPython, "-B", NetworkFixture(script)};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// Every request of a test goes to 127.0.0.1 itself, never through a proxy of the environment.
inline void ClearProxyEnvironment() {
  for (const char* name :
       {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY"}) {
    unsetenv(name);
  }
}

inline std::vector<char*> ArgumentVector(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs a program to its end with its output discarded; its exit status.
inline int RunQuietly(std::vector<std::string> arguments) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = ArgumentVector(arguments);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What fd gives within limit: up to the first line end when untilLineEnd, else everything
// until the writer closes it.
inline std::string ReadWithin(int fd, std::chrono::seconds limit, bool untilLineEnd) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!(untilLineEnd && text.find('\n') != std::string::npos) && std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Bytes of every value in a pattern that is no text, for transfers that must arrive unchanged.
inline std::string PatternBytes(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 13 + i / 256) & 0xff);
  return bytes;
}

// A server program started for one test. It announces the free port it listens on with a
// line "PORT <n>" on its standard output; it is stopped when the object goes.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> arguments) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<char*> argv = ArgumentVector(arguments);
    int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
      close(output[0]);
      throw std::runtime_error("cannot start " + arguments[0]);
    }
    std::string line = ReadWithin(output[0], std::chrono::seconds(15), true);
    close(output[0]);
    if (line.rfind("PORT ", 0) != 0) {
      Stop();
      throw std::runtime_error("server did not start: " + arguments.back());
    }
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
  }
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  std::uint16_t Port() const { return port_; }
  std::string PortText() const { return std::to_string(port_); }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 40; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  pid_t pid_ = 0;
  std::uint16_t port_ = 0;
};

// A TCP listener on 127.0.0.1 that accepts nothing and says nothing: the kernel completes
// connections to it, so a test can see whether anyone connected, or make a client wait.
class SilentListener {
 public:
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::string PortText() const { return std::to_string(port_); }
  bool SomeoneConnected() const {
    pollfd waiting{fd_, POLLIN, 0};
    return poll(&waiting, 1, 0) > 0;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A certificate and its key for a test HTTPS server, valid for the given subject
// alternative name ("IP:127.0.0.1", "DNS:localhost"). Self-signed, so it is trusted only
// where it is named as a certificate authority.
inline void MakeCertificate(const std::string& certificate, const std::string& key, const std::string& altName) {
  int status = RunQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", key, "-out", certificate, "-days", "2", "-subj", "/CN=velmora test",
                           "-addext", "subjectAltName=" + altName});
  if (status != 0) throw std::runtime_error("openssl could not make a certificate");
}

// Whether this process may send ICMP echoes at all: through a datagram socket (its group in
// net.ipv4.ping_group_range) or a raw one (CAP_NET_RAW).
inline bool CanSendEchoes() {
  for (int type : {SOCK_DGRAM, SOCK_RAW}) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

// The descriptors the process has open right now.
inline std::set<int> OpenDescriptors() {
  std::set<int> descriptors;
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return descriptors;
  int own = dirfd(folder);
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    int fd = std::atoi(entry->d_name);
    if (fd != own) descriptors.insert(fd);
  }
  closedir(folder);
  return descriptors;
}

// The base of the tests that make real calls: fresh settings, no proxies, waits short enough
// that a fault shows as a failure rather than as a test that waits for minutes, and a clock
// setter that only records, so that no test ever moves the machine's clock.
class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearProxyEnvironment();
    library::NetworkSettings& settings = library::NetworkConfiguration();
    settings = library::NetworkSettings{};
    settings.httpTimeout = std::chrono::milliseconds(3000);
    settings.ftpTimeout = std::chrono::milliseconds(3000);
    settings.timeServerTimeout = std::chrono::milliseconds(500);
    settings.setClock = [this](std::chrono::system_clock::time_point time) {
      clockSettings_.push_back(time);
      return true;
    };
  }
  void TearDown() override { library::NetworkConfiguration() = library::NetworkSettings{}; }

  std::vector<std::chrono::system_clock::time_point> clockSettings_;
};

}  // namespace velmora::testing
