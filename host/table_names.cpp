/*
 * Builds three arrays of names from the generated include files and hands each out as a span. The
 * arrays have static storage, so the spans stay valid for the program's life.
 */
#include "host/table_names.h"

namespace velmora::host {
namespace {

constexpr std::string_view kDateUtils[] = {
#include "host/dateutils_names.inc"
};
constexpr std::string_view kClasses[] = {
#include "host/classes_names.inc"
};
constexpr std::string_view kDataSets[] = {
#include "host/datasets_names.inc"
};

}  // namespace

std::span<const std::string_view> DateUtilsTableNames() { return kDateUtils; }
std::span<const std::string_view> ClassesTableNames() { return kClasses; }
std::span<const std::string_view> DataSetsTableNames() { return kDataSets; }

}  // namespace velmora::host
