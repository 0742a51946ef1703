// The network functions of the script library: download over HTTP(S), fetch and store one
// file over FTP, ping, trace the route to a host, set the clock from a time server, and list
// the machine's IPv4 addresses.
//
// Every call blocks until it is done or its wait runs out. Network failures are results
// (false, -1, an empty file, "Timeout" lines, an empty list), never exceptions; the one
// exception is a download file that cannot be created, raised as EFCreateError.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/core/stringlist.h"

namespace velmora::library {

// Sets the system clock to the given time; false when that is not possible.
using ClockSetter = std::function<bool(std::chrono::system_clock::time_point)>;

// Process-wide settings of the network family. The defaults suit scripts; tests shorten the
// waits, point the time client at their own responder and catch the clock.
struct NetworkSettings {
  // How long netPing, and each probe of netTraceRoute, waits for an echo reply.
  std::chrono::milliseconds echoTimeout{5000};
  // How long netSyncTime waits for the time server's reply.
  std::chrono::milliseconds timeServerTimeout{5000};
  std::uint16_t timeServerPort = 123;
  // netHttpGet gives up when connecting takes longer, or when no data flows for this long.
  std::chrono::milliseconds httpTimeout{90000};
  // The FTP functions' wait for each step: connecting, each server reply, a stalled transfer.
  std::chrono::milliseconds ftpTimeout{300000};
  // A PEM file of the certificate authorities HTTPS trusts; empty for the system's store.
  std::string certificateAuthorities;
  // What netSyncTime sets the clock with; empty for the system clock.
  ClockSetter setClock;
};

// The settings every network function reads at the start of its call.
NetworkSettings& NetworkConfiguration();

// Downloads url into filename, which exists afterwards in every case: with the response
// body (of an error page too) when a response came, empty otherwise. Only http and https
// URLs are fetched; a URL without a scheme is taken as http. Redirects are followed.
void netHttpGet(const std::string& filename, const std::string& url);

// lst holds, by line: host, port, remote folder, remote file, local file, user, password.
// An empty user line logs in anonymously. True when the whole file was transferred; false
// for fewer than 7 lines, a failed login or a failed transfer. A fetched file replaces the
// local one only once it is complete.
bool netFtpGet(toolkit::TStringList*& lst);
bool netFtpPut(toolkit::TStringList*& lst);

// One ICMP echo: the round trip in milliseconds, or -1 when no reply without error came.
std::int32_t netPing(const std::string& Host);

// One line per hop, each ended by CR LF (see net/traceroute.h for the forms of the lines).
std::string netTraceRoute(const std::string& Host);

// True when the time server answered validly; then, when its time is within 100 hours of
// the local clock, the clock is set to it (if the process may set the clock).
bool netSyncTime(const std::string& host);

// A new string list, owned by the caller, with the machine's IPv4 addresses in dotted form.
toolkit::TStrings* netGetIPS();

// The script declarations of this family, each with its native.
template <class Registrar>
void RegisterNetworkFunctions(Registrar& r) {
  r.Add("procedure netHttpGet(filename, url: string);", &netHttpGet);
  r.Add("function netFtpGet(var lst : TStringList): Boolean;", &netFtpGet);
  r.Add("function netFtpPut(var lst : TStringList): Boolean;", &netFtpPut);
  r.Add("function netPing(const Host: string): Integer;", &netPing);
  r.Add("function netTraceRoute(const Host: string): string;", &netTraceRoute);
  r.Add("function netSyncTime(const host : String) : Boolean;", &netSyncTime);
  r.Add("function netGetIPS : Tstrings;", &netGetIPS);
}

}  // namespace velmora::library
