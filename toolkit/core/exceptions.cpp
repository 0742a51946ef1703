/*
 * Builds the error text that string lists raise for an out-of-range index.
 */
#include "toolkit/core/exceptions.h"

namespace velmora::toolkit {

std::string ListIndexErrorText(long long index) {
  // An index of -1 gives "List index out of bounds (-1)".
  return "List index out of bounds (" + std::to_string(index) + ")";
}

}  // namespace velmora::toolkit
