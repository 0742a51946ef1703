/*
 * Plays sound files through Qt Multimedia. QtMediaPlayer wraps one QMediaPlayer and its
 * QAudioOutput, and keeps the range and repeat flag of the last Play so that a position-change
 * handler can stop or loop at the range's end. OpenQtMedia makes a player only for an existing
 * file. QtSoundOutput keeps one such player for wave sounds and hands command strings to
 * MediaCommands, which opens its players through OpenQtMedia.
 */
#include "library/gui/qt_sound.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QUrl>

#include "toolkit/core/fileio.h"

namespace velmora::library::gui {
namespace {

class QtMediaPlayer : public MediaPlayer {
 public:
  explicit QtMediaPlayer(const std::string& fileName) {
    player_.setAudioOutput(&output_);
    player_.setSource(QUrl::fromLocalFile(QString::fromStdString(fileName)));
    // Stops at the end of a range asked for by Play.
    QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, [this](qint64 position) {
      if (end_ && position >= *end_) {
        if (repeat_) {
          player_.setPosition(start_);
        } else {
          player_.stop();
        }
      }
    });
  }

  void Play(std::int64_t from, std::optional<std::int64_t> to, bool repeat) override {
    start_ = from;
    end_ = to;
    repeat_ = repeat;
    // Without an end position, Qt's own looping repeats the whole file. With an end position,
    // looping is left to the position handler, which seeks back to start_.
    player_.setLoops(repeat && !to ? QMediaPlayer::Infinite : 1);
    player_.setPosition(from);
    player_.play();
  }
  void Pause() override { player_.pause(); }
  void Resume() override { player_.play(); }
  void Stop() override { player_.stop(); }
  // An empty position seeks to the file's duration, which is its end.
  void Seek(std::optional<std::int64_t> to) override { player_.setPosition(to ? *to : player_.duration()); }
  // Volume is divided by 1000 to reach Qt's 0.0 to 1.0 scale, so 500 gives 0.5.
  void SetVolume(int volume) override { output_.setVolume(static_cast<float>(volume) / 1000.0f); }
  void WaitUntilStopped() override {
    // Returns at once when nothing plays, since no stop signal would ever come to end the loop.
    if (player_.playbackState() == QMediaPlayer::StoppedState) return;
    QEventLoop loop;
    QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &loop, [&loop](QMediaPlayer::PlaybackState state) {
      if (state == QMediaPlayer::StoppedState) loop.quit();
    });
    // A file that turns out not to play, or has no sound device to play on, ends the wait too.
    QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &loop, [&loop](QMediaPlayer::MediaStatus status) {
      if (status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::EndOfMedia) loop.quit();
    });
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    loop.exec();
  }

 private:
  QAudioOutput output_;
  QMediaPlayer player_;
  std::int64_t start_ = 0;
  std::optional<std::int64_t> end_;
  bool repeat_ = false;
};

}  // namespace

std::unique_ptr<MediaPlayer> OpenQtMedia(const std::string& fileName) {
  if (!toolkit::FileExists(fileName)) return nullptr;
  return std::make_unique<QtMediaPlayer>(fileName);
}

QtSoundOutput::QtSoundOutput() : commands_(OpenQtMedia) {}

QtSoundOutput::~QtSoundOutput() = default;

void QtSoundOutput::PlayWave(const std::string& fileName) {
  // A new sound cuts the one still playing, as one sound channel does.
  wave_ = OpenQtMedia(fileName);
  if (wave_) wave_->Play(0, std::nullopt, false);
}

void QtSoundOutput::SendMediaCommand(const std::string& command) { commands_.Execute(command); }

}  // namespace velmora::library::gui
