#include "engine/compiler/values.h"

#include <new>

namespace velmora::engine::compiler {

namespace {

// A statement's tree rarely holds more than a few dozen nodes at once, so a short list
// serves nearly every allocation; what does not fit goes back to the allocator.
constexpr std::size_t kMaxSpareNodes = 256;

struct SpareNode {
  SpareNode* next;
};

struct SpareNodes {
  SpareNode* head = nullptr;
  std::size_t count = 0;
  ~SpareNodes() {
    while (head != nullptr) {
      SpareNode* next = head->next;
      ::operator delete(static_cast<void*>(head));
      head = next;
    }
  }
};

thread_local SpareNodes spare_nodes;

}  // namespace

void* TPSValue::operator new(std::size_t size) {
  SpareNodes& spares = spare_nodes;
  if (size == sizeof(TPSValue) && spares.head != nullptr) {
    SpareNode* node = spares.head;
    spares.head = node->next;
    --spares.count;
    return node;
  }
  return ::operator new(size);
}

void TPSValue::operator delete(void* node, std::size_t size) noexcept {
  if (node == nullptr) return;
  SpareNodes& spares = spare_nodes;
  if (size == sizeof(TPSValue) && spares.count < kMaxSpareNodes) {
    spares.head = ::new (node) SpareNode{spares.head};
    ++spares.count;
    return;
  }
  ::operator delete(node);
}

}  // namespace velmora::engine::compiler
