// netFtpGet and netFtpPut against an FTP server of the test's own on 127.0.0.1, with one
// user account and anonymous access.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "library/network.h"
#include "tests/library_network/servers.h"
#include "tests/support/temp_dir.h"

namespace velmora::library {
namespace {

using velmora::testing::ReadBytes;
using velmora::testing::ServerProcess;
using velmora::testing::TempDir;
using velmora::testing::WriteBytes;

// The one account the fixture server knows; Lines uses these when no user and password are given.
constexpr char kUser[] = "velma";
constexpr char kPassword[] = "s3cret";
// A space, characters special in URLs and shells, and a non-ASCII letter: the name must reach the
// server unchanged.
const std::string kOddName = "name with #%?&;+ and ü.txt";

// 300000 bytes of a non-text pattern, so any text-mode conversion or truncation of the transfer
// shows as a mismatch.
std::string BinaryContents() { return velmora::testing::PatternBytes(300000); }

std::string LocalHostName() {
  std::array<char, 256> name{};
  // name is all zeros from value-initialisation and one byte fewer is offered, so the last byte
  // stays zero even if a long host name is truncated without one.
  gethostname(name.data(), name.size() - 1);
  return name.data();
}

// The names of the files in a folder, so a test can see that no half file was left.
std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  // directory_iterator skips "." and "..", so only real entries are counted.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class FtpTest : public velmora::testing::NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    // create_directories also makes userHome_ itself on the way to "sub".
    std::filesystem::create_directories(userHome_ / "sub");
    std::filesystem::create_directories(anonymousHome_);
    WriteBytes((userHome_ / "data.bin").string(), BinaryContents());
    WriteBytes((userHome_ / "sub" / "inner.txt").string(), "inner file");
    WriteBytes((userHome_ / kOddName).string(), "odd name");
    WriteBytes((anonymousHome_ / "public.txt").string(), "for everyone");
    // The server starts only after its files exist; the logins file it is given is read back by
    // the anonymous login test.
    server_ = std::make_unique<ServerProcess>(velmora::testing::PythonFixture(
        "ftp_server.py", {"--user", kUser, "--password", kPassword, "--user-home", userHome_.string(),
                          "--anonymous-home", anonymousHome_.string(), "--logins", logins_}));
  }
  // The seven parameter lines for the server.
  toolkit::TStringList* Lines(const std::string& folder, const std::string& remote, const std::string& local,
                              const std::string& user = kUser, const std::string& password = kPassword) {
    // lines_ is reused, so the returned pointer always refers to the same list and each call
    // replaces what the previous call built.
    lines_.Clear();
    for (const std::string& line :
         {std::string("127.0.0.1"), server_->PortText(), folder, remote, local, user, password}) {
      lines_.Add(line);
    }
    return &lines_;
  }

  bool Get(toolkit::TStringList* lines) { return netFtpGet(lines); }
  bool Put(toolkit::TStringList* lines) { return netFtpPut(lines); }

