// Media-control command strings: the small command language scripts use to play media
// files, interpreted over players that a sound output supplies.
//
//   open <file> [type <device type>] [alias <name>] [shareable] [wait] [notify]
//   play <device> [from <position>] [to <position>] [repeat] [wait] [notify]
//   pause <device>      resume <device>      stop <device>
//   seek <device> to start | end | <position>
//   setaudio <device> volume to <0 to 1000>
//   close <device>      close all
//
// A device is the alias it was opened with, or else its file name. Positions are in
// milliseconds. Keywords and device names ignore letter case; a file name with blanks is
// written in double quotes. "play" of a file that is not open opens it first, under its
// file name. "wait" returns once the playing has ended; "notify" is accepted and ignored,
// since there is no window to notify. Unknown flags and commands are errors.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::library {

// One media file opened for playing.
class MediaPlayer {
 public:
  virtual ~MediaPlayer() = default;
  // Plays from `from` (milliseconds) to `to`, or to the end when `to` is absent.
  virtual void Play(std::int64_t from, std::optional<std::int64_t> to, bool repeat) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;
  // Moves to a position in milliseconds; the end when `to` is absent.
  virtual void Seek(std::optional<std::int64_t> to) = 0;
  // Volume from 0 to 1000.
  virtual void SetVolume(int volume) = 0;
  // Returns once playing has stopped (at the end, or by Stop).
  virtual void WaitUntilStopped() = 0;
};

enum class MediaCommandError {
  None,
  UnknownCommand,   // not one of the commands above
  BadArgument,      // a missing or unknown flag or value
  UnknownDevice,    // no device open under that name
  AliasInUse,       // open under a name that is open already
  CannotOpen,       // the file does not exist or cannot be played
};

class MediaCommands {
 public:
  // Opens a file for playing, or gives nothing when it cannot.
  using Opener = std::function<std::unique_ptr<MediaPlayer>(const std::string& fileName)>;

  explicit MediaCommands(Opener opener) : opener_(std::move(opener)) {}

  MediaCommandError Execute(std::string_view command);

  // How many devices are open.
  std::size_t OpenCount() const { return devices_.size(); }

 private:
  Opener opener_;
  std::map<std::string, std::unique_ptr<MediaPlayer>> devices_;
};

}  // namespace velmora::library
