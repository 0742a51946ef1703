// The global names the class and routine tables of the plug-ins declare, as plain data: a
// host that declares only what a script names decides from these whether a script needs a
// table, without building the tables first. Each list holds what its table declares under
// either of its switches (DateToStr, the stream classes), as written and sorted;
// host_tests checks them against the tables and prints them as they should read.
#pragma once

#include <span>
#include <string_view>

namespace velmora::host {

std::span<const std::string_view> DateUtilsTableNames();
std::span<const std::string_view> ClassesTableNames();
std::span<const std::string_view> DataSetsTableNames();

}  // namespace velmora::host
