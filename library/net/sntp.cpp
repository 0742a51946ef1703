#include "library/net/sntp.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <random>

#include "library/net/descriptor.h"

namespace velmora::library::net {
namespace {

using SystemClock = std::chrono::system_clock;
using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kPacketSize = 48;
constexpr std::uint8_t kVersion = 4;
constexpr std::uint8_t kModeClient = 3;
constexpr std::uint8_t kModeServer = 4;
constexpr std::uint8_t kLeapAlarm = 3;  // the server's clock is not synchronised
constexpr std::uint8_t kMaxStratum = 15;
// Seconds from the NTP epoch (1900-01-01) to the Unix epoch (1970-01-01).
constexpr std::int64_t kNtpToUnixSeconds = 2208988800LL;
constexpr std::size_t kOriginateOffset = 24;
constexpr std::size_t kReceiveOffset = 32;
constexpr std::size_t kTransmitOffset = 40;

using Packet = std::array<unsigned char, kPacketSize>;

std::uint64_t ReadU64(const unsigned char* p) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | p[i];
  return value;
}

void WriteU64(unsigned char* p, std::uint64_t value) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<unsigned char>(value & 0xff);
    value >>= 8;
  }
}

// An NTP timestamp (32.32 fixed point seconds since 1900) as a time point. Timestamps whose
// top bit is clear belong to the era that begins in 2036 (RFC 4330, section 3).
SystemClock::time_point FromNtp(std::uint64_t stamp) {
  std::int64_t seconds = static_cast<std::int64_t>(stamp >> 32);
  if ((seconds & 0x80000000LL) == 0) seconds += 0x100000000LL;
  auto fraction = static_cast<std::int64_t>(((stamp & 0xffffffffULL) * 1000000000ULL) >> 32);
  return SystemClock::time_point(std::chrono::duration_cast<SystemClock::duration>(
      std::chrono::seconds(seconds - kNtpToUnixSeconds) + std::chrono::nanoseconds(fraction)));
}

int PollTimeout(SteadyClock::time_point deadline) {
  auto left = deadline - SteadyClock::now();
  if (left <= SteadyClock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

enum class Outcome { Valid, Invalid, NoAnswer };

// Sends one request to the connected socket and reads replies until the one answering it.
Outcome Exchange(int fd, SteadyClock::time_point deadline, std::chrono::nanoseconds& offset) {
  // The transmit field carries a random nonce instead of our time: the server copies it into
  // its reply's originate field, so a forged or stale reply is recognised. Our own send time
  // is kept here.
  std::random_device random;
  std::uint64_t nonce = (std::uint64_t{random()} << 32) | random();
  Packet request{};
  request[0] = static_cast<unsigned char>((kVersion << 3) | kModeClient);
  WriteU64(&request[kTransmitOffset], nonce);

  SystemClock::time_point sent = SystemClock::now();
  if (send(fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return Outcome::NoAnswer;
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, PollTimeout(deadline)) <= 0) return Outcome::NoAnswer;
    Packet reply{};
    ssize_t length = recv(fd, reply.data(), reply.size(), MSG_DONTWAIT);
    SystemClock::time_point arrived = SystemClock::now();
    if (length < 0) {
      // A refused port shows up here as soon as the ICMP error arrives.
      if (errno == EAGAIN || errno == EINTR) continue;
      return Outcome::NoAnswer;
    }
    if (length < static_cast<ssize_t>(kPacketSize)) continue;
    if (ReadU64(&reply[kOriginateOffset]) != nonce) continue;  // not an answer to this request

    std::uint8_t leap = reply[0] >> 6;
    std::uint8_t version = (reply[0] >> 3) & 7;
    std::uint8_t mode = reply[0] & 7;
    std::uint8_t stratum = reply[1];
    std::uint64_t received = ReadU64(&reply[kReceiveOffset]);
    std::uint64_t transmitted = ReadU64(&reply[kTransmitOffset]);
    // Stratum 0 is a "kiss-o'-death" refusal; a zero transmit time is no time at all.
    if (mode != kModeServer || version == 0 || leap == kLeapAlarm || stratum == 0 || stratum > kMaxStratum ||
        transmitted == 0 || received == 0) {
      return Outcome::Invalid;
    }
    offset = ((FromNtp(received) - sent) + (FromNtp(transmitted) - arrived)) / 2;
    return Outcome::Valid;
  }
}

}  // namespace

std::optional<std::chrono::nanoseconds> QueryClockOffset(const std::string& host, std::uint16_t port,
                                                         std::chrono::milliseconds timeout) {
  if (host.empty()) return std::nullopt;
  SteadyClock::time_point deadline = SteadyClock::now() + timeout;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return std::nullopt;

  std::optional<std::chrono::nanoseconds> result;
  for (addrinfo* address = found; address != nullptr && SteadyClock::now() < deadline; address = address->ai_next) {
    UniqueDescriptor socket(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol));
    // Connecting makes the kernel drop datagrams from anyone but the server and report a
    // refused port at once.
    if (!socket.IsOpen() || connect(socket.get(), address->ai_addr, address->ai_addrlen) != 0) continue;
    std::chrono::nanoseconds offset{};
    Outcome outcome = Exchange(socket.get(), deadline, offset);
    if (outcome == Outcome::Valid) result = offset;
    if (outcome != Outcome::NoAnswer) break;
  }
  freeaddrinfo(found);
  return result;
}

bool SetSystemClock(std::chrono::system_clock::time_point now) {
  auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  timespec value{};
  value.tv_sec = static_cast<time_t>(std::chrono::floor<std::chrono::seconds>(sinceEpoch).count());
  value.tv_nsec = static_cast<long>((sinceEpoch - std::chrono::seconds(value.tv_sec)).count());
  return clock_settime(CLOCK_REALTIME, &value) == 0;
}

}  // namespace velmora::library::net
