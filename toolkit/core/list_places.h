// Places of objects in the lists that hold them: components in their owner's, items in
// their collection's.
#pragma once

#include <algorithm>
#include <vector>

namespace velmora::toolkit {

// The item's index in the list, -1 when it is not there.
template <class T>
int PlaceOf(const std::vector<T*>& list, const T* item) {
  const auto found = std::find(list.begin(), list.end(), item);
  return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

// Moves an item of the list to index, kept within the list; false when it stays where it
// was.
template <class T>
bool MoveToPlace(std::vector<T*>& list, T* item, int index) {
  const int current = PlaceOf(list, item);
  if (current < 0) return false;
  index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (index == current) return false;
  list.erase(list.begin() + current);
  list.insert(list.begin() + index, item);
  return true;
}

}  // namespace velmora::toolkit
