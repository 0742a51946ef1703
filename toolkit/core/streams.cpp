/*
 * Implements the stream classes. TStream builds exact reads and writes, copying, text helpers and
 * Size on top of the virtual Read, Write and Seek. THandleStream works on a POSIX file descriptor,
 * which TFileStream opens and owns. The memory streams keep their bytes and position in a
 * TMemoryBytes. A resource stream copies its bytes out of a process-wide table that
 * RegisterResource fills under a mutex, keyed by upper-cased type and name.
 */
#include "toolkit/core/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "toolkit/core/exceptions.h"
#include "toolkit/core/fileio.h"
#include "toolkit/core/text.h"

namespace velmora::toolkit {

namespace {

// Copies pass through a buffer of at most this size, so copying a large stream needs little
// memory.
constexpr std::int64_t kCopyChunk = 64 * 1024;

[[noreturn]] void SeekError() { throw EStreamError("Invalid stream position"); }

std::string SystemReason(int error) { return std::strerror(error); }

}  // namespace

VELMORA_DEFINE_CLASS(TStream, TObject, {}, {})
VELMORA_DEFINE_CLASS(THandleStream, TStream, {}, {Factory<THandleStream, int>()})
VELMORA_DEFINE_CLASS(TFileStream, THandleStream, {}, {Factory<TFileStream, std::string, std::uint16_t>()})
VELMORA_DEFINE_CLASS(TCustomMemoryStream, TStream, {}, {})
VELMORA_DEFINE_CLASS(TMemoryStream, TCustomMemoryStream, {}, {Factory<TMemoryStream>()})
VELMORA_DEFINE_CLASS(TStringStream, TStream, {}, {Factory<TStringStream>(), Factory<TStringStream, std::string>()})
VELMORA_DEFINE_CLASS(TResourceStream, TCustomMemoryStream, {},
                     {Factory<TResourceStream, int, std::string, std::string>(),
                      Factory<TResourceStream, int, int, std::string>()})

// ---------------------------------------------------------------------------------------
// TStream

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // A count of zero or less does nothing; a short read throws.
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream* source, std::int64_t count) {
  if (source == nullptr) throw EStreamError("No stream to copy from");
  // A count of 0 means the whole source from its start. A negative count skips the loop and
  // returns 0.
  if (count == 0) {
    source->SetPosition(0);
    count = source->Size();
  }
  std::string chunk;
  std::int64_t copied = 0;
  while (copied < count) {
    const std::int64_t part = std::min(kCopyChunk, count - copied);
    chunk.resize(static_cast<std::size_t>(part));
    // ReadBuffer throws on a short read, and the chunks already copied stay written to this
    // stream.
    source->ReadBuffer(chunk.data(), part);
    WriteBuffer(chunk.data(), part);
    copied += part;
  }
  return copied;
}

std::string TStream::ReadText(std::int64_t count) {
  std::string text;
  if (count <= 0) return text;
  // Never more than the stream holds: a script may ask for any count.
  const std::int64_t available = std::max<std::int64_t>(Size() - Position(), 0);
  text.resize(static_cast<std::size_t>(std::min(count, available)));
  // The text is trimmed to the bytes actually read.
  text.resize(static_cast<std::size_t>(Read(text.data(), static_cast<std::int64_t>(text.size()))));
  return text;
}

std::int64_t TStream::WriteText(std::string_view text, std::int64_t count) {
  // The count is clamped to the text, so writing "abc" with a count of 10 writes 3 bytes.
  count = std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(text.size()));
  return Write(text.data(), count);
}

std::string TStream::ReadRest() { return ReadText(std::max<std::int64_t>(Size() - Position(), 0)); }

