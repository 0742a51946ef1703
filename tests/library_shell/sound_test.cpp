// The Qt sound output up to Qt Multimedia: what reaches a player, never loud.
#include "library/gui/qt_sound.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/temp_dir.h"

namespace velmora::library::gui {
namespace {

TEST(QtSoundTest, PlayersExistOnlyForFilesThatExist) {
  testing::TempDir dir;
  EXPECT_EQ(OpenQtMedia(dir.File("missing.wav")), nullptr);
  EXPECT_EQ(OpenQtMedia(dir.Path().string()), nullptr);
}

}  // namespace
}  // namespace velmora::library::gui
