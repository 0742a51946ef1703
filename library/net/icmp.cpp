#include "library/net/icmp.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <random>

namespace velmora::library::net {
namespace {

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kUnreachable = 3;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kTimeExceeded = 11;
constexpr std::uint8_t kParameterProblem = 12;

constexpr std::size_t kHeaderSize = 8;
// The payload size most systems' ping tools send by default.
constexpr std::size_t kPayloadSize = 32;
constexpr std::size_t kReceiveBufferSize = 2048;

using Clock = std::chrono::steady_clock;

std::uint16_t Checksum(const unsigned char* data, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < length; i += 2) sum += (std::uint32_t{data[i]} << 8) | data[i + 1];
  if (length % 2 != 0) sum += std::uint32_t{data[length - 1]} << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::uint16_t ReadU16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

void WriteU16(unsigned char* p, std::uint16_t value) {
  p[0] = static_cast<unsigned char>(value >> 8);
  p[1] = static_cast<unsigned char>(value & 0xff);
}

std::string DottedAddress(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

std::int32_t MillisecondsSince(Clock::time_point start) {
  return static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Milliseconds left until deadline for poll, rounded up so a short wait is not a busy loop.
int PollTimeout(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Types of ICMP error messages that can carry our echo request back to us. Redirects and
// source quench are advice to the sender, not a failure of the echo, and are passed over.
bool IsErrorAboutEcho(std::uint8_t type) {
  return type == kUnreachable || type == kTimeExceeded || type == kParameterProblem;
}

}  // namespace

std::string_view IcmpErrorText(IcmpError error) noexcept {
  switch (error) {
    case IcmpError::None:
      return "";
    case IcmpError::Other:
      return "Unknown error";
    case IcmpError::TtlExceeded:
      return "TTL Exceeded";
    case IcmpError::UnreachableOther:
      return "Unknown unreachable";
    case IcmpError::UnreachableRoute:
      return "No route to destination";
    case IcmpError::UnreachableAdmin:
      return "Administratively prohibited";
    case IcmpError::UnreachableAddress:
      return "Address unreachable";
    case IcmpError::UnreachablePort:
      return "Port unreachable";
  }
  return "Unknown error";
}

IcmpError ClassifyIcmp(std::uint8_t type, std::uint8_t code) noexcept {
  if (type == kEchoReply) return IcmpError::None;
  if (type == kTimeExceeded) return IcmpError::TtlExceeded;
  if (type != kUnreachable) return IcmpError::Other;
  switch (code) {
    case 0:   // network unreachable
    case 6:   // destination network unknown
    case 11:  // network unreachable for the type of service
      return IcmpError::UnreachableRoute;
    case 1:   // host unreachable
    case 7:   // destination host unknown
    case 12:  // host unreachable for the type of service
      return IcmpError::UnreachableAddress;
    case 3:
      return IcmpError::UnreachablePort;
    case 9:   // network administratively prohibited
    case 10:  // host administratively prohibited
    case 13:  // communication administratively prohibited
      return IcmpError::UnreachableAdmin;
    default:
      return IcmpError::UnreachableOther;
  }
}

namespace {

// True for an echo message (request or reply) with our sequence number, and on a raw socket
// our identifier; with needToken also our token, which a quoted request may lack.
bool IsOurEcho(const unsigned char* icmp, std::size_t length, const EchoIdentity& ours, bool checkIdentifier,
               bool needToken) {
  if (length < kHeaderSize || ReadU16(icmp + 6) != ours.sequence) return false;
  if (checkIdentifier && ReadU16(icmp + 4) != ours.identifier) return false;
  if (!needToken) return true;
  return length >= kHeaderSize + sizeof ours.token &&
         std::memcmp(icmp + kHeaderSize, &ours.token, sizeof ours.token) == 0;
}

// The length of the IPv4 header at the start of a datagram, or 0 when it is not one.
std::size_t IpHeaderLength(const unsigned char* datagram, std::size_t length) {
  if (length < 20 || (datagram[0] >> 4) != 4) return 0;
  std::size_t headerLength = (datagram[0] & 0x0fU) * 4U;
  return headerLength >= 20 && headerLength <= length ? headerLength : 0;
}

}  // namespace

bool ReadRawAnswer(const unsigned char* datagram, std::size_t length, const EchoIdentity& ours, in_addr& from,
                   IcmpError& error) {
  std::size_t headerLength = IpHeaderLength(datagram, length);
  if (headerLength == 0 || datagram[9] != IPPROTO_ICMP || length < headerLength + kHeaderSize) return false;
  const unsigned char* icmp = datagram + headerLength;
  std::size_t icmpLength = length - headerLength;
  std::memcpy(&from, datagram + 12, sizeof from);

  if (icmp[0] == kEchoReply) {
    error = IcmpError::None;
    return from.s_addr == ours.target.s_addr && IsOurEcho(icmp, icmpLength, ours, true, true);
  }
  if (!IsErrorAboutEcho(icmp[0])) return false;
  // An error message quotes the IP header and at least the first 8 bytes of the datagram it
  // is about: our request, sent to our target.
  const unsigned char* quoted = icmp + kHeaderSize;
  std::size_t quotedLength = icmpLength - kHeaderSize;
  std::size_t quotedHeaderLength = IpHeaderLength(quoted, quotedLength);
  if (quotedHeaderLength == 0 || quoted[9] != IPPROTO_ICMP || std::memcmp(quoted + 16, &ours.target, 4) != 0) {
    return false;
  }
  const unsigned char* quotedIcmp = quoted + quotedHeaderLength;
  std::size_t quotedIcmpLength = quotedLength - quotedHeaderLength;
  if (quotedIcmpLength < kHeaderSize || quotedIcmp[0] != kEchoRequest) return false;
  if (!IsOurEcho(quotedIcmp, quotedIcmpLength, ours, true, false)) return false;
  error = ClassifyIcmp(icmp[0], icmp[1]);
  return true;
}

EchoClient::EchoClient() {
  std::random_device random;
  identity_.token = (std::uint64_t{random()} << 32) | random();
  identity_.identifier = static_cast<std::uint16_t>(random());

  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (socket_ >= 0) {
    // ICMP errors about our requests (time exceeded, unreachable) arrive on the error queue.
    int on = 1;
    setsockopt(socket_, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    return;
  }
  socket_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (socket_ < 0) return;
  raw_ = true;
  // Let through only the messages that can answer an echo; the host's other ICMP traffic
  // (our own requests to a local address among it) stays out of the queue.
  icmp_filter filter{};
  filter.data = ~((1U << kEchoReply) | (1U << kUnreachable) | (1U << kTimeExceeded) | (1U << kParameterProblem));
  setsockopt(socket_, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
}

EchoClient::~EchoClient() {
  if (socket_ >= 0) close(socket_);
}

bool EchoClient::SetTarget(const std::string& host) {
  hasTarget_ = false;
  if (host.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  std::memcpy(&target_, found->ai_addr, sizeof target_);
  freeaddrinfo(found);
  identity_.target = target_.sin_addr;
  hasTarget_ = true;
  return true;
}

EchoReply EchoClient::Send(int timeToLive, std::chrono::milliseconds timeout) {
  if (socket_ < 0 || !hasTarget_) return {};
  setsockopt(socket_, IPPROTO_IP, IP_TTL, &timeToLive, sizeof timeToLive);

  identity_.sequence = static_cast<std::uint16_t>(identity_.sequence + 1);
  std::array<unsigned char, kHeaderSize + kPayloadSize> packet{};
  packet[0] = kEchoRequest;
  WriteU16(&packet[4], identity_.identifier);  // a datagram socket puts its own identifier here
  WriteU16(&packet[6], identity_.sequence);
  std::memcpy(&packet[kHeaderSize], &identity_.token, sizeof identity_.token);
  for (std::size_t i = kHeaderSize + sizeof identity_.token; i < packet.size(); ++i) {
    packet[i] = static_cast<unsigned char>('a' + i % 23);
  }
  WriteU16(&packet[2], Checksum(packet.data(), packet.size()));

  Clock::time_point sent = Clock::now();
  if (sendto(socket_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&target_), sizeof target_) <
      0) {
    return {};
  }
  Clock::time_point deadline = sent + timeout;
  return raw_ ? WaitRaw(sent, deadline) : WaitDatagram(sent, deadline);
}

EchoReply EchoClient::WaitDatagram(Clock::time_point sent, Clock::time_point deadline) {
  std::array<unsigned char, kReceiveBufferSize> buffer{};
  for (;;) {
    pollfd waiting{socket_, POLLIN, 0};
    if (poll(&waiting, 1, PollTimeout(deadline)) <= 0) return {};

    if (waiting.revents & POLLERR) {
      std::array<char, 512> control{};
      sockaddr_in original{};
      iovec data{buffer.data(), buffer.size()};
      msghdr message{};
      message.msg_name = &original;
      message.msg_namelen = sizeof original;
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control.data();
      message.msg_controllen = control.size();
      ssize_t length = recvmsg(socket_, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
      if (length < 0) continue;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
        const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
        if (error->ee_origin != SO_EE_ORIGIN_ICMP || !IsErrorAboutEcho(error->ee_type)) continue;
        // The queue returns the request the error is about (the kernel matched it to this
        // socket already); its sequence number tells an answer to this probe from a late one
        // to an earlier probe.
        auto quotedLength = static_cast<std::size_t>(length);
        if (quotedLength >= kHeaderSize && !IsOurEcho(buffer.data(), quotedLength, identity_, false, false)) continue;
        const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
        return {true, DottedAddress(offender->sin_addr), ClassifyIcmp(error->ee_type, error->ee_code),
                MillisecondsSince(sent)};
      }
      continue;
    }
    sockaddr_in source{};
    socklen_t sourceLength = sizeof source;
    ssize_t length = recvfrom(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&source),
                              &sourceLength);
    // The kernel has already matched the reply to this socket's identifier and strips the IP header.
    if (length > 0 && buffer[0] == kEchoReply &&
        IsOurEcho(buffer.data(), static_cast<std::size_t>(length), identity_, false, true)) {
      return {true, DottedAddress(source.sin_addr), IcmpError::None, MillisecondsSince(sent)};
    }
  }
}

EchoReply EchoClient::WaitRaw(Clock::time_point sent, Clock::time_point deadline) {
  std::array<unsigned char, kReceiveBufferSize> buffer{};
  for (;;) {
    pollfd waiting{socket_, POLLIN, 0};
    if (poll(&waiting, 1, PollTimeout(deadline)) <= 0) return {};
    ssize_t length = recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    in_addr from{};
    IcmpError error = IcmpError::None;
    if (length > 0 && ReadRawAnswer(buffer.data(), static_cast<std::size_t>(length), identity_, from, error)) {
      return {true, DottedAddress(from), error, MillisecondsSince(sent)};
    }
  }
}

}  // namespace velmora::library::net
