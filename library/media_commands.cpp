/*
 * Parses and runs one media command string. Words splits it into blank-separated words, keeping
 * double-quoted text whole; the first word picks the verb, the second names the device, and a
 * Flags reader walks the rest. Open players come from opener_ and live in devices_, keyed by the
 * upper-cased alias or file name, so later commands find them whatever their letter case. Each
 * verb reads its own flags and returns a MediaCommandError at the first bad word.
 */
#include "library/media_commands.h"

#include <charconv>
#include <vector>

#include "toolkit/core/text.h"

namespace velmora::library {
namespace {

// Words separated by blanks; a word in double quotes may hold blanks (the quotes go).
std::vector<std::string> Words(std::string_view command) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < command.size()) {
    if (command[i] == ' ' || command[i] == '\t') {
      ++i;
      continue;
    }
    // An unclosed quote runs to the end of the command, and i = end + 1 steps past the closing
    // quote. For example, play "a b.wav" wait gives the words play, a b.wav and wait; "" gives an
    // empty word.
    if (command[i] == '"') {
      std::size_t end = command.find('"', i + 1);
      if (end == std::string_view::npos) end = command.size();
      words.emplace_back(command.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    // A plain word ends only at a blank or tab, so a quote inside it stays part of the word.
    std::size_t end = command.find_first_of(" \t", i);
    if (end == std::string_view::npos) end = command.size();
    words.emplace_back(command.substr(i, end - i));
    i = end;
  }
  return words;
}

std::optional<std::int64_t> Number(const std::string& word) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be digits: "12ms" fails the end check, a leading minus is refused by value
  // < 0, and a value too large for int64 sets error.
  if (error != std::errc() || end != word.data() + word.size() || value < 0) return std::nullopt;
  return value;
}

// Reads the words after the device name: flags alone, or with one value.
class Flags {
 public:
  // words_ is a reference, so the vector must outlive the reader, as Execute's local words does.
  Flags(const std::vector<std::string>& words, std::size_t first) : words_(words), next_(first) {}

  // Take indexes without a check, so every caller tests Done first.
  bool Done() const { return next_ >= words_.size(); }
  // The next flag in lower case.
  std::string Take() { return toolkit::LowerCase(words_[next_++]); }
  // The value after a flag, if there is one.
  std::optional<std::string> Value() {
    if (Done()) return std::nullopt;
    return words_[next_++];
  }

 private:
  const std::vector<std::string>& words_;
  std::size_t next_;
};

}  // namespace

