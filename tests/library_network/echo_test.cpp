// netPing and netTraceRoute: the trace report from scripted probes, and real echoes to
// 127.0.0.1, answered and (in a network namespace of the test's own) ignored.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "library/net/icmp.h"
#include "library/net/traceroute.h"
#include "library/network.h"
#include "tests/library_network/servers.h"

namespace velmora::library {
namespace {

using net::EchoReply;
using net::IcmpError;

// Each ICMP type and code pair must map to the text the trace report prints. The unreachable codes
// are grouped several to one text.
TEST(IcmpClassification, EachKindHasItsReportText) {
  struct Case {
    std::uint8_t type, code;
    const char* text;
  };
  for (const Case& c :
       {Case{11, 0, "TTL Exceeded"}, Case{11, 1, "TTL Exceeded"}, Case{3, 0, "No route to destination"},
        Case{3, 6, "No route to destination"}, Case{3, 1, "Address unreachable"}, Case{3, 7, "Address unreachable"},
        Case{3, 3, "Port unreachable"}, Case{3, 9, "Administratively prohibited"},
        Case{3, 13, "Administratively prohibited"}, Case{3, 2, "Unknown unreachable"},
        Case{3, 4, "Unknown unreachable"}, Case{12, 0, "Unknown error"}}) {
    EXPECT_EQ(net::IcmpErrorText(net::ClassifyIcmp(c.type, c.code)), c.text) << int(c.type) << "/" << int(c.code);
  }
  // Type 0, an echo reply, is no error.
  EXPECT_EQ(net::ClassifyIcmp(0, 0), IcmpError::None);
}

// ---- Reading what a raw socket receives ---------------------------------------------------

using Bytes = std::vector<unsigned char>;

constexpr std::uint64_t kToken = 0x0123456789abcdefULL;

in_addr Address(const char* dotted) {
  in_addr address{};
  inet_pton(AF_INET, dotted, &address);
  return address;
}

// A minimal IPv4 header with the given protocol and addresses, and 20 bytes plus any option words
// before the payload. All other header fields stay zero.
Bytes IpDatagram(const char* from, const char* to, std::uint8_t protocol, const Bytes& payload, int optionWords = 0) {
  std::size_t headerLength = 20 + 4 * static_cast<std::size_t>(optionWords);
  Bytes datagram(headerLength + payload.size(), 0);
  // Version 4 in the high nibble and the header length in 32-bit words in the low one. For
  // example, two option words give 0x47 and a 28-byte header.
  datagram[0] = static_cast<unsigned char>(0x40 | (5 + optionWords));
  datagram[8] = 64;
  datagram[9] = protocol;
  in_addr source = Address(from);
  in_addr destination = Address(to);
  // inet_pton already gives network byte order, so the bytes are copied as they are.
  std::memcpy(&datagram[12], &source, 4);
  std::memcpy(&datagram[16], &destination, 4);
  std::copy(payload.begin(), payload.end(), datagram.begin() + static_cast<std::ptrdiff_t>(headerLength));
  return datagram;
}

// An ICMP echo message of 40 bytes with a zero checksum. Identifier and sequence are big-endian,
// and the token is copied in host byte order right after the 8-byte header, with 'x' padding
// behind it.
Bytes Echo(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequence, std::uint64_t token = kToken) {
  Bytes message(8 + 32, 'x');
  message[0] = type;
  message[1] = message[2] = message[3] = 0;
  message[4] = static_cast<unsigned char>(identifier >> 8);
  message[5] = static_cast<unsigned char>(identifier & 0xff);
  message[6] = static_cast<unsigned char>(sequence >> 8);
  message[7] = static_cast<unsigned char>(sequence & 0xff);
  std::memcpy(message.data() + 8, &token, sizeof token);
  return message;
}

// An ICMP error message quoting the IP header and first 8 bytes of the datagram it is about.
Bytes IcmpError8(std::uint8_t type, std::uint8_t code, const Bytes& about) {
  // At most 28 bytes are quoted: a 20-byte IP header plus 8 bytes. That covers the quoted echo
  // header up to the sequence but never the token.
  auto quoted = static_cast<std::ptrdiff_t>(std::min<std::size_t>(about.size(), 28));
  Bytes message(8 + static_cast<std::size_t>(quoted), 0);
  message[0] = type;
  message[1] = code;
  std::copy(about.begin(), about.begin() + quoted, message.begin() + 8);
  return message;
}

// An IP datagram our host sent to, and one a router sent to our host (192.0.2.1).
Bytes Sent(const char* to, std::uint8_t protocol, const Bytes& payload) {
  return IpDatagram("192.0.2.1", to, protocol, payload);
}
Bytes FromRouter(std::uint8_t type, std::uint8_t code, const Bytes& about) {
  return IpDatagram("198.51.100.1", "192.0.2.1", 1, IcmpError8(type, code, about));
}

// Feeds hand-built datagrams to ReadRawAnswer as if a raw socket had received them, for a request
// matching ours_.
class RawAnswerTest : public ::testing::Test {
 protected:
  // Reads datagram as an answer to our request; the error text, "reply" for an echo reply,
  // or "-" when it is no answer to us.
  std::string Read(const Bytes& datagram, std::string* from = nullptr) {
    in_addr sender{};
    // Preset to something other than None, so "reply" shows only when the reader set None itself.
    IcmpError error = IcmpError::Other;
    if (!net::ReadRawAnswer(datagram.data(), datagram.size(), ours_, sender, error)) return "-";
    if (from != nullptr) {
      char text[INET_ADDRSTRLEN];
      *from = inet_ntop(AF_INET, &sender, text, sizeof text);
    }
    return error == IcmpError::None ? "reply" : std::string(net::IcmpErrorText(error));
  }

