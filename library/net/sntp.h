// A Simple Network Time Protocol client (RFC 4330): one request, one reply.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora::library::net {

// Asks the time server at host and port for the time, waiting up to timeout in all.
// Returns how far the local clock is behind the server's (add it to the local time to get
// the server's), or nothing when no valid reply came: none in time, the port refused, or a
// reply that is not a synchronised server's answer to this very request.
std::optional<std::chrono::nanoseconds> QueryClockOffset(const std::string& host, std::uint16_t port,
                                                         std::chrono::milliseconds timeout);

// Sets the system's real-time clock; false when the process may not (or the call fails).
bool SetSystemClock(std::chrono::system_clock::time_point now);

}  // namespace velmora::library::net
