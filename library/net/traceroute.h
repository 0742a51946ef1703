// The report of netTraceRoute, built from one echo probe per time to live.
#pragma once

#include <functional>
#include <string>

#include "library/net/icmp.h"

namespace velmora::library::net {

// Sends one probe with the given time to live and says what came back.
using EchoProbe = std::function<EchoReply(int timeToLive)>;

// The highest time to live a trace tries.
inline constexpr int kMaxTraceTimeToLive = 29;

// Probes with the time to live 1, 2, ... up to kMaxTraceTimeToLive and writes one line per
// probe, each ended by CR LF: "<host> Timeout" when nothing came back, "<address> <ms>" for
// a router or the destination, "<address> <error text>" for any other ICMP error, which
// ends the trace. The trace also ends when the destination itself answers.
std::string TraceRouteReport(const std::string& host, const EchoProbe& probe);

}  // namespace velmora::library::net
