#include "engine/compiler/values.h"

#include <new>
#include <type_traits>
#include <variant>

namespace velmora::engine::compiler {

namespace {

// A statement's tree rarely holds more than a few dozen nodes at once, so a short list
// serves nearly every allocation; what does not fit goes back to the allocator.
constexpr std::size_t kMaxSpareNodes = 256;

struct SpareNode {
  SpareNode* next;
};

struct SpareNodes {
  SpareNode* head;
  std::size_t count;
};

// Plain data, so that reaching it is one thread-pointer load: a thread_local with a
// destructor is reached through a guard check on every use.
constinit thread_local SpareNodes spare_nodes{nullptr, 0};

// Gives the thread's spare nodes back when the thread ends. Armed on the slow paths only.
struct SpareNodesOwner {
  bool armed = false;
  ~SpareNodesOwner() {
    SpareNode* head = spare_nodes.head;
    while (head != nullptr) {
      SpareNode* next = head->next;
      ::operator delete(static_cast<void*>(head));
      head = next;
    }
    spare_nodes = {nullptr, 0};
  }
};
thread_local SpareNodesOwner spare_nodes_owner;

inline void* TakeNode() {
  SpareNodes& spares = spare_nodes;
  if (spares.head != nullptr) {
    SpareNode* node = spares.head;
    spares.head = node->next;
    --spares.count;
    return node;
  }
  spare_nodes_owner.armed = true;
  return ::operator new(sizeof(TPSValue));
}

inline void KeepNode(void* node) noexcept {
  SpareNodes& spares = spare_nodes;
  if (spares.count < kMaxSpareNodes) {
    if (spares.count == 0) spare_nodes_owner.armed = true;  // a node made by another thread
    spares.head = ::new (node) SpareNode{spares.head};
    ++spares.count;
    return;
  }
  ::operator delete(node);
}

// Alternatives of a constant up to this one hold no buffer (none, integer, real).
constexpr std::size_t kPlainConstantKinds = 2;
static_assert(std::is_same_v<std::variant_alternative_t<kPlainConstantKinds, ConstValue::Data>, long double>);

// Most nodes are leaves that own nothing: no children, no buffers, a number or no constant.
// Their destructor would only test each member, so their storage is reused without it.
inline bool OwnsNothing(const TPSValue& value) noexcept {
  return !value.base && !value.left && !value.right && value.selectors.capacity() == 0 && value.args.capacity() == 0 &&
         value.range_ends.capacity() == 0 && value.data.Value.index() <= kPlainConstantKinds;
}

}  // namespace

ValuePtr MakeValue(ValueKind kind) { return ValuePtr(::new (TakeNode()) TPSValue(kind)); }

ValuePtr MakeInteger(TPSType* type, std::int64_t value, SourcePos where) {
  return ValuePtr(::new (TakeNode()) TPSValue(type, value, where));
}

void TPSValueDeleter::operator()(TPSValue* value) const noexcept {
  if (!OwnsNothing(*value)) value->~TPSValue();
  KeepNode(value);
}

void* TPSValue::operator new(std::size_t size) {
  return size == sizeof(TPSValue) ? TakeNode() : ::operator new(size);
}

void TPSValue::operator delete(void* node, std::size_t size) noexcept {
  if (node == nullptr) return;
  if (size == sizeof(TPSValue)) {
    KeepNode(node);
  } else {
    ::operator delete(node);
  }
}

}  // namespace velmora::engine::compiler
