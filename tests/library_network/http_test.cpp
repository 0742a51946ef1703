// netHttpGet against HTTP and HTTPS servers of the test's own on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "library/network.h"
#include "tests/library_network/servers.h"
#include "tests/support/temp_dir.h"
#include "toolkit/core/exceptions.h"

namespace velmora::library {
namespace {

using velmora::testing::ReadBytes;
using velmora::testing::ServerProcess;
using velmora::testing::TempDir;
using velmora::testing::WriteBytes;

// The text the fixture returns at /agent, which the tests expect to match the user agent
// netHttpGet sends.
constexpr char kUserAgent[] = "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:40.0) Gecko/20100101 Firefox/40.1";

// 70000 bytes of a non-text pattern, so altered or truncated bodies show.
std::string BinaryContents() { return velmora::testing::PatternBytes(70000); }

class HttpGetTest : public velmora::testing::NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    WriteBytes(root_.File("data.bin"), BinaryContents());
    server_ = std::make_unique<ServerProcess>(
        velmora::testing::PythonFixture("http_server.py", {"--root", root_.Path().string()}));
  }
  // Built on each call because the port is known only once the server is running.
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + server_->PortText() + path; }

  // Downloads url into a file that held older, longer contents, and returns what it holds.
  std::string Download(const std::string& url) {
    std::string target = work_.File("download");
    // The 100000 old bytes exceed every body used here, so any leftover tail or kept old contents
    // shows in the result.
    WriteBytes(target, std::string(100000, 'o'));
    netHttpGet(target, url);
    // The target file must exist after every call, failed requests included.
    EXPECT_TRUE(std::filesystem::exists(target));
    return ReadBytes(target);
  }

  TempDir root_;
  TempDir work_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(HttpGetTest, ResponsesReplaceTheFileWithTheirBody) {
  EXPECT_EQ(Download(Url("/data.bin")), BinaryContents());
  EXPECT_EQ(Download(Url("/agent")), kUserAgent);
  // A 404 response's body is still written to the file.
  EXPECT_EQ(Download(Url("/missing")), "no such page") << "an error page is a response like any other";
  // The redirect must be followed through to /agent.
  EXPECT_EQ(Download(Url("/redirect")), kUserAgent);
  EXPECT_EQ(Download("127.0.0.1:" + server_->PortText() + "/agent"), kUserAgent) << "no scheme means http";
}

TEST_F(HttpGetTest, FailedRequestsLeaveAnEmptyFile) {
  // A port nobody listens on: the one the server had, once it is gone.
  std::string refused = Url("/data.bin");
  std::string drop = Url("/drop");
  std::string filePath = "file://" + root_.File("data.bin");
  std::string ftpPath = "ftp://127.0.0.1:" + server_->PortText() + "/data.bin";
  for (const std::string& url :
       {drop, filePath, ftpPath, std::string("http://127.0.0.1:0/"), std::string("not a url"), std::string()}) {
    EXPECT_EQ(Download(url), "") << url;
  }
  // Stopping the server frees its port, so the URL captured earlier is now refused.
  server_.reset();
  EXPECT_EQ(Download(refused), "");
}

TEST_F(HttpGetTest, StalledServerIsGivenUpWithinTheTimeout) {
  NetworkConfiguration().httpTimeout = std::chrono::milliseconds(1000);
  auto start = std::chrono::steady_clock::now();
  // The server sends part of a body and then stalls; the file must end empty, not hold that part.
  EXPECT_EQ(Download(Url("/stall")), "") << "the part received before the stall is not kept";
  // Ten seconds leaves room above the one-second httpTimeout while still catching a client that
  // waits with no limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(HttpGetTest, FileThatCannotBeCreatedRaises) {
  std::string target = work_.File("no such folder/download");
  try {
    // The missing folder means the target cannot be created; this must raise EFCreateError before
    // or instead of any download.
    netHttpGet(target, Url("/agent"));
    FAIL() << "no exception";
  } catch (const toolkit::EFCreateError& error) {
    // The error message must name the path that could not be created.
    EXPECT_NE(error.Message().find(target), std::string::npos) << error.Message();
  }
}

class HttpsGetTest : public velmora::testing::NetworkTest {
 protected:
  // Serves over HTTPS with a certificate made for altName; returns the URL of /agent.
  std::string Serve(const std::string& altName) {
    // A new self-signed certificate and key are written for each server.
    velmora::testing::MakeCertificate(certificate_, key_, altName);
    server_ = std::make_unique<ServerProcess>(
        velmora::testing::PythonFixture("http_server.py", {"--cert", certificate_, "--key", key_}));
    return "https://127.0.0.1:" + server_->PortText() + "/agent";
  }

  std::string Download(const std::string& url) {
    std::string target = work_.File("download");
    WriteBytes(target, "older contents");
    netHttpGet(target, url);
    return ReadBytes(target);
  }

  TempDir work_;
  std::string certificate_ = work_.File("server.pem");
  std::string key_ = work_.File("server.key");
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(HttpsGetTest, TrustedCertificateForTheHostDownloads) {
  std::string url = Serve("IP:127.0.0.1");
  // Naming the server's own certificate as the authority makes it trusted.
  NetworkConfiguration().certificateAuthorities = certificate_;
  EXPECT_EQ(Download(url), kUserAgent);
}

// No authority is configured, so the self-signed certificate is rejected and the file ends empty.
TEST_F(HttpsGetTest, SelfSignedCertificateFailsLikeAnyFailedRequest) { EXPECT_EQ(Download(Serve("IP:127.0.0.1")), ""); }

TEST_F(HttpsGetTest, CertificateForAnotherHostFails) {
  std::string url = Serve("DNS:localhost");
  NetworkConfiguration().certificateAuthorities = certificate_;
  EXPECT_EQ(Download(url), "");
}

}  // namespace
}  // namespace velmora::library
