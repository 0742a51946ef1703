// The debug information as the compiler hands it to the executor of the same process.
// It holds the records of the debug-information string (layout in container_format.h)
// in the order they were written, but small: a line record is a few bytes of varint
// differences from the one before, its file an index into a table of names kept once,
// where the string repeats the whole name and five 32-bit numbers per statement. Text()
// gives the string itself, byte for byte; ForEach replays the records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/container_format.h"
#include "engine/common/container_writer.h"

namespace velmora::engine {

struct DebugLineRecord {
  std::string_view file;
  std::uint32_t proc;
  std::uint32_t codePosition;
  std::uint32_t sourcePosition;
  std::uint32_t row;
  std::uint32_t col;
};

class DebugRecords {
 public:
  void ProcNames(const std::vector<std::string>& names) { Names(container::kDebugProcNames, 0, names); }
  void VarNames(const std::vector<std::string>& names) { Names(container::kDebugVarNames, 0, names); }
  void ParamNames(std::uint32_t proc, const std::vector<std::string>& names) {
    Names(container::kDebugParamNames, proc, names);
  }
  void LocalNames(std::uint32_t proc, const std::vector<std::string>& names) {
    Names(container::kDebugLocalNames, proc, names);
  }

  // The compiler writes one per statement: no allocation unless the file is new.
  void Line(std::string_view file, std::uint32_t proc, std::uint32_t codePosition,
            std::uint32_t sourcePosition, std::uint32_t row, std::uint32_t col) {
    std::uint8_t tag = container::kDebugLine;
    if (file_ >= files_.size() || files_[file_] != file) {
      tag |= kNewFile;
      file_ = FileIndex(file);
    }
    if (proc != last_.proc) {
      tag |= kNewProc;
      last_ = LastLine{.proc = proc};
    }
    // One append: the fields are at most five bytes each.
    char record[1 + 6 * 5];
    char* at = record;
    *at++ = static_cast<char>(tag);
    if (tag & kNewProc) at = Varint(at, proc);
    if (tag & kNewFile) at = Varint(at, file_);
    at = Varint(at, ZigZag(codePosition - last_.codePosition));
    at = Varint(at, ZigZag(sourcePosition - last_.sourcePosition));
    at = Varint(at, ZigZag(row - last_.row));
    at = Varint(at, col);
    bytes_.append(record, static_cast<std::size_t>(at - record));
    last_ = LastLine{proc, codePosition, sourcePosition, row};
  }

  void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }
  bool Empty() const { return bytes_.empty(); }
  std::size_t Size() const { return bytes_.size(); }

  // Replays the records in written order: names(kind, proc, names) for kinds 0-3 (proc 0
  // for kinds 0 and 1) and line(record) for kind 4. Either returning false stops it.
  template <typename NamesFn, typename LineFn>
  void ForEach(NamesFn&& names, LineFn&& line) const {
    Reader in{bytes_};
    LastLine last{.proc = kNoProc};
    std::uint32_t file = 0;
    std::vector<std::string> list;
    while (in.pos < bytes_.size()) {
      const auto tag = static_cast<std::uint8_t>(bytes_[in.pos++]);
      const std::uint8_t kind = tag & kKindMask;
      if (kind != container::kDebugLine) {
        const bool perProc = kind == container::kDebugParamNames || kind == container::kDebugLocalNames;
        const std::uint32_t proc = perProc ? in.Varint() : 0;
        list.resize(in.Varint());
        for (std::string& name : list) name = in.Text();
        if (!names(kind, proc, std::move(list))) return;
        continue;
      }
      if (tag & kNewProc) last = LastLine{.proc = in.Varint()};
      if (tag & kNewFile) file = in.Varint();
      const std::uint32_t codePosition = last.codePosition + UnZigZag(in.Varint());
      const std::uint32_t sourcePosition = last.sourcePosition + UnZigZag(in.Varint());
      const std::uint32_t row = last.row + UnZigZag(in.Varint());
      const std::uint32_t col = in.Varint();
      last = LastLine{last.proc, codePosition, sourcePosition, row};
      if (!line(DebugLineRecord{files_[file], last.proc, codePosition, sourcePosition, row, col})) return;
    }
  }

  // The debug-information string these records stand for.
  std::string Text() const {
    DebugInfoWriter out;
    ForEach(
        [&out](std::uint8_t kind, std::uint32_t proc, const std::vector<std::string>& names) {
          switch (kind) {
            case container::kDebugProcNames: out.ProcNames(names); break;
            case container::kDebugVarNames: out.VarNames(names); break;
            case container::kDebugParamNames: out.ParamNames(proc, names); break;
            default: out.LocalNames(proc, names); break;
          }
          return true;
        },
        [&out](const DebugLineRecord& r) {
          out.Line(r.file, r.proc, r.codePosition, r.sourcePosition, r.row, r.col);
          return true;
        });
    return out.Take();
  }

 private:
  // A line record's tag: its kind in the low bits, then whether a procedure index or a
  // file index follows.
  static constexpr std::uint8_t kKindMask = 0x07;
  static constexpr std::uint8_t kNewProc = 0x08;
  static constexpr std::uint8_t kNewFile = 0x10;
  // The procedure before the first line record, for the writer and the reader alike.
  static constexpr std::uint32_t kNoProc = 0xFFFFFFFF;

  // What the next line record is written against; all but the procedure start at zero
  // in each procedure.
  struct LastLine {
    std::uint32_t proc = 0;
    std::uint32_t codePosition = 0;
    std::uint32_t sourcePosition = 0;
    std::uint32_t row = 0;
  };

  struct Reader {
    const std::string& bytes;
    std::size_t pos = 0;
    std::uint32_t Varint() {
      std::uint32_t v = 0;
      for (int shift = 0;; shift += 7) {
        const auto b = static_cast<std::uint8_t>(bytes[pos++]);
        v |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
      }
    }
    std::string Text() {
      const std::uint32_t size = Varint();
      std::string s = bytes.substr(pos, size);
      pos += size;
      return s;
    }
  };

  static std::uint32_t ZigZag(std::uint32_t difference) {
    return (difference << 1) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(difference) >> 31);
  }
  static std::uint32_t UnZigZag(std::uint32_t v) { return (v >> 1) ^ (0u - (v & 1)); }

  static char* Varint(char* at, std::uint32_t v) {
    while (v >= 0x80) {
      *at++ = static_cast<char>(v | 0x80);
      v >>= 7;
    }
    *at++ = static_cast<char>(v);
    return at;
  }
  void Varint(std::uint32_t v) {
    char bytes[5];
    bytes_.append(bytes, static_cast<std::size_t>(Varint(bytes, v) - bytes));
  }
  void Names(std::uint8_t kind, std::uint32_t proc, const std::vector<std::string>& names) {
    bytes_.push_back(static_cast<char>(kind));
    if (kind == container::kDebugParamNames || kind == container::kDebugLocalNames) Varint(proc);
    Varint(static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names) {
      Varint(static_cast<std::uint32_t>(name.size()));
      bytes_.append(name);
    }
  }
  std::uint32_t FileIndex(std::string_view file) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (files_[i] == file) return static_cast<std::uint32_t>(i);
    }
    files_.emplace_back(file);
    return static_cast<std::uint32_t>(files_.size() - 1);
  }

  std::string bytes_;
  std::vector<std::string> files_;
  std::uint32_t file_ = 0;  // of the last line record; none while files_ is empty
  LastLine last_{.proc = kNoProc};
};

}  // namespace velmora::engine
