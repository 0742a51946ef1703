// The Qt sound output up to Qt Multimedia: what reaches a player, never loud.
#include "library/gui/qt_sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/library_shell/qt_app.h"
#include "tests/support/temp_dir.h"

// The sound server's client library keeps some memory for the life of the process; the
// leak checker of the sanitizer build is told so. (Unused in other builds.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }

namespace velmora::library::gui {
namespace {

// A sound file of `milliseconds` of silence: 8 kHz, 8 bits, one channel.
std::string SilentWave(int milliseconds) {
  const std::uint32_t samples = static_cast<std::uint32_t>(8 * milliseconds);
  auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  };
  auto u16 = [](std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  return "RIFF" + u32(36 + samples) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(8000) + u16(1) + u16(8) +
         "data" + u32(samples) + std::string(samples, '\x80');
}

TEST(QtSoundTest, PlayersExistOnlyForFilesThatExist) {
  testing::TempDir dir;
  EXPECT_EQ(OpenQtMedia(dir.File("missing.wav")), nullptr);
  EXPECT_EQ(OpenQtMedia(dir.Path().string()), nullptr);
}

// A short silent file played with "wait" returns once it has ended (or once the player
// finds no way to play it); commands on devices that are not open change nothing.
TEST(QtSoundTest, MediaCommandsDriveAQtPlayer) {
  testing::TempDir dir;
  const std::string file = dir.File("quiet.wav");
  testing::WriteBytes(file, SilentWave(200));
  {
    QtSoundOutput sound;
    sound.SendMediaCommand("open \"" + file + "\" alias quiet");
    sound.SendMediaCommand("setaudio quiet volume to 0");
    sound.SendMediaCommand("play quiet wait");
    sound.SendMediaCommand("stop nothing");
    sound.SendMediaCommand("close all");
    sound.PlayWave(dir.File("missing.wav"));
  }
}

}  // namespace
}  // namespace velmora::library::gui
