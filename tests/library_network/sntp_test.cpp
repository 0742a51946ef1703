// netSyncTime against a small SNTP responder of the test's own on 127.0.0.1. The clock
// setter is always replaced, so the machine's clock never moves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "library/network.h"
#include "tests/library_network/servers.h"

namespace velmora::library {
namespace {

using std::chrono::hours;
using std::chrono::system_clock;

// How the responder answers a request.
struct Behaviour {
  // Added to system_clock::now() to give every time the responder reports. The tests then compare
  // the recorded clock setting with now() plus this value.
  std::chrono::seconds serverAhead{0};  // the responder's clock minus the machine's
  bool answer = true;
  bool echoOriginate = true;  // copy the request's transmit time into the reply
  std::uint8_t mode = 4;
  std::uint8_t version = 4;
  std::uint8_t stratum = 2;
  std::uint8_t leap = 0;
  bool zeroTransmit = false;
  bool strayFirst = false;  // send an answer to another request before the real one
};

// Builds the 64-bit NTP timestamp. The high half holds whole seconds moved onto the NTP era and
// cut to 32 bits. The low half holds the sub-second part as a fraction of 2^32: half a second
// gives (500000000 << 32) / 1000000000 = 0x80000000. The shifted fraction stays below 2^62, so it
// cannot overflow.
std::uint64_t ToNtp(system_clock::time_point time) {
  auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
  // floor rather than truncation keeps the remaining fraction in [0, 1 s) for times before 1970 as
  // well.
  auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  auto fraction = static_cast<std::uint64_t>((sinceEpoch - seconds).count());
  std::uint64_t ntpSeconds = static_cast<std::uint64_t>(seconds.count() + 2208988800LL) & 0xffffffffULL;
  return (ntpSeconds << 32) | ((fraction << 32) / 1000000000ULL);
}

// Writes the value big-endian, most significant byte at p[0], so 0x0102030405060708 lands as the
// bytes 01 02 … 08.
void Put64(unsigned char* p, std::uint64_t value) {
  for (int i = 7; i >= 0; --i, value >>= 8) p[i] = static_cast<unsigned char>(value & 0xff);
}

class SntpResponder {
 public:
  // Binds a UDP socket on the loopback address with port 0, so the system chooses a free port, and
  // getsockname reads that port back for Port(). The serving thread is started last, once fd_ and
  // port_ are set.
  explicit SntpResponder(Behaviour behaviour) : behaviour_(behaviour) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Serve sees stop_ within one 50 ms poll timeout. The socket is closed only after the join, so
  // the thread never polls a closed descriptor.
  ~SntpResponder() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }

  std::uint16_t Port() const { return port_; }
  // Counts every request of at least 48 bytes, answered or not, so a test can check that the
  // client sent exactly one.
  int Requests() const { return requests_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting{fd_, POLLIN, 0};
      // The timeout makes the loop recheck stop_ every 50 ms even when no request arrives.
      if (poll(&waiting, 1, 50) <= 0) continue;
      std::array<unsigned char, 128> request{};
      sockaddr_in client{};
      socklen_t length = sizeof client;
      ssize_t n = recvfrom(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&client), &length);
      // Shorter datagrams are neither counted nor answered. 48 bytes is also the size of every
      // reply sent.
      if (n < 48) continue;
      ++requests_;
      if (!behaviour_.answer) continue;
      system_clock::time_point serverNow = system_clock::now() + behaviour_.serverAhead;
      std::array<unsigned char, 48> reply{};
      // Leap takes the top two bits, version bits 3 to 5 and mode the low three. The defaults 0, 4
      // and 4 give (4 << 3) | 4 = 0x24.
      reply[0] = static_cast<unsigned char>((behaviour_.leap << 6) | (behaviour_.version << 3) | behaviour_.mode);
      reply[1] = behaviour_.stratum;
      reply[2] = 6;
      reply[3] = 0xec;
      Put64(&reply[16], ToNtp(serverNow - std::chrono::seconds(30)));  // reference time
      Put64(&reply[32], ToNtp(serverNow));
      // With zeroTransmit all eight bytes stay 0, which is one of the replies the client must
      // reject.
      Put64(&reply[40], behaviour_.zeroTransmit ? 0 : ToNtp(serverNow));
      if (behaviour_.strayFirst) {
        // An answer to someone else's request, with a time two days further on.
        std::array<unsigned char, 48> stray = reply;
        // The stray is copied before the originate echo further down. Its originate is then set to
        // a value other than the request's transmit time, so that field is what tells it apart
        // from the real reply.
        Put64(&stray[24], 0x1234567812345678ULL);
        Put64(&stray[32], ToNtp(serverNow + hours(48)));
        Put64(&stray[40], ToNtp(serverNow + hours(48)));
        sendto(fd_, stray.data(), stray.size(), 0, reinterpret_cast<sockaddr*>(&client), length);
      }
      // Without this echo the reply does not match the request, which is the "originate not
      // echoed" case that must give false.
      if (behaviour_.echoOriginate) std::copy(&request[40], &request[48], &reply[24]);
      sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&client), length);
    }
  }

  Behaviour behaviour_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  // Written by the destructor and read by the serving thread, hence atomic.
  std::atomic<bool> stop_{false};
  // Incremented on the serving thread and read by the test thread.
  std::atomic<int> requests_{0};
  std::thread thread_;
};

