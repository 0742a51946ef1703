// Velpad's two most-recently-used lists, kept in its settings file through TBigIniFile as
// "Count" and the keys 1 to n. The file is opened for every read and write and closed at
// once, so two Velpad windows never overwrite each other's additions with a stale copy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::ide {

inline constexpr std::string_view kFileList = "FileMRU";
inline constexpr std::string_view kProjectList = "ProjectMRU";
// Longer lists are cut to their first entries.
inline constexpr int kRecentListLength = 10;

class TRecentLists {
 public:
  explicit TRecentLists(std::string settingsFile) : settings_file_(std::move(settingsFile)) {}

  // Moves the name (trimmed) to the top of the list, removing an entry equal to it ignoring
  // case; an empty name leaves the list as it is. Raises EInOutError when the settings file
  // cannot be read or written.
  void Add(std::string_view list, std::string_view name) const;
  std::vector<std::string> Read(std::string_view list) const;

  // What the popup menus show: the file list without project files, the project list with
  // only them.
  std::vector<std::string> RecentFiles() const;
  std::vector<std::string> RecentProjects() const;

  const std::string& SettingsFile() const { return settings_file_; }

 private:
  std::string settings_file_;
};

}  // namespace velmora::ide
