// Streams: sequences of bytes with a position. TStream is the abstract base; the
// concrete streams keep their bytes in a file (THandleStream, TFileStream), in memory
// (TMemoryStream), in a text (TStringStream), or in a resource compiled into the program
// (TResourceStream, read-only).
//
// Read and Write move as many bytes as they can and say how many; ReadBuffer and
// WriteBuffer move all or raise EReadError / EWriteError. A file that cannot be opened or
// created raises EFOpenError / EFCreateError naming the file and the system's reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/core/object.h"

namespace velmora::toolkit {

// File modes of TFileStream: one access mode, optionally or-ed with a share mode. The
// share modes are accepted for compatibility and have no effect on this platform.
inline constexpr std::uint16_t fmCreate = 0xFFFF;
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareCompat = 0x0000;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyRead = 0x0030;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;

// Seek origins.
inline constexpr int soFromBeginning = 0;
inline constexpr int soFromCurrent = 1;
inline constexpr int soFromEnd = 2;

class TStream : public TObject {
  VELMORA_CLASS(TStream)

 public:
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // The number of bytes moved (0 at the end); a negative count moves nothing.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // The new position; EStreamError for an unknown origin or a position before the start.
  virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;

  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies count bytes from source's position on; count 0 copies the whole of source
  // from its start. The bytes copied.
  std::int64_t CopyFrom(TStream* source, std::int64_t count);

  // Text forms of the above, for scripts: up to count bytes from the position on, and the
  // first count bytes of a text (all of it when count is larger).
  std::string ReadText(std::int64_t count);
  std::int64_t WriteText(std::string_view text, std::int64_t count);
  // The bytes from the position to the end.
  std::string ReadRest();

  std::int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, soFromBeginning); }
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t size);

 protected:
  TStream() = default;
};

// A stream over an open file descriptor, which it does not own.
class THandleStream : public TStream {
  VELMORA_CLASS(THandleStream)

 public:
  explicit THandleStream(int handle) : handle_(handle) {}

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  void SetSize(std::int64_t size) override;
  int Handle() const { return handle_; }

 protected:
  int handle_;
};

// A file opened by name; it closes with the stream.
class TFileStream : public THandleStream {
  VELMORA_CLASS(TFileStream)

 public:
  TFileStream(const std::string& fileName, std::uint16_t mode);
  ~TFileStream() override;
  const std::string& FileName() const { return file_name_; }

 private:
  std::string file_name_;
};

// Bytes in memory, with a position: what the memory and text streams share.
class TMemoryBytes {
 public:
  std::int64_t Read(void* buffer, std::int64_t count);
  std::int64_t Write(const void* buffer, std::int64_t count);
  std::int64_t Seek(std::int64_t offset, int origin);
  void SetSize(std::int64_t size);

  std::string data;
  std::int64_t position = 0;
};

// Bytes in memory. The base class reads and seeks; TMemoryStream also writes and grows.
class TCustomMemoryStream : public TStream {
  VELMORA_CLASS(TCustomMemoryStream)

 public:
  std::int64_t Read(void* buffer, std::int64_t count) override { return bytes_.Read(buffer, count); }
  std::int64_t Seek(std::int64_t offset, int origin) override { return bytes_.Seek(offset, origin); }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.data.size()); }
  // Writes the whole contents, whatever the position.
  void SaveToStream(TStream* stream);
  void SaveToFile(const std::string& fileName);
  const std::string& Memory() const { return bytes_.data; }

 protected:
  TCustomMemoryStream() = default;

  TMemoryBytes bytes_;
};

class TMemoryStream : public TCustomMemoryStream {
  VELMORA_CLASS(TMemoryStream)

 public:
  TMemoryStream() = default;

  std::int64_t Write(const void* buffer, std::int64_t count) override { return bytes_.Write(buffer, count); }
  void SetSize(std::int64_t size) override { bytes_.SetSize(size); }
  void Clear();
  // Replaces the contents with the whole of stream (from its start), or of the file; the
  // position goes to 0.
  void LoadFromStream(TStream* stream);
  void LoadFromFile(const std::string& fileName);
};

// A stream over a text: writing changes the text.
class TStringStream : public TStream {
  VELMORA_CLASS(TStringStream)

 public:
  explicit TStringStream(std::string_view text = {});

  std::int64_t Read(void* buffer, std::int64_t count) override { return bytes_.Read(buffer, count); }
  std::int64_t Write(const void* buffer, std::int64_t count) override { return bytes_.Write(buffer, count); }
  std::int64_t Seek(std::int64_t offset, int origin) override { return bytes_.Seek(offset, origin); }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.data.size()); }
  void SetSize(std::int64_t size) override { bytes_.SetSize(size); }
  const std::string& DataString() const { return bytes_.data; }

 private:
  TMemoryBytes bytes_;
};

// A resource the program carries, by name (case ignored) or number, and type; read-only.
// A missing one raises EResNotFound. The instance handle is accepted and not used.
class TResourceStream : public TCustomMemoryStream {
  VELMORA_CLASS(TResourceStream)

 public:
  TResourceStream(int instance, const std::string& name, const std::string& type);
  TResourceStream(int instance, int id, const std::string& type);

  std::int64_t Write(const void* buffer, std::int64_t count) override;
};

// Adds a resource to the program's (a later one of the same name and type replaces it).
// The name of a numbered resource is "#" followed by the number.
void RegisterResource(std::string_view type, std::string_view name, std::string_view data);

}  // namespace velmora::toolkit
