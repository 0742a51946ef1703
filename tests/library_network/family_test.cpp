// The network family as a whole: its registration table, netGetIPS, and failing calls that
// must not leave sockets or files open.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "library/network.h"
#include "tests/library_network/servers.h"
#include "tests/support/temp_dir.h"
#include "toolkit/core/exceptions.h"

namespace velmora::library {
namespace {

using velmora::testing::ServerProcess;
using velmora::testing::TempDir;
using velmora::testing::WriteBytes;

using AnyFunction = void (*)();

// Records each declaration with the native it was given.
struct RecordingRegistrar {
  // Add is a template so that natives of any signature can be recorded; casting each to
  // AnyFunction lets them share one vector and be compared by address alone.
  template <class Function>
  void Add(const std::string& declaration, Function* native) {
    entries.emplace_back(declaration, reinterpret_cast<AnyFunction>(native));
  }
  // Kept in registration order, which the byte-for-byte comparison at the end of the registration
  // test depends on.
  std::vector<std::pair<std::string, AnyFunction>> entries;
};

// The routine name a declaration text declares: the word after "procedure" or "function".
std::string DeclaredName(const std::string& declaration) {
  // The first space ends the keyword, so the name starts just after it; with no space, npos + 1
  // wraps to 0 and the whole text is searched from its start.
  std::size_t start = declaration.find(' ') + 1;
  // The name ends at a space, parenthesis, colon or semicolon. For "function netGetIPS :
  // Tstrings;" start is 9 and end is 18, giving "netGetIPS"; for "procedure netHttpGet(filename,
  // ..." it stops at the parenthesis.
  std::size_t end = declaration.find_first_of(" (:;", start);
  return declaration.substr(start, end - start);
}

// Each declaration must name one of the seven natives and be registered with that very function,
// compared by address.
TEST(NetworkRegistration, EachDeclarationNamesItsNative) {
  RecordingRegistrar registrar;
  RegisterNetworkFunctions(registrar);
  const std::map<std::string, AnyFunction> natives = {
      {"netHttpGet", reinterpret_cast<AnyFunction>(&netHttpGet)},
      {"netFtpGet", reinterpret_cast<AnyFunction>(&netFtpGet)},
      {"netFtpPut", reinterpret_cast<AnyFunction>(&netFtpPut)},
      {"netPing", reinterpret_cast<AnyFunction>(&netPing)},
      {"netTraceRoute", reinterpret_cast<AnyFunction>(&netTraceRoute)},
      {"netSyncTime", reinterpret_cast<AnyFunction>(&netSyncTime)},
      {"netGetIPS", reinterpret_cast<AnyFunction>(&netGetIPS)},
  };
  std::set<std::string> declared;
  for (const auto& [declaration, native] : registrar.entries) {
    std::string name = DeclaredName(declaration);
    // ASSERT rather than EXPECT: an unknown name would make natives.at on the next line throw
    // std::out_of_range.
    ASSERT_TRUE(natives.count(name)) << declaration;
    EXPECT_EQ(native, natives.at(name)) << declaration;
    declared.insert(name);
  }
  // Every recorded name is one of the natives, so an equal set size means each native was
  // declared; the entry count below then rules out any name registered twice.
  EXPECT_EQ(declared.size(), natives.size());
  EXPECT_EQ(registrar.entries.size(), natives.size());

  // The texts scripts are compiled against, byte for byte.
  std::vector<std::string> texts;
  // The declaration texts are compared in registration order, so reordering the registrations
  // fails this test just as changing a text does.
  for (const auto& entry : registrar.entries) texts.push_back(entry.first);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "procedure netHttpGet(filename, url: string);",
                       "function netFtpGet(var lst : TStringList): Boolean;",
                       "function netFtpPut(var lst : TStringList): Boolean;",
                       "function netPing(const Host: string): Integer;",
                       "function netTraceRoute(const Host: string): string;",
                       "function netSyncTime(const host : String) : Boolean;",
                       "function netGetIPS : Tstrings;",
                   }));
}

