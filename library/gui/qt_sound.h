// The shell family's sound output over Qt Multimedia: sound files through one media player
// of their own, and media-control command strings through MediaCommands over players made
// on demand. Needs a QCoreApplication; destroy it before the application object.
#pragma once

#include <memory>

#include "library/media_commands.h"
#include "library/shell.h"

namespace velmora::library::gui {

class QtSoundOutput : public SoundOutput {
 public:
  QtSoundOutput();
  ~QtSoundOutput() override;

  void PlayWave(const std::string& fileName) override;
  void SendMediaCommand(const std::string& command) override;

 private:
  std::unique_ptr<MediaPlayer> wave_;
  MediaCommands commands_;
};

// A media player over Qt Multimedia for one file, or nothing when the file does not exist.
std::unique_ptr<MediaPlayer> OpenQtMedia(const std::string& fileName);

}  // namespace velmora::library::gui