MediaCommandError MediaCommands::Execute(std::string_view command) {
  const std::vector<std::string> words = Words(command);
  if (words.empty()) return MediaCommandError::UnknownCommand;
  const std::string verb = toolkit::LowerCase(words[0]);
  if (verb != "open" && verb != "close" && verb != "play" && verb != "pause" && verb != "resume" && verb != "stop" &&
      verb != "seek" && verb != "setaudio") {
    return MediaCommandError::UnknownCommand;
  }
  // Every verb needs a device word, close all included.
  if (words.size() < 2) return MediaCommandError::BadArgument;
  const std::string& device = words[1];
  // key is the lookup name, while device keeps its case to be handed to opener_ as a file name.
  const std::string key = toolkit::UpperCase(device);
  Flags flags(words, 2);

  if (verb == "open") {
    // The alias defaults to the file name. The type value is read and dropped, and with several
    // alias flags the last one wins.
    std::string alias = key;
    while (!flags.Done()) {
      const std::string flag = flags.Take();
      if (flag == "alias" || flag == "type") {
        std::optional<std::string> value = flags.Value();
        if (!value) return MediaCommandError::BadArgument;
        if (flag == "alias") alias = toolkit::UpperCase(*value);
      } else if (flag != "shareable" && flag != "wait" && flag != "notify") {
        return MediaCommandError::BadArgument;
      }
    }
    // The name is checked before opener_ runs, so a duplicate name opens no file.
    if (devices_.contains(alias)) return MediaCommandError::AliasInUse;
    std::unique_ptr<MediaPlayer> player = opener_(device);
    if (!player) return MediaCommandError::CannotOpen;
    devices_[alias] = std::move(player);
    return MediaCommandError::None;
  }

  if (verb == "close" && toolkit::SameText(device, "all")) {
    devices_.clear();
    return MediaCommandError::None;
  }
  auto found = devices_.find(key);
  // The auto-opened player is stored before the play flags are read, so a later BadArgument still
  // leaves it open under key.
  if (found == devices_.end() && verb == "play") {
    // A file that is not open yet opens under its own name.
    std::unique_ptr<MediaPlayer> player = opener_(device);
    if (!player) return MediaCommandError::CannotOpen;
    found = devices_.emplace(key, std::move(player)).first;
  }
  if (found == devices_.end()) return MediaCommandError::UnknownDevice;
  MediaPlayer& player = *found->second;

  if (verb == "play") {
    std::int64_t from = 0;
    std::optional<std::int64_t> to;
    bool repeat = false;
    bool wait = false;
    while (!flags.Done()) {
      const std::string flag = flags.Take();
      if (flag == "from" || flag == "to") {
        std::optional<std::string> value = flags.Value();
        // A missing or non-numeric value is a BadArgument. Unset, from stays 0 and to stays
        // absent, which plays to the end; play x from 500 to 2000 gives 500 and 2000.
        std::optional<std::int64_t> position = value ? Number(*value) : std::nullopt;
        if (!position) return MediaCommandError::BadArgument;
        if (flag == "from") {
          from = *position;
        } else {
          to = *position;
        }
      } else if (flag == "repeat") {
        repeat = true;
      } else if (flag == "wait") {
        wait = true;
      } else if (flag != "notify") {
        return MediaCommandError::BadArgument;
      }
    }
    player.Play(from, to, repeat);
    // With repeat set, wait does not block.
    if (wait && !repeat) player.WaitUntilStopped();
    return MediaCommandError::None;
  }
  if (verb == "seek") {
    // The && order keeps Take from running past the last word; words after the position are not
    // read.
    if (flags.Done() || flags.Take() != "to") return MediaCommandError::BadArgument;
    std::optional<std::string> value = flags.Value();
    if (!value) return MediaCommandError::BadArgument;
    if (toolkit::SameText(*value, "start")) {
      player.Seek(0);
    } else if (toolkit::SameText(*value, "end")) {
      player.Seek(std::nullopt);
    } else if (std::optional<std::int64_t> position = Number(*value)) {
      player.Seek(*position);
    } else {
      return MediaCommandError::BadArgument;
    }
    return MediaCommandError::None;
  }
  if (verb == "setaudio") {
    if (flags.Done() || flags.Take() != "volume" || flags.Done() || flags.Take() != "to") {
      return MediaCommandError::BadArgument;
    }
    std::optional<std::string> value = flags.Value();
    std::optional<std::int64_t> volume = value ? Number(*value) : std::nullopt;
    // Number has already refused negatives, so the accepted range is 0 to 1000 and the cast to int
    // cannot overflow.
    if (!volume || *volume > 1000) return MediaCommandError::BadArgument;
    player.SetVolume(static_cast<int>(*volume));
    return MediaCommandError::None;
  }

  // pause, resume, stop and close take only the flags that change nothing here.
  while (!flags.Done()) {
    const std::string flag = flags.Take();
    if (flag != "wait" && flag != "notify") return MediaCommandError::BadArgument;
  }
  if (verb == "pause") {
    player.Pause();
  } else if (verb == "resume") {
    player.Resume();
  } else if (verb == "stop") {
    player.Stop();
  } else {
    // Erasing destroys the owned player; found is still valid because nothing was inserted since
    // the lookup.
    devices_.erase(found);
  }
  return MediaCommandError::None;
}

}  // namespace velmora::library
