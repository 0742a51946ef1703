/*
 * Drives MediaCommands, which parses MCI-style command strings, through a fixture whose player
 * factory logs each open and hands out LoggedPlayer objects that write to the same log_. Each step
 * clears log_, runs one command and compares the whole log, so the exact calls a command makes on
 * its player, and their order, are checked. Devices are found by alias or file name regardless of
 * case. Closing a device destroys its player, which is how "closed" gets into the log.
 */
#include "library/media_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora::library {
namespace {

// Players that write what is done to them into one shared log, as "<file>: <operation>".
class LoggedPlayer : public MediaPlayer {
 public:
  // log_ is a reference, so the vector has to outlive every player that writes to it.
  LoggedPlayer(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  // Logging from the destructor is the only way the tests can see that a device was closed and its
  // player destroyed.
  ~LoggedPlayer() override { Log("closed"); }

  void Play(std::int64_t from, std::optional<std::int64_t> to, bool repeat) override {
    // The "to" part is left out when no end is given, and " repeat" is added only when it is set.
    // For example, Play(1500, 3000, false) logs "play from 1500 to 3000".
    Log("play from " + std::to_string(from) + (to ? " to " + std::to_string(*to) : "") + (repeat ? " repeat" : ""));
  }
  void Pause() override { Log("pause"); }
  void Resume() override { Log("resume"); }
  void Stop() override { Log("stop"); }
  // An empty position stands for the end, as the step "seek song to end" expects.
  void Seek(std::optional<std::int64_t> to) override { Log(to ? "seek " + std::to_string(*to) : "seek end"); }
  void SetVolume(int volume) override { Log("volume " + std::to_string(volume)); }
  void WaitUntilStopped() override { Log("wait"); }

 private:
  void Log(const std::string& what) { log_.push_back(name_ + ": " + what); }
  std::string name_;
  std::vector<std::string>& log_;
};

class MediaCommandsTest : public ::testing::Test {
 protected:
  // Before the commands: their players still log when the fixture goes.
  std::vector<std::string> log_;
  // Files whose name starts with "bad" cannot be played.
  MediaCommands commands_{[this](const std::string& file) -> std::unique_ptr<MediaPlayer> {
    log_.push_back("open " + file);
    // rfind with position 0 can only match at the start, so this is a prefix test: bad.wav and
    // bad.mp3 fail, x.wav opens. Returning nullptr is how the factory reports a file that cannot
    // be opened.
    if (file.rfind("bad", 0) == 0) return nullptr;
    return std::make_unique<LoggedPlayer>(file, log_);
  }};
};

TEST_F(MediaCommandsTest, CommandsReachThePlayerOfTheirDevice) {
  struct Step {
    const char* command;
    std::vector<std::string> log;
  };
  // The steps run in order against one MediaCommands, so later steps rely on the aliases and files
  // opened by earlier ones.
  const Step steps[] = {
      {"open \"C:/My Music/song.mp3\" type mpegvideo alias Song", {"open C:/My Music/song.mp3"}},
      {"play song", {"C:/My Music/song.mp3: play from 0"}},
      {"PLAY SONG from 1500 to 3000 notify", {"C:/My Music/song.mp3: play from 1500 to 3000"}},
      {"play song wait", {"C:/My Music/song.mp3: play from 0", "C:/My Music/song.mp3: wait"}},
      {"play song repeat", {"C:/My Music/song.mp3: play from 0 repeat"}},
      {"pause song", {"C:/My Music/song.mp3: pause"}},
      {"resume song wait", {"C:/My Music/song.mp3: resume"}},
      {"seek song to start", {"C:/My Music/song.mp3: seek 0"}},
      {"seek song to end", {"C:/My Music/song.mp3: seek end"}},
      {"seek song to 250", {"C:/My Music/song.mp3: seek 250"}},
      {"setaudio song volume to 500", {"C:/My Music/song.mp3: volume 500"}},
      {"stop song", {"C:/My Music/song.mp3: stop"}},
      {"close song", {"C:/My Music/song.mp3: closed"}},
      // A file that is not open opens under its own name when played.
      {"play ding.wav", {"open ding.wav", "ding.wav: play from 0"}},
      {"stop DING.WAV", {"ding.wav: stop"}},
      {"open a.wav alias one", {"open a.wav"}},
      {"close all", {"a.wav: closed", "ding.wav: closed"}},
  };
  // "notify" is accepted without any player call. "wait" after play adds a WaitUntilStopped call,
  // but after resume it adds none.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    log_.clear();
    EXPECT_EQ(commands_.Execute(step.command), MediaCommandError::None);
    EXPECT_EQ(log_, step.log);
  }
  // The last step, "close all", left no device open.
  EXPECT_EQ(commands_.OpenCount(), 0u);
}

TEST_F(MediaCommandsTest, BadCommandsAreErrorsThatChangeNothing) {
  // Opened first so that the cases needing an existing device have one, under alias x.
  ASSERT_EQ(commands_.Execute("open x.wav alias x"), MediaCommandError::None);
  log_.clear();
  struct Case {
    const char* command;
    MediaCommandError error;
  };
  // AliasInUse for X shows that the alias check ignores case, since x is already taken.
  const Case cases[] = {
      {"", MediaCommandError::UnknownCommand},
      {"   ", MediaCommandError::UnknownCommand},
      {"eject cdaudio", MediaCommandError::UnknownCommand},
      {"status x mode", MediaCommandError::UnknownCommand},
      {"play", MediaCommandError::BadArgument},
      {"play x from", MediaCommandError::BadArgument},
      {"play x from -5", MediaCommandError::BadArgument},
      {"play x to 1s", MediaCommandError::BadArgument},
      {"play x loudly", MediaCommandError::BadArgument},
      {"seek x 100", MediaCommandError::BadArgument},
      {"seek x to middle", MediaCommandError::BadArgument},
      {"setaudio x volume to 1001", MediaCommandError::BadArgument},
      {"setaudio x treble to 5", MediaCommandError::BadArgument},
      {"stop x now", MediaCommandError::BadArgument},
      {"open y.wav alias", MediaCommandError::BadArgument},
      {"stop nothing", MediaCommandError::UnknownDevice},
      {"close nothing", MediaCommandError::UnknownDevice},
      {"open other.wav alias X", MediaCommandError::AliasInUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(commands_.Execute(c.command), c.error);
  }
  // None of the bad commands opened a file or reached a player.
  EXPECT_TRUE(log_.empty());
  // A factory returning nullptr is reported as CannotOpen, both for an explicit open and for a
  // play that opens the file itself. Neither leaves a device behind, so the count stays at the
  // single x.wav.
  EXPECT_EQ(commands_.Execute("open bad.wav"), MediaCommandError::CannotOpen);
  EXPECT_EQ(commands_.Execute("play bad.mp3"), MediaCommandError::CannotOpen);
  EXPECT_EQ(commands_.OpenCount(), 1u);
}

}  // namespace
}  // namespace velmora::library
