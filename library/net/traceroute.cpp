/*
 * Builds the traceroute report by probing with rising time to live, ending at the first reply
 * without error or the first ICMP error other than TtlExceeded.
 */
#include "library/net/traceroute.h"

namespace velmora::library::net {

std::string TraceRouteReport(const std::string& host, const EchoProbe& probe) {
  std::string report;
  for (int timeToLive = 1; timeToLive <= kMaxTraceTimeToLive; ++timeToLive) {
    EchoReply reply = probe(timeToLive);
    if (!reply.received) {
      report += host + " Timeout\r\n";
      continue;
    }
    if (reply.error != IcmpError::None && reply.error != IcmpError::TtlExceeded) {
      report += reply.from + " " + std::string(IcmpErrorText(reply.error)) + "\r\n";
      break;
    }
    report += reply.from + " " + std::to_string(reply.roundTripMs) + "\r\n";
    // TtlExceeded marks a router on the way, so probing goes on.
    if (reply.error == IcmpError::None) break;
  }
  return report;
}

}  // namespace velmora::library::net