  // The request this fixture counts as ours: its destination, identifier 0x4242, sequence 9 and
  // the token.
  net::EchoIdentity ours_{Address("192.0.2.7"), 0x4242, 9, kToken};
  // The request as sent. Router errors quote it to count as an answer to us.
  Bytes ourRequest_ = Sent("192.0.2.7", 1, Echo(8, 0x4242, 9));
};

TEST_F(RawAnswerTest, RepliesAndErrorsAboutOurRequestAreAnswers) {
  std::string from;
  EXPECT_EQ(Read(IpDatagram("192.0.2.7", "192.0.2.1", 1, Echo(0, 0x4242, 9)), &from), "reply");
  EXPECT_EQ(from, "192.0.2.7");
  // For an error, the sender reported is the router that sent it, not the destination quoted
  // inside.
  EXPECT_EQ(Read(FromRouter(11, 0, ourRequest_), &from), "TTL Exceeded");
  EXPECT_EQ(from, "198.51.100.1");
  EXPECT_EQ(Read(IpDatagram("198.51.100.2", "192.0.2.1", 1, IcmpError8(3, 3, ourRequest_))), "Port unreachable");
  // Two option words make a 28-byte header, so the reader must use the header-length field instead
  // of assuming 20.
  EXPECT_EQ(Read(IpDatagram("198.51.100.2", "192.0.2.1", 1, IcmpError8(3, 13, ourRequest_), 2)),
            "Administratively prohibited")
      << "an IP header with options";
}

TEST_F(RawAnswerTest, EverythingElseIsPassedOver) {
  struct Case {
    const char* why;
    Bytes datagram;
  };
  for (const Case& c : {
           Case{"reply from another host", IpDatagram("192.0.2.99", "192.0.2.1", 1, Echo(0, 0x4242, 9))},
           Case{"reply to another identifier", IpDatagram("192.0.2.7", "192.0.2.1", 1, Echo(0, 0x4243, 9))},
           Case{"reply to an earlier probe", IpDatagram("192.0.2.7", "192.0.2.1", 1, Echo(0, 0x4242, 8))},
           Case{"reply without our token", IpDatagram("192.0.2.7", "192.0.2.1", 1, Echo(0, 0x4242, 9, 7))},
           Case{"our own request", ourRequest_},
           Case{"not ICMP", IpDatagram("192.0.2.7", "192.0.2.1", 17, Echo(0, 0x4242, 9))},
           Case{"redirect", FromRouter(5, 1, ourRequest_)},
           Case{"error about another's request", FromRouter(11, 0, Sent("192.0.2.7", 1, Echo(8, 0x1111, 9)))},
           Case{"error about a request elsewhere", FromRouter(11, 0, Sent("192.0.2.8", 1, Echo(8, 0x4242, 9)))},
           Case{"error about UDP", FromRouter(3, 3, Sent("192.0.2.7", 17, Echo(8, 0x4242, 9)))},
           Case{"error about an echo reply", FromRouter(11, 0, Sent("192.0.2.7", 1, Echo(0, 0x4242, 9)))},
       }) {
    // Each case differs from an answer in one thing: the sender, identifier, sequence, token,
    // protocol, ICMP type, or the request quoted.
    EXPECT_EQ(Read(c.datagram), "-") << c.why;
  }
}

TEST_F(RawAnswerTest, CutDatagramsAreNoAnswer) {
  for (const Bytes& whole :
       {IpDatagram("192.0.2.7", "192.0.2.1", 1, Echo(0, 0x4242, 9)), FromRouter(11, 0, ourRequest_)}) {
    // Byte 20 is the ICMP type. A reply needs 20 + 8 + 8 = 36 bytes to reach the token's end,
    // while an error needs all 56 bytes of its quote.
    std::size_t needed = whole[20] == 0 ? 20 + 16 : whole.size();  // a reply needs its token, an error all it quotes
    for (std::size_t length = 0; length < needed; ++length) {
      // A copy of exactly that length, so a read past its end is caught by the sanitizer.
      Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      in_addr from{};
      IcmpError error{};
      // Every length short of that must be rejected rather than read past.
      EXPECT_FALSE(net::ReadRawAnswer(cut.data(), cut.size(), ours_, from, error)) << length;
    }
  }
}

// Runs a trace whose probes get the scripted replies in turn (nothing once they run out),
// and records the time to live of each probe.
std::string Trace(const std::vector<EchoReply>& replies, std::vector<int>* timesToLive = nullptr) {
  // Counts how many scripted replies the probes have used. Once they run out, each further probe
  // gets a default, unanswered EchoReply.
  std::size_t next = 0;
  return net::TraceRouteReport("dest.example", [&](int timeToLive) {
    if (timesToLive != nullptr) timesToLive->push_back(timeToLive);
    return next < replies.size() ? replies[next++] : EchoReply{};
  });
}

TEST(TraceRouteReport, OneLinePerProbeUntilTheDestinationAnswersOrAnErrorStopsIt) {
  EchoReply none{};
  // Answered, with sender, error kind and time. A TTL-exceeded answer lets the trace go on to the
  // next probe.
  EchoReply router1{true, "10.0.0.1", IcmpError::TtlExceeded, 1};
  EchoReply router2{true, "10.0.0.2", IcmpError::TtlExceeded, 12};
  EchoReply destination{true, "192.0.2.7", IcmpError::None, 30};
  struct Case {
    const char* why;
    std::vector<EchoReply> replies;
    std::string report;
  };
  for (const Case& c : {
           // Each line is the sender and the time, or the error text, ended by CRLF. An unanswered
           // probe prints the host name given plus "Timeout".
           Case{"destination at once", {destination}, "192.0.2.7 30\r\n"},
           Case{"two routers, then the destination",
                {router1, router2, destination},
                "10.0.0.1 1\r\n10.0.0.2 12\r\n192.0.2.7 30\r\n"},
           Case{"a silent router",
                {router1, none, destination},
                "10.0.0.1 1\r\ndest.example Timeout\r\n192.0.2.7 30\r\n"},
           Case{"port unreachable ends the trace",
                {router1, {true, "10.0.0.2", IcmpError::UnreachablePort, 5}, destination},
                "10.0.0.1 1\r\n10.0.0.2 Port unreachable\r\n"},
           Case{"other errors end it too", {{true, "10.9.9.9", IcmpError::Other, 5}}, "10.9.9.9 Unknown error\r\n"},
       }) {
    EXPECT_EQ(Trace(c.replies), c.report) << c.why;
  }
}

// With no answer at all, the probes use times to live 1 to 29 in order and then stop.
TEST(TraceRouteReport, NoAnswerAtAllGivesTwentyNineTimeouts) {
  std::vector<int> timesToLive;
  std::string report = Trace({}, &timesToLive);
  std::string expected;
  std::vector<int> expectedTimes;
  for (int ttl = 1; ttl <= 29; ++ttl) {
    expected += "dest.example Timeout\r\n";
    expectedTimes.push_back(ttl);
  }
  EXPECT_EQ(report, expected);
  EXPECT_EQ(timesToLive, expectedTimes);
}

using EchoTest = velmora::testing::NetworkTest;

TEST_F(EchoTest, LoopbackAnswers) {
  // Sending echoes can need rights this process may lack, so the test is skipped rather than
  // failed.
  if (!velmora::testing::CanSendEchoes()) GTEST_SKIP() << "this process may not send ICMP echoes";
  std::int32_t time = netPing("127.0.0.1");
  EXPECT_GE(time, 0);
  EXPECT_LT(time, 5000);
  // Loopback answers the very first probe, so the report has a single line.
  EXPECT_TRUE(std::regex_match(netTraceRoute("127.0.0.1"), std::regex("127\\.0\\.0\\.1 [0-9]+\r\n")));
  EXPECT_GE(netPing("localhost"), 0);
}

TEST_F(EchoTest, UnknownHostGetsNoReply) {
  // A short timeout keeps the ping and the 29 unanswered probes quick.
  NetworkConfiguration().echoTimeout = std::chrono::milliseconds(100);
  // An empty host name gets no reply: the ping gives -1.
  EXPECT_EQ(netPing(""), -1);
  std::string report = netTraceRoute("");
  // Each of the 29 lines is the empty host name followed by " Timeout\r\n", so only the length is
  // checked.
  EXPECT_EQ(report.size(), 29 * std::string(" Timeout\r\n").size());
}

// What the private network of a namespace test allows.
struct PrivateNetwork {
  // Written to the namespace's echo-ignore setting.
  bool ignoreEcho = false;        // the loopback interface does not answer echo requests
  // Decides the ping group range written in the child.
  bool allowPingSockets = false;  // ICMP datagram sockets are allowed (else raw ones are used)
};

// Returns false when the file cannot be opened or the value is not written in full.
bool WriteSetting(const char* path, const char* value) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  auto length = static_cast<ssize_t>(std::strlen(value));
  bool written = write(fd, value, std::strlen(value)) == length;
  close(fd);
  return written;
}

// Runs body in a child process inside a network namespace of its own, with the loopback
// interface up and set as network says, and returns what body gave back. Nothing when the
// machine does not let the test make such a namespace.
std::optional<std::string> InPrivateNetwork(PrivateNetwork network, const std::function<std::string()>& body) {
  // The pipe carries body's result from the child to the parent.
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // Exit code 77 means the namespace could not be set up; the parent turns it into nothing, so
    // callers skip.
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    if (ioctl(control, SIOCGIFFLAGS, &loopback) != 0) _exit(77);
    // The loopback interface of a new network namespace starts down.
    loopback.ifr_flags |= IFF_UP;
    if (ioctl(control, SIOCSIFFLAGS, &loopback) != 0) _exit(77);
    close(control);
    if (!WriteSetting("/proc/sys/net/ipv4/icmp_echo_ignore_all", network.ignoreEcho ? "1\n" : "0\n")) _exit(77);
    // "0 2147483647" lets every group open ICMP datagram sockets. "1 0" is an empty range, which
    // allows none, so raw sockets are needed.
    const char* groups = network.allowPingSockets ? "0 2147483647\n" : "1 0\n";
    if (!WriteSetting("/proc/sys/net/ipv4/ping_group_range", groups)) _exit(77);
    std::string result = body();
    // A short write ends the child with code 1, which the parent reports as a failure.
    if (write(channel[1], result.data(), result.size()) != static_cast<ssize_t>(result.size())) _exit(1);
    // _exit skips atexit handlers and stdio flushing, so the child does not run the parent's gtest
    // teardown.
    _exit(0);
  }
  close(channel[1]);
  // Waits at most 30 seconds for the child's output.
  std::string result = velmora::testing::ReadWithin(channel[0], std::chrono::seconds(30), false);
  close(channel[0]);
  kill(child, SIGKILL);  // nothing when it has ended; ends it when it overran the deadline
  int status = 0;
  // Reaps the child so its exit status can be read.
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not finish in time";
  return result;
}

