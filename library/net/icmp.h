// An ICMP echo client for IPv4, used by netPing and netTraceRoute.
//
// It prefers the unprivileged ICMP datagram socket (allowed when the process's group is in
// net.ipv4.ping_group_range) and falls back to a raw socket, which needs CAP_NET_RAW. With
// neither, every echo simply gets no reply.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::library::net {

// What went wrong with an echo, by the kinds the scripts' reports name.
enum class IcmpError {
  None,                // an echo reply: the destination answered
  Other,               // an ICMP error of another kind (parameter problem and the like)
  TtlExceeded,         // a router on the way dropped the probe
  UnreachableOther,    // destination unreachable for a reason not listed below
  UnreachableRoute,    // no route to the destination network
  UnreachableAdmin,    // communication administratively prohibited
  UnreachableAddress,  // the destination host is unreachable
  UnreachablePort,     // port unreachable
};

// The report text of an error kind ("TTL Exceeded", "Port unreachable", ...); empty for None.
std::string_view IcmpErrorText(IcmpError error) noexcept;

// The kind of an ICMP message of the given type and code that answers one of our echoes.
IcmpError ClassifyIcmp(std::uint8_t type, std::uint8_t code) noexcept;

// What marks an echo request as ours: where it went, its identifier and sequence number,
// and random bytes at the start of its payload.
struct EchoIdentity {
  in_addr target{};
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  std::uint64_t token = 0;
};

// What a raw socket received (a whole IPv4 datagram), read as an answer to our request: an
// echo reply from the target carrying our token, or an ICMP error that quotes our request.
// Replies to other requests, other traffic and datagrams too short to tell give false.
bool ReadRawAnswer(const unsigned char* datagram, std::size_t length, const EchoIdentity& ours, in_addr& from,
                   IcmpError& error);

struct EchoReply {
  bool received = false;  // false: nothing came back in time, or nothing could be sent
  std::string from;       // dotted address of whoever answered
  IcmpError error = IcmpError::None;
  std::int32_t roundTripMs = 0;  // whole milliseconds from sending to the answer
};

class EchoClient {
 public:
  EchoClient();
  ~EchoClient();
  EchoClient(const EchoClient&) = delete;
  EchoClient& operator=(const EchoClient&) = delete;

  // Resolves host to its first IPv4 address. False for an empty or unknown host.
  bool SetTarget(const std::string& host);

  // Sends one echo request with the given time to live and waits up to timeout for the
  // reply that belongs to it (or an ICMP error about it).
  EchoReply Send(int timeToLive, std::chrono::milliseconds timeout);

 private:
  EchoReply WaitDatagram(std::chrono::steady_clock::time_point sent, std::chrono::steady_clock::time_point deadline);
  EchoReply WaitRaw(std::chrono::steady_clock::time_point sent, std::chrono::steady_clock::time_point deadline);

  int socket_ = -1;
  bool raw_ = false;  // raw sockets see IP headers and every host's ICMP traffic
  bool hasTarget_ = false;
  sockaddr_in target_{};
  // The kernel picks the identifier of a datagram socket; on a raw socket it is ours, so a
  // random one keeps concurrent pings of other processes apart. The token, random too, lets
  // a reply be recognised by content as well.
  EchoIdentity identity_;
};

}  // namespace velmora::library::net
