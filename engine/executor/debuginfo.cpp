/*
 * Parses the compiler's debug information into a DebugInfo, either from a byte stream of
 * kind-tagged records or from in-memory records. Both forms fill the global procedure and variable
 * name lists and, keyed by procedure index, parameter names, local names and line positions. The
 * stream parser reads a one-byte kind, then that kind's fields in order. Truncated data ends
 * parsing with what was already read, while an unknown kind discards everything. Find answers one
 * lookup by a linear scan of a procedure's positions.
 */
#include "engine/executor/debuginfo.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "engine/common/container_format.h"

namespace velmora::engine {

// Returns the first position recorded for that code position; nullptr when the procedure has no
// entry or no position matches.
const DebugPosition* DebugInfo::Find(std::uint32_t proc, std::uint32_t codePosition) const {
  auto it = procs.find(proc);
  if (it == procs.end()) return nullptr;
  for (const DebugPosition& p : it->second.positions) {
    if (p.codePosition == codePosition) return &p;
  }
  return nullptr;
}

namespace {

class DebugReader {
 public:
  explicit DebugReader(std::string_view data) : data_(data) {}
  bool AtEnd() const { return pos_ >= data_.size(); }
  // Each read returns false without moving pos_ when too few bytes remain, which lets
  // ReadDebugInfo stop at a truncated record.
  bool U8(std::uint8_t& v) {
    if (pos_ + 1 > data_.size()) return false;
    v = static_cast<std::uint8_t>(data_[pos_++]);
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (pos_ + 4 > data_.size()) return false;
    // memcpy reads the four bytes in host byte order and needs no alignment of the source.
    std::memcpy(&v, data_.data() + pos_, 4);
    pos_ += 4;
    return true;
  }
  // One name ended by 0x01.
  bool Name(std::string& out) {
    // A missing end marker fails the read; otherwise pos_ moves past the marker, so a
    // two-character name advances it by 3.
    const std::size_t end = data_.find(container::kDebugNameEnd, pos_);
    if (end == std::string_view::npos) return false;
    out.assign(data_.substr(pos_, end - pos_));
    pos_ = end + 1;
    return true;
  }
  // Names each ended by 0x01, the list ended by 0x00.
  bool NameList(std::vector<std::string>& out) {
    for (;;) {
      if (AtEnd()) return false;
      // The end byte is checked before each name, so an empty list is that single byte; data
      // ending before it fails the list.
      if (data_[pos_] == container::kDebugListEnd) {
        ++pos_;
        return true;
      }
      std::string name;
      if (!Name(name)) return false;
      out.push_back(std::move(name));
    }
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// Only indices below procCount pass; with procCount 3, indices 0 to 2 are accepted.
bool ValidProc(std::uint32_t proc, std::uint32_t procCount) { return proc != 0xFFFFFFFF && proc < procCount; }

}  // namespace

DebugInfo ReadDebugInfo(std::string_view data, std::uint32_t procCount) {
  DebugInfo info;
  DebugReader in(data);
  auto validProc = [procCount](std::uint32_t p) { return ValidProc(p, procCount); };
  std::uint8_t kind;
  // The loop ends cleanly only when no kind byte remains; each early return keeps the records read
  // before the failing one.
  while (in.U8(kind)) {
    switch (kind) {
      case container::kDebugProcNames:
        if (!in.NameList(info.procNames)) return info;
        break;
      case container::kDebugVarNames:
        if (!in.NameList(info.varNames)) return info;
        break;
      case container::kDebugParamNames:
      case container::kDebugLocalNames: {
        std::uint32_t proc;
        if (!in.U32(proc) || !validProc(proc)) return info;
        // operator[] creates the procedure's entry before its names are read, so the entry stays
        // even when the list then fails.
        DebugProcInfo& p = info.procs[proc];
        if (!in.NameList(kind == container::kDebugParamNames ? p.paramNames : p.localNames)) {
          return info;
        }
        break;
      }
      case container::kDebugLine: {
        DebugPosition position;
        std::uint32_t proc;
        // A line record's fields come in this order: file name, procedure index, code position,
        // source position, row, column.
        if (!in.Name(position.fileName) || !in.U32(proc) || !validProc(proc)) return info;
        if (!in.U32(position.codePosition) || !in.U32(position.sourcePosition) ||
            !in.U32(position.row) || !in.U32(position.column)) {
          return info;
        }
        info.procs[proc].positions.push_back(std::move(position));
        break;
      }
      default:
        // An unknown kind makes the rest unreadable, so everything parsed so far is dropped as
        // well.
        return DebugInfo{};
    }
  }
  return info;
}

DebugInfo ReadDebugInfo(const DebugRecords& records, std::uint32_t procCount) {
  DebugInfo info;
  records.ForEach(
      [&](std::uint8_t kind, std::uint32_t proc, std::vector<std::string>&& names) {
        std::vector<std::string>* to = nullptr;
        if (kind == container::kDebugProcNames) {
          to = &info.procNames;
        } else if (kind == container::kDebugVarNames) {
          to = &info.varNames;
        } else if (!ValidProc(proc, procCount)) {
          // An out-of-range procedure index is not stored; the false goes back to ForEach.
          return false;
        } else {
          DebugProcInfo& p = info.procs[proc];
          to = kind == container::kDebugParamNames ? &p.paramNames : &p.localNames;
        }
        // The first list of a kind is moved in whole, and later records of the same kind are
        // appended to it.
        if (to->empty()) {
          *to = std::move(names);
        } else {
          to->insert(to->end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
        }
        return true;
      },
      [&](const DebugLineRecord& r) {
        if (!ValidProc(r.proc, procCount)) return false;
        info.procs[r.proc].positions.push_back(
            DebugPosition{std::string(r.file), r.codePosition, r.sourcePosition, r.row, r.col});
        return true;
      });
  return info;
}

}  // namespace velmora::engine