  // Members are initialised in declaration order: server_root_ must come before the paths derived
  // from it, and local_ before localFile_.
  TempDir server_root_;
  std::filesystem::path userHome_ = server_root_.Path() / "user";
  std::filesystem::path anonymousHome_ = server_root_.Path() / "anonymous";
  std::string logins_ = server_root_.File("logins");
  TempDir local_;
  std::string localFile_ = local_.File("local.bin");
  toolkit::TStringList lines_;
  // Declared last, so it is destroyed first: the server is stopped before its folders are removed.
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(FtpTest, GetFetchesTheRemoteFileIntoTheLocalOne) {
  // The old contents are longer than "inner file", so a download that does not truncate the file
  // would leave a tail behind and fail the comparison.
  WriteBytes(localFile_, "older and longer local contents that must go");
  struct Case {
    std::string folder, remote, expected;
  };
  for (const Case& c : {Case{"", "data.bin", BinaryContents()}, Case{"sub", "inner.txt", "inner file"},
                        Case{"/sub", "inner.txt", "inner file"}, Case{"", "sub/inner.txt", "inner file"},
                        Case{"", kOddName, "odd name"},
                        // The folder change is not checked: the file is then looked for where the login put us.
                        Case{"no such folder", "data.bin", BinaryContents()}}) {
    EXPECT_TRUE(Get(Lines(c.folder, c.remote, localFile_))) << c.folder << " " << c.remote;
    EXPECT_EQ(ReadBytes(localFile_), c.expected) << c.folder << " " << c.remote;
  }
  // Only local.bin remains after all the downloads: no temporary or partial files are left beside
  // it.
  EXPECT_EQ(FilesIn(local_.Path()), std::set<std::string>{"local.bin"});
}

TEST_F(FtpTest, EmptyUserLogsInAnonymously) {
  EXPECT_TRUE(Get(Lines("", "public.txt", localFile_, "", "ignored")));
  EXPECT_EQ(ReadBytes(localFile_), "for everyone");
  // With an empty user the login is "anonymous" with the password anonymous@ followed by the local
  // host name; the password given in the list is not used.
  EXPECT_EQ(ReadBytes(logins_), "anonymous anonymous@" + LocalHostName() + "\n");
}

TEST_F(FtpTest, PutStoresTheLocalFile) {
  WriteBytes(localFile_, BinaryContents());
  EXPECT_TRUE(Put(Lines("sub", "stored.bin", localFile_)));
  EXPECT_EQ(ReadBytes((userHome_ / "sub" / "stored.bin").string()), BinaryContents());

  // An empty file must also be stored, producing an empty remote file.
  WriteBytes(localFile_, "");
  EXPECT_TRUE(Put(Lines("", kOddName, localFile_))) << "an empty file and an odd name";
  EXPECT_EQ(ReadBytes((userHome_ / kOddName).string()), "");
}

TEST_F(FtpTest, FailedGetKeepsTheLocalFileAsItWas) {
  struct Case {
    const char* why;
    std::string folder, remote, user, password;
  };
  for (const Case& c : {Case{"wrong password", "", "data.bin", kUser, "wrong"},
                        Case{"unknown user", "", "data.bin", "nobody", kPassword},
                        Case{"missing remote file", "", "missing.bin", kUser, kPassword},
                        Case{"remote folder", "", "sub", kUser, kPassword},
                        Case{"anonymous outside its home", "", "../user/data.bin", "", ""}}) {
    // Rewritten before each case, so a file damaged by one case cannot hide a failure in the next.
    WriteBytes(localFile_, "precious");
    EXPECT_FALSE(Get(Lines(c.folder, c.remote, localFile_, c.user, c.password))) << c.why;
    EXPECT_EQ(ReadBytes(localFile_), "precious") << c.why;
    // A failed download must not leave a partial file beside the original either.
    EXPECT_EQ(FilesIn(local_.Path()), std::set<std::string>{"local.bin"}) << c.why;
  }
}

TEST_F(FtpTest, FailedPutReturnsFalse) {
  WriteBytes(localFile_, "contents");
  EXPECT_FALSE(Put(Lines("", "stored.bin", localFile_, kUser, "wrong")));
  EXPECT_FALSE(Put(Lines("", "stored.bin", local_.File("missing"))));
  EXPECT_FALSE(Put(Lines("", "stored.bin", local_.Path().string()))) << "a folder is no file to send";
  EXPECT_FALSE(Put(Lines("", "stored.bin", localFile_, "", ""))) << "anonymous may not write";
  // None of the four failed uploads created the remote file.
  EXPECT_FALSE(std::filesystem::exists(userHome_ / "stored.bin"));
}

TEST_F(FtpTest, LocalFileThatCannotBeCreatedFails) {
  EXPECT_FALSE(Get(Lines("", "data.bin", local_.File("no such folder/local.bin"))));
  // A local path that names an existing folder rather than a file.
  EXPECT_FALSE(Get(Lines("", "data.bin", local_.Path().string())));
}

TEST_F(FtpTest, ServerThatRefusesOrStallsFailsInBoundedTime) {
  // The 15 second bound below covers two attempts, the stalled one taking up to this one second
  // wait.
  NetworkConfiguration().ftpTimeout = std::chrono::milliseconds(1000);
  auto start = std::chrono::steady_clock::now();
  toolkit::TStringList* lines = Lines("", "data.bin", localFile_);
  {
    // The kernel completes the connection, but no greeting ever comes, so Get can end only through
    // its timeout.
    velmora::testing::SilentListener silent;
    lines->SetStrings(1, silent.PortText());
    EXPECT_FALSE(Get(lines)) << "stalled";
  }
  // The listener is closed when the block ends, so the same port now refuses connections.
  EXPECT_FALSE(Get(lines)) << "refused";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

// Lists that cannot make a safe request fail before any connection is made.
TEST_F(FtpTest, BadParameterListsFailWithoutConnecting) {
  // Every list points at this listener, so SomeoneConnected at the end reveals whether any case
  // opened a connection.
  velmora::testing::SilentListener listener;
  WriteBytes(localFile_, "something to send");
  struct Case {
    const char* why;
    int line;
    std::string value;
  };
  // Line numbers: 0 host, 1 port, 2 folder, 3 remote file, 4 local file, 5 user, 6 password.
  for (const Case& c :
       {Case{"line break in the folder", 2, "sub\r\nDELE data.bin"},
        Case{"line break in the file name", 3, "data.bin\r\nDELE data.bin"},
        Case{"line feed in the user", 5, "velma\nDELE data.bin"},
        Case{"line break in the password", 6, "s3cret\r\nDELE data.bin"},
        Case{"NUL in the folder", 2, std::string("sub\0x", 5)}, Case{"host with a path", 0, "127.0.0.1/x"},
        Case{"host with a user", 0, "u@127.0.0.1"}, Case{"empty host", 0, ""},
        Case{"port not a number", 1, "twenty-one"}, Case{"port out of range", 1, "70000"},
        Case{"empty remote file", 3, ""}, Case{"remote folder name", 3, "sub/"}, Case{"empty local file", 4, ""}}) {
    toolkit::TStringList* lines = Lines("", "data.bin", localFile_);
    lines->SetStrings(1, listener.PortText());
    lines->SetStrings(c.line, c.value);
    EXPECT_FALSE(Get(lines)) << c.why;
    EXPECT_FALSE(Put(lines)) << c.why;
  }
  toolkit::TStringList* six = Lines("", "data.bin", localFile_);
  six->SetStrings(1, listener.PortText());
  // Removing the password leaves only six lines.
  six->Delete(6);
  EXPECT_FALSE(Get(six));
  EXPECT_FALSE(Put(six));
  EXPECT_FALSE(Get(nullptr));
  // poll reports POLLIN on a listening socket when a connection is waiting in its backlog; none is
  // ever accepted here.
  EXPECT_FALSE(listener.SomeoneConnected());
}

}  // namespace
}  // namespace velmora::library
