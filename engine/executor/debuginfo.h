// Reader of the debug-information string the compiler writes beside the container
// (layout in engine/common/container_format.h). The debugging executor keeps the result.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/debug_records.h"

namespace velmora::engine {

struct DebugPosition {
  std::string fileName;
  std::uint32_t codePosition;
  std::uint32_t sourcePosition;
  std::uint32_t row;
  std::uint32_t column;

  bool operator==(const DebugPosition&) const = default;
};

struct DebugProcInfo {
  std::vector<std::string> paramNames;
  std::vector<std::string> localNames;
  std::vector<DebugPosition> positions;  // in the order written

  bool operator==(const DebugProcInfo&) const = default;
};

struct DebugInfo {
  std::vector<std::string> procNames;
  std::vector<std::string> varNames;
  std::map<std::uint32_t, DebugProcInfo> procs;  // by procedure index, made on first mention

  bool Empty() const { return procNames.empty() && varNames.empty() && procs.empty(); }
  bool operator==(const DebugInfo&) const = default;
  // The line record at exactly this code position of the procedure, or nullptr.
  const DebugPosition* Find(std::uint32_t proc, std::uint32_t codePosition) const;
};

// Parses the string for a script of procCount procedures. A procedure index of
// 0xFFFFFFFF or past the table, or a record cut short, ends the reading and keeps what
// was read; an unknown record kind discards everything.
DebugInfo ReadDebugInfo(std::string_view data, std::uint32_t procCount);
// The same from the compiler's records, read as their string would be.
DebugInfo ReadDebugInfo(const DebugRecords& records, std::uint32_t procCount);

}  // namespace velmora::engine