TEST(NetworkAddresses, ANewListOfDottedIPv4Addresses) {
  // The test owns the returned list and deletes it through unique_ptr.
  std::unique_ptr<toolkit::TStrings> addresses(netGetIPS());
  ASSERT_NE(addresses, nullptr);
  // ClassName reports the concrete list type behind the TStrings pointer.
  EXPECT_EQ(addresses->ClassName(), "TStringList");
  ASSERT_GT(addresses->Count(), 0) << "every machine has at least its loopback address";
  std::set<std::string> seen;
  for (int i = 0; i < addresses->Count(); ++i) {
    std::string address = addresses->Strings(i);
    in_addr parsed{};
    // inet_pton gives 1 only for a valid dotted IPv4 text; an IPv6 address, a mask suffix or a
    // trailing newline gives 0.
    EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    // insert reports false in second when the address is already in the set.
    EXPECT_TRUE(seen.insert(address).second) << "listed twice: " << address;
  }
  std::unique_ptr<toolkit::TStrings> again(netGetIPS());
  // Both lists are alive here, so equal pointers could only mean the same object was handed out
  // twice.
  EXPECT_NE(again.get(), addresses.get()) << "each call hands out a list of its own";
}

// Every kind of failing call, repeated, leaves the process with the descriptors it had.
using NetworkResources = velmora::testing::NetworkTest;

TEST_F(NetworkResources, FailingCallsLeaveNoDescriptorOpen) {
  // A short echo wait keeps the netPing and netTraceRoute calls of each round brief.
  NetworkConfiguration().echoTimeout = std::chrono::milliseconds(200);
  TempDir home;
  TempDir local;
  WriteBytes(home.File("data.bin"), "data");
  WriteBytes(local.File("upload.bin"), "upload");
  // One fixture folder serves as both the user's and the anonymous home; a login file is named
  // because the fixture script takes one.
  ServerProcess ftp(velmora::testing::PythonFixture(
      "ftp_server.py", {"--user", "u", "--password", "p", "--user-home", home.Path().string(), "--anonymous-home",
                        home.Path().string(), "--logins", home.File("logins")}));
  ServerProcess http(velmora::testing::PythonFixture("http_server.py", {"--root", home.Path().string()}));
  std::string httpBase = "http://127.0.0.1:" + http.PortText();

  // Builds the seven parameter lines in their fixed order: host, port, folder (left empty), remote
  // file, local file, user, password.
  auto ftpLines = [&](const std::string& remote, const std::string& localFile, const std::string& password) {
    auto* lines = new toolkit::TStringList();
    for (const std::string& line :
         {std::string("127.0.0.1"), ftp.PortText(), std::string(), remote, localFile, std::string("u"), password}) {
      lines->Add(line);
    }
    return std::unique_ptr<toolkit::TStringList>(lines);
  };
  auto failingCalls = [&] {
    auto wrongPassword = ftpLines("data.bin", local.File("got.bin"), "wrong");
    auto missingRemote = ftpLines("missing.bin", local.File("got.bin"), "p");
    // The folder "none" does not exist, so the local file cannot be created.
    auto uncreatable = ftpLines("data.bin", local.File("none/got.bin"), "p");
    // A local file that does not exist, used only for the upload below.
    auto missingLocal = ftpLines("data.bin", local.File("missing.bin"), "p");
    auto refusedPort = ftpLines("data.bin", local.File("got.bin"), "p");
    refusedPort->SetStrings(1, "1");
    for (auto* lines : {wrongPassword.get(), missingRemote.get(), uncreatable.get(), refusedPort.get()}) {
      EXPECT_FALSE(netFtpGet(lines));
    }
    toolkit::TStringList* upload = missingLocal.get();
    EXPECT_FALSE(netFtpPut(upload));
    // netHttpGet returns nothing, so these two calls, an error page and a refused port, are made
    // only for what they might leave open.
    netHttpGet(local.File("page"), httpBase + "/missing");
    netHttpGet(local.File("page"), "http://127.0.0.1:1/");
    // The folder "none" does not exist, so creating the local file fails and raises.
    EXPECT_THROW(netHttpGet(local.File("none/page"), httpBase + "/agent"), toolkit::Exception);
    netPing("127.0.0.1");
    netTraceRoute("127.0.0.1");
    // Port 1 makes the time request fail; the clock setter installed by NetworkTest would only
    // record anyway.
    NetworkConfiguration().timeServerPort = 1;
    EXPECT_FALSE(netSyncTime("127.0.0.1"));
  };
  // The first round lets libraries set up what they keep for the whole process.
  failingCalls();
  // The snapshot is taken after the warm-up round; two further rounds must end with exactly the
  // same descriptor numbers, so a descriptor leaked by any call shows as an extra entry.
  std::set<int> before = velmora::testing::OpenDescriptors();
  failingCalls();
  failingCalls();
  EXPECT_EQ(velmora::testing::OpenDescriptors(), before);
}

}  // namespace
}  // namespace velmora::library