std::int64_t TStream::Size() {
  // The size comes from seeking to the end, after which the old position is restored.
  const std::int64_t position = Seek(0, soFromCurrent);
  const std::int64_t size = Seek(0, soFromEnd);
  Seek(position, soFromBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("This stream cannot change its size"); }

// ---------------------------------------------------------------------------------------
// Files

std::int64_t THandleStream::Read(void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count) {
    // Reading repeats until the count is reached, retrying after EINTR; end of file and errors
    // both stop it early, so the result can fall short.
    const ssize_t got = ::read(handle_, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  return done;
}

std::int64_t THandleStream::Write(const void* buffer, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t put =
        ::write(handle_, static_cast<const char*>(buffer) + done, static_cast<std::size_t>(count - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += put;
  }
  return done;
}

std::int64_t THandleStream::Seek(std::int64_t offset, int origin) {
  int whence = SEEK_SET;
  switch (origin) {
    case soFromBeginning: whence = SEEK_SET; break;
    case soFromCurrent: whence = SEEK_CUR; break;
    case soFromEnd: whence = SEEK_END; break;
    default: SeekError();
  }
  // lseek failures raise EStreamError.
  const off_t position = ::lseek(handle_, static_cast<off_t>(offset), whence);
  if (position < 0) SeekError();
  return position;
}

void THandleStream::SetSize(std::int64_t size) {
  // A negative size is refused before ftruncate; ftruncate cuts the file or extends it.
  if (size < 0 || ::ftruncate(handle_, static_cast<off_t>(size)) != 0) {
    throw EStreamError("Unable to change the stream's size: " + SystemReason(errno));
  }
  // A position beyond the new end is moved back to that end.
  if (Position() > size) Seek(size, soFromBeginning);
}

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : THandleStream(-1), file_name_(fileName) {
  // fmCreate is compared as a whole value. It truncates an existing file and creates a new one
  // with 0666 less the umask.
  if (mode == fmCreate) {
    handle_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (handle_ < 0) throw EFCreateError("Unable to create file \"" + fileName + "\": " + SystemReason(errno));
    return;
  }
  int flags = O_RDONLY;
  // Only the low two bits choose the access mode; higher bits are ignored.
  switch (mode & 3) {
    case fmOpenRead: flags = O_RDONLY; break;
    case fmOpenWrite: flags = O_WRONLY; break;
    case fmOpenReadWrite: flags = O_RDWR; break;
    default: throw EFOpenError("Unable to open file \"" + fileName + "\": invalid file mode");
  }
  handle_ = ::open(fileName.c_str(), flags | O_CLOEXEC);
  if (handle_ < 0) throw EFOpenError("Unable to open file \"" + fileName + "\": " + SystemReason(errno));
  struct stat info {};
  // A directory can be opened read-only, so it is refused here with the EISDIR message.
  if (::fstat(handle_, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(handle_);
    handle_ = -1;
    throw EFOpenError("Unable to open file \"" + fileName + "\": " + SystemReason(EISDIR));
  }
}

TFileStream::~TFileStream() {
  if (handle_ >= 0) ::close(handle_);
}

// ---------------------------------------------------------------------------------------
// Memory

std::int64_t TMemoryBytes::Read(void* buffer, std::int64_t count) {
  const auto size = static_cast<std::int64_t>(data.size());
  // Reading at or past the end gives 0.
  if (count <= 0 || position >= size) return 0;
  count = std::min(count, size - position);
  std::memcpy(buffer, data.data() + position, static_cast<std::size_t>(count));
  position += count;
  return count;
}

std::int64_t TMemoryBytes::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  const std::int64_t end = position + count;
  // Writing past the end fills the gap with zeros: with size 4 and position 10, writing 2 bytes
  // gives size 12, with bytes 4 to 9 zero.
  if (end > static_cast<std::int64_t>(data.size())) data.resize(static_cast<std::size_t>(end), '\0');
  std::memcpy(data.data() + position, buffer, static_cast<std::size_t>(count));
  position = end;
  return count;
}

std::int64_t TMemoryBytes::Seek(std::int64_t offset, int origin) {
  std::int64_t base = 0;
  switch (origin) {
    case soFromBeginning: base = 0; break;
    case soFromCurrent: base = position; break;
    case soFromEnd: base = static_cast<std::int64_t>(data.size()); break;
    default: SeekError();
  }
  // A negative target throws and leaves the position unchanged.
  if (base + offset < 0) SeekError();
  // Past the end is allowed: a later write fills the gap with zeros.
  position = base + offset;
  return position;
}

void TMemoryBytes::SetSize(std::int64_t size) {
  if (size < 0) SeekError();
  data.resize(static_cast<std::size_t>(size), '\0');
  // Shrinking pulls the position back to the new end; growing leaves it where it was.
  position = std::min(position, size);
}

void TCustomMemoryStream::SaveToStream(TStream* stream) {
  if (stream == nullptr) throw EStreamError("No stream to save to");
  // The whole buffer is written, whatever this stream's position.
  stream->WriteBuffer(bytes_.data.data(), static_cast<std::int64_t>(bytes_.data.size()));
}

void TCustomMemoryStream::SaveToFile(const std::string& fileName) {
  // fmCreate truncates an existing file.
  TFileStream file(fileName, fmCreate);
  SaveToStream(&file);
}

void TMemoryStream::Clear() {
  bytes_.data.clear();
  bytes_.position = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream) {
  if (stream == nullptr) throw EStreamError("No stream to load from");
  // The source is rewound, so its whole contents load whatever its position was; this stream then
  // reads from 0.
  stream->SetPosition(0);
  std::string data = stream->ReadRest();
  bytes_.data = std::move(data);
  bytes_.position = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead);
  LoadFromStream(&file);
}

TStringStream::TStringStream(std::string_view text) { bytes_.data = std::string(text); }

// ---------------------------------------------------------------------------------------
// Resources

namespace {

struct Resources {
  std::mutex lock;
  std::map<std::pair<std::string, std::string>, std::string> data;  // (TYPE, NAME) upper case
};

Resources& AllResources() {
  static Resources* resources = new Resources;
  return *resources;
}

}  // namespace

void RegisterResource(std::string_view type, std::string_view name, std::string_view data) {
  Resources& resources = AllResources();
  std::lock_guard guard(resources.lock);
  // Upper-cased keys make lookups ignore case; registering the same pair again replaces the data.
  resources.data[{UpperCase(type), UpperCase(name)}] = std::string(data);
}

TResourceStream::TResourceStream(int, const std::string& name, const std::string& type) {
  Resources& resources = AllResources();
  std::lock_guard guard(resources.lock);
  const auto found = resources.data.find({UpperCase(type), UpperCase(name)});
  if (found == resources.data.end()) throw EResNotFound("Resource " + name + " not found");
  // The bytes are copied, so registering the pair again later does not change this stream.
  bytes_.data = found->second;
}

// A numeric id is looked up as the name "#" followed by its digits, so 5 becomes "#5".
TResourceStream::TResourceStream(int instance, int id, const std::string& type)
    : TResourceStream(instance, std::string(1, '#').append(std::to_string(id)), type) {}

std::int64_t TResourceStream::Write(const void*, std::int64_t) {
  // Every write throws, even one of zero bytes.
  throw EStreamError("Can't write to a read-only resource stream");
}

}  // namespace velmora::toolkit