class SyncTimeTest : public velmora::testing::NetworkTest {
 protected:
  // Points the library at the responder's port through the shared configuration, then syncs
  // against the loopback address.
  bool SyncWith(const SntpResponder& responder) {
    NetworkConfiguration().timeServerPort = responder.Port();
    return netSyncTime("127.0.0.1");
  }
};

TEST_F(SyncTimeTest, ServerTimeWithinOneHundredHoursSetsTheClock) {
  // The cases go up to 99 hours on either side of zero. clockSettings_ is cleared for each one, so
  // each case must set the clock exactly once.
  for (auto ahead : {hours(1), -hours(99), hours(0)}) {
    clockSettings_.clear();
    SntpResponder responder({.serverAhead = ahead});
    // Taken after the responder starts and before the sync, so the 2 second tolerance only has to
    // cover one round trip.
    system_clock::time_point expected = system_clock::now() + ahead;
    EXPECT_TRUE(SyncWith(responder));
    ASSERT_EQ(clockSettings_.size(), 1U);
    EXPECT_LT(std::chrono::abs(clockSettings_[0] - expected), std::chrono::seconds(2)) << ahead.count();
  }
}

TEST_F(SyncTimeTest, ServerTimeFurtherOffIsAValidReplyThatSetsNothing) {
  // 101 hours either way and ten years ahead are still valid replies, so each gives true, but none
  // may set the clock.
  for (auto ahead : {hours(101), -hours(101), hours(24 * 365 * 10)}) {
    SntpResponder responder({.serverAhead = ahead});
    EXPECT_TRUE(SyncWith(responder)) << ahead.count();
  }
  EXPECT_TRUE(clockSettings_.empty());
}

TEST_F(SyncTimeTest, ClockThatCannotBeSetStillCountsAsAValidReply) {
  // A setter that refuses: the reply itself was valid, so the result is still true.
  NetworkConfiguration().setClock = [](system_clock::time_point) { return false; };
  SntpResponder responder({.serverAhead = hours(1)});
  EXPECT_TRUE(SyncWith(responder));
}

TEST_F(SyncTimeTest, AReplyToAnotherRequestIsPassedOver) {
  // The stray reply carries a time 50 hours ahead. The single recorded setting must be the 2-hour
  // one from the real reply.
  SntpResponder responder({.serverAhead = hours(2), .strayFirst = true});
  EXPECT_TRUE(SyncWith(responder));
  ASSERT_EQ(clockSettings_.size(), 1U);
  EXPECT_LT(std::chrono::abs(clockSettings_[0] - (system_clock::now() + hours(2))), std::chrono::seconds(2));
}

TEST_F(SyncTimeTest, InvalidOrMissingRepliesGiveFalse) {
  struct Case {
    const char* why;
    Behaviour behaviour;
  };
  // Each case breaks one thing in an otherwise good reply, or sends no reply at all.
  for (const Case& c : {Case{"no answer", {.answer = false}}, Case{"originate not echoed", {.echoOriginate = false}},
                        Case{"client mode", {.mode = 3}}, Case{"version 0", {.version = 0}},
                        Case{"kiss of death", {.stratum = 0}}, Case{"stratum 16", {.stratum = 16}},
                        Case{"unsynchronised", {.leap = 3}}, Case{"no transmit time", {.zeroTransmit = true}}}) {
    SntpResponder responder(c.behaviour);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SyncWith(responder)) << c.why;
    // One request per case shows that a bad or missing reply is not retried.
    EXPECT_EQ(responder.Requests(), 1) << c.why;
    // Even the case with no answer must give up within three seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.why;
  }
  EXPECT_TRUE(clockSettings_.empty());
}

TEST_F(SyncTimeTest, UnreachableServerGivesFalse) {
  std::uint16_t closedPort = 0;
  {
    // The responder is destroyed at the end of this block, so nothing answers on its port when the
    // sync runs.
    SntpResponder gone({});
    closedPort = gone.Port();
  }
  NetworkConfiguration().timeServerPort = closedPort;
  EXPECT_FALSE(netSyncTime("127.0.0.1"));
  // An empty host name also gives false, and sets no clock.
  EXPECT_FALSE(netSyncTime(""));
  EXPECT_TRUE(clockSettings_.empty());
}

}  // namespace
}  // namespace velmora::library
