// Velpad's runner on the real host: what an editor reads back from a session after a run,
// a failed run and a check, and the listing of what compiled.
#include "ide/host_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/compiler/preprocessor.h"
#include "tests/host/host_fixture.h"

namespace velmora::ide {
namespace {

using testing::Lines;
using testing::WriteBytes;

class HostRunnerTest : public testing::HostTest {
 protected:
  THostRunner runner_;
};

TEST_F(HostRunnerTest, ACleanRunGivesItsOutputAndAListing) {
  const auto session = runner_.NewSession();
  session->RunScriptText(Lines{"begin", "  WriteLn('hello');", "end."});
  EXPECT_EQ(session->MessagesText(), "");
  EXPECT_EQ(session->RunErrorText(), "");
  EXPECT_EQ(session->DebugText(), "\nhello");
  std::string listing;
  ASSERT_TRUE(runner_.MakeListing(session->CompiledCode(), listing));
  EXPECT_NE(listing.find("Proc [0] Export: !MAIN -1\r\n"), std::string::npos) << listing;
  EXPECT_FALSE(runner_.MakeListing("not a container", listing));
}

// The error names the file its line stands in: the include beside the editor's file, or
// "Untitled" for an editor without a file.
TEST_F(HostRunnerTest, ARunTimeErrorSaysWhereItHappened) {
  std::filesystem::create_directory(dir_.Path() / "parts");
  WriteBytes(dir_.File("parts/fails.Velpart"), "procedure Fails;\nbegin\n  RaiseException(erCustomError, 'gave up');\nend;\n");
  const auto session = runner_.NewSession();
  session->SetMainFileName(dir_.File("main.Velmora"));
  session->RunScriptText(Lines{"{$I parts/fails.Velpart}", "begin", "  WriteLn('calling');", "  Fails;", "end."});
  EXPECT_EQ(session->RunErrorText(), dir_.File("parts/fails.Velpart") + ":3:3: gave up");
  EXPECT_EQ(session->DebugText(), "\ncalling");

  const auto unnamed = runner_.NewSession();
  unnamed->RunScriptText(Lines{"var zero: Integer;", "begin", "  zero := 10 div zero;", "end."});
  EXPECT_EQ(unnamed->RunErrorText(), "Untitled:3:3: divide by Zero");
  EXPECT_EQ(unnamed->DebugText(), "");
}

TEST_F(HostRunnerTest, AFailedCompileHasMessagesAndNoCode) {
  const auto session = runner_.NewSession();
  session->CheckScriptText(Lines{"begin", "  Missing;", "end."});
  EXPECT_EQ(session->MessagesText(), "2|3| Unknown identifier 'Missing' | Error\n\r");
  EXPECT_THROW(session->CompiledCode(), std::exception);

  session->RunScriptText(Lines{"begin", "  Missing;", "end."});
  EXPECT_EQ(session->MessagesText(), "2|3| Unknown identifier 'Missing' | Error\n");
  EXPECT_EQ(session->RunErrorText(), "");
}

TEST_F(HostRunnerTest, AMissingIncludeReachesTheEditor) {
  const auto session = runner_.NewSession();
  session->SetMainFileName(dir_.File("main.Velmora"));
  EXPECT_THROW(session->RunScriptText(Lines{"{$I nowhere.Velpart}", "begin end."}), engine::compiler::EPSPreProcessor);
}

}  // namespace
}  // namespace velmora::ide