// The ping time and the trace report joined by "|", so one string carries both results out of the
// child.
std::string PingAndTrace() { return std::to_string(netPing("127.0.0.1")) + "|" + netTraceRoute("127.0.0.1"); }

// Both kinds of socket: raw ones (what the tests' machine has) and datagram ones.
TEST_F(EchoTest, AnsweringHostInAPrivateNetwork) {
  for (bool pingSockets : {false, true}) {
    std::optional<std::string> outcome = InPrivateNetwork({.allowPingSockets = pingSockets}, PingAndTrace);
    // If the first round cannot make a namespace, the second could not either, so the test is
    // skipped.
    if (!outcome) GTEST_SKIP() << "cannot make a network namespace here";
    // A ping time, then a single line for the loopback address with its time.
    EXPECT_TRUE(std::regex_match(*outcome, std::regex("[0-9]+\\|127\\.0\\.0\\.1 [0-9]+\r\n"))) << *outcome;
  }
}

TEST_F(EchoTest, SilentHostTimesOut) {
  NetworkConfiguration().echoTimeout = std::chrono::milliseconds(100);
  std::string expected = "-1|";
  // The loopback ignores echoes, so the ping gives -1 and each of the 29 probes times out. The
  // name given is the address itself, so the timeout lines show the address.
  for (int i = 0; i < 29; ++i) expected += "127.0.0.1 Timeout\r\n";
  for (bool pingSockets : {false, true}) {
    auto start = std::chrono::steady_clock::now();
    std::optional<std::string> outcome =
        InPrivateNetwork({.ignoreEcho = true, .allowPingSockets = pingSockets}, PingAndTrace);
    if (!outcome) GTEST_SKIP() << "cannot make a network namespace here";
    EXPECT_EQ(*outcome, expected);
    // With 100 ms timeouts, the ping and 29 probes must finish well inside 15 seconds, which shows
    // the timeout setting is used.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  }
}

}  // namespace
}  // namespace velmora::library
