/*
 * Connects toolkit objects to scripts: it moves set and variant values between script cells and
 * toolkit types, wraps each toolkit published property so scripts can read and write it by its
 * type kind, and records the objects a run creates so they are deleted when the run ends. Host
 * classes and property wrappers are built on first lookup and cached under one mutex, keyed by the
 * address of their toolkit info. Event properties go through converters looked up by the event's
 * C++ type. TrackCreated attaches the list of created objects to the executor as a resource, and
 * FreeCreated is its cleanup.
 */
#include "engine/imports/host_class.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/core/stringlist.h"

namespace velmora::engine {

namespace bridge {

// Only the low four bytes of the set's storage are read, so members past bit 31 are lost.
std::uint32_t ReadSetBits(ValueRef v) {
  v = Follow(v);
  if (v.type->code != BaseType::tcSet) ThrowCode(ErTypeMismatch);
  std::uint32_t bits = 0;
  std::memcpy(&bits, v.data, std::min<std::size_t>(SetBytes(v.type->bits), 4));
  return bits;
}

void WriteSetBits(ValueRef dest, std::uint32_t bits) {
  dest = Follow(dest);
  if (dest.type->code != BaseType::tcSet) ThrowCode(ErTypeMismatch);
  const std::size_t size = SetBytes(dest.type->bits);
  // The whole storage is zeroed first, so bytes past the fourth end up empty rather than stale.
  std::memset(dest.data, 0, size);
  // Bits beyond the set's width are masked off: with a width of 5 the mask is 0x1F, so 0x3F is
  // stored as 0x1F. Widths of 32 or more skip the mask because shifting by 32 is undefined.
  if (dest.type->bits < 32) bits &= (1u << dest.type->bits) - 1;
  std::memcpy(dest.data, &bits, std::min<std::size_t>(size, 4));
}

namespace {

// ---------------------------------------------------------------------------------------
// Variants

toolkit::TVariant ToToolkitVariant(const Variant& v) {
  // Currency and date values become plain doubles; any other numeric kind becomes a 64-bit
  // integer, and anything else is a type mismatch.
  switch (v.vt) {
    case varEmpty: return std::monostate{};
    case varNull: return toolkit::TVarNull{};
    case varBoolean: return VarToBool(v);
    case varSingle: case varDouble: case varCurrency: case varDate:
      return static_cast<double>(VarToReal(v));
    case varString: case varOleStr: case varUString:
      return VarToAnsi(v);
    default:
      if (VarIsNumeric(v)) return VarToInt64(v);
      ThrowCode(ErTypeMismatch);
  }
}

// An alternative matched by none of the branches, such as the empty state, returns the
// value-initialized variant unchanged.
Variant FromToolkitVariant(const toolkit::TVariant& value) {
  Variant v{};
  if (std::holds_alternative<toolkit::TVarNull>(value)) {
    v.vt = varNull;
  } else if (const auto* b = std::get_if<bool>(&value)) {
    VarFromBool(v, *b);
  } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
    VarFromInt(v, *i, varInt64);
  } else if (const auto* d = std::get_if<double>(&value)) {
    VarFromReal(v, *d);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    VarFromAnsi(v, *s);
  }
  return v;
}

}  // namespace

// The variant read from the cell is cleared on both the success and the throwing path.
toolkit::TVariant ReadToolkitVariant(TPSExec&, ValueRef v) {
  Variant variant = ReadVariant(v);
  toolkit::TVariant out;
  try {
    out = ToToolkitVariant(variant);
  } catch (...) {
    VarClear(variant);
    throw;
  }
  VarClear(variant);
  return out;
}

void WriteToolkitVariant(TPSExec& exec, ValueRef dest, const toolkit::TVariant& value) {
  Variant variant = FromToolkitVariant(value);
  try {
    // The local variant is wrapped as a cell of the executor's variant type, so AssignValue
    // performs the conversion into whatever type dest has.
    AssignValue(&exec, dest, ValueRef{reinterpret_cast<std::uint8_t*>(&variant), exec.VariantType()});
  } catch (...) {
    VarClear(variant);
    throw;
  }
  VarClear(variant);
}

}  // namespace bridge

namespace imports {

namespace {

using toolkit::TObject;
using toolkit::TPropInfo;
using toolkit::TPropValue;
using toolkit::TTypeKind;
using toolkit::TVariant;

// ---------------------------------------------------------------------------------------
// Event converters

struct EventConverters {
  std::mutex lock;
  std::unordered_map<std::type_index, EventConverter> converters;
};

EventConverters& Converters() {
  // The table is never deleted, so lookups still work during static destruction. The notify event
  // is registered up front.
  static EventConverters* converters = [] {
    auto* made = new EventConverters;
    made->converters.emplace(typeid(toolkit::TNotifyEvent), EventConverterOf<void(TObject*)>());
    return made;
  }();
  return *converters;
}

// An unregistered type raises EInvalidCast carrying the compiler's name for the type.
const EventConverter& ConverterFor(const std::type_info& type) {
  EventConverters& all = Converters();
  std::lock_guard guard(all.lock);
  const auto found = all.converters.find(type);
  if (found == all.converters.end()) {
    throw toolkit::EInvalidCast(std::string("Scripts cannot use events of the type ") + type.name());
  }
  return found->second;
}

// ---------------------------------------------------------------------------------------
// Published properties by their kind

class PublishedProperty final : public TPSPublishedProperty {
 public:
  explicit PublishedProperty(const TPropInfo& info) : info_(info) {}

  // Converts the property's value into the result cell according to the property's kind. Booleans
  // become a 0 or 1 byte, and sets are cut to 32 bits.
  void Read(TPSExec& exec, void* object, ValueRef result) const override {
    const TPropValue value = info_.Get(*HostObjectTraits<TObject>::FromRef(object));
    switch (info_.Kind) {
      case TTypeKind::tkInteger: case TTypeKind::tkEnumeration: case TTypeKind::tkInt64: {
        const std::int64_t ordinal = std::get<std::int64_t>(value);
        bridge::AssignNative(result, BaseType::tcS64, &ordinal);
        return;
      }
      case TTypeKind::tkBool: {
        const std::uint8_t truth = std::get<std::int64_t>(value) != 0 ? 1 : 0;
        bridge::AssignNative(result, BaseType::tcU8, &truth);
        return;
      }
      case TTypeKind::tkChar: {
        const char c = static_cast<char>(std::get<std::int64_t>(value));
        bridge::AssignNative(result, BaseType::tcChar, &c);
        return;
      }
      case TTypeKind::tkSet:
        bridge::WriteSetBits(result, static_cast<std::uint32_t>(std::get<std::int64_t>(value)));
        return;
      case TTypeKind::tkFloat: {
        const long double real = std::get<long double>(value);
        bridge::AssignNative(result, BaseType::tcExtended, &real);
        return;
      }
      case TTypeKind::tkLString:
        bridge::AssignText(result, std::get<std::string>(value));
        return;
      case TTypeKind::tkClass: {
        // The object pointer is stored raw, so the result cell must already be a class cell.
        if (result.type->code != BaseType::tcClass) ThrowCode(ErTypeMismatch);
        TObject* other = std::get<TObject*>(value);
        Store<void*>(result.data, other);
        return;
      }
      case TTypeKind::tkMethod:
        classimport::WriteProcPtr(result, ConverterFor(*info_.Type).to_script(exec, std::get<std::any>(value)));
        return;
      case TTypeKind::tkVariant:
        bridge::WriteToolkitVariant(exec, result, std::get<TVariant>(value));
        return;
    }
  }

  // The object is resolved before the read-only check, and the check happens before the script
  // value is converted.
  void Write(TPSExec& exec, void* object, ValueRef value) const override {
    TObject& target = *HostObjectTraits<TObject>::FromRef(object);
    if (info_.Set == nullptr) ThrowCode(erCustomError, "The property " + std::string(info_.Name) + " is read-only");
    info_.Set(target, ToProp(exec, value));
  }

 private:
  TPropValue ToProp(TPSExec& exec, ValueRef value) const {
    switch (info_.Kind) {
      case TTypeKind::tkInteger: case TTypeKind::tkEnumeration: case TTypeKind::tkInt64:
        return ReadInt64(value);
      case TTypeKind::tkBool:
        return std::int64_t{ReadUInt(value) != 0 ? 1 : 0};
      case TTypeKind::tkChar: {
        const std::string text = ReadAnsi(value);
        // A char property takes the first byte of the script string as unsigned: "AB" gives 65,
        // and an empty string gives 0.
        return std::int64_t{text.empty() ? 0 : static_cast<unsigned char>(text.front())};
      }
      case TTypeKind::tkSet:
        return std::int64_t{bridge::ReadSetBits(value)};
      case TTypeKind::tkFloat:
        return ReadReal(value);
      case TTypeKind::tkLString:
        return ReadAnsi(value);
      case TTypeKind::tkClass: {
        if (value.type->code != BaseType::tcClass) ThrowCode(ErTypeMismatch);
        void* ref = Load<void*>(value.data);
        // A null reference maps straight to a null object without passing through FromRef.
        return ref == nullptr ? static_cast<TObject*>(nullptr) : HostObjectTraits<TObject>::FromRef(ref);
      }
      case TTypeKind::tkMethod:
        return ConverterFor(*info_.Type).from_script(exec, classimport::ReadProcPtr(value));
      case TTypeKind::tkVariant:
        return bridge::ReadToolkitVariant(exec, value);
    }
    // Reached only for a kind that none of the cases handle.
    ThrowCode(ErTypeMismatch);
  }

  // Only a reference is held, so the property info must outlive this wrapper.
  const TPropInfo& info_;
};

// Caching one wrapper per info address means repeated lookups return the same stable pointer.
struct Registry {
  std::mutex lock;
  std::map<const toolkit::TClassInfo*, std::unique_ptr<ToolkitHostClass>> classes;
  std::map<const TPropInfo*, std::unique_ptr<PublishedProperty>> properties;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// ---------------------------------------------------------------------------------------
// Objects a run made

struct CreatedObjects {
  std::vector<std::pair<TObject*, std::uint64_t>> objects;  // with their serials
  std::size_t prune_at = 1024;  // a script making and freeing objects in a loop keeps the list short

  // An entry is stale when the object is no longer live, or when its serial differs from the
  // recorded one, meaning the address now belongs to a newer object.
  static bool Gone(const std::pair<TObject*, std::uint64_t>& entry) {
    return !TObject::IsLiveObject(entry.first) || entry.first->Serial() != entry.second;
  }
};

// The unique_ptr takes ownership of the list, so it is freed after the loop.
void FreeCreated(TPSExec&, void* data) {
  std::unique_ptr<CreatedObjects> created(static_cast<CreatedObjects*>(data));
  // Last made first, so a container goes before what it was made from.
  for (auto it = created->objects.rbegin(); it != created->objects.rend(); ++it) {
    TObject* object = it->first;
    // Objects freed by their owner are skipped so the owner's own delete is not doubled.
    if (CreatedObjects::Gone(*it) || object->FreedByOwner()) continue;
    try {
      delete object;
    } catch (...) {
      // A destructor that raises leaves the object as it is; the others still go.
    }
  }
}

}  // namespace

bool ToolkitHostClass::IsInstance(void* object) const {
  return TObject::IsLiveObject(object) && info_.IsInstance(*static_cast<TObject*>(object));
}

// Returns null when the class has no such property; otherwise the shared wrapper is created on the
// first lookup.
const TPSPublishedProperty* ToolkitHostClass::FindPublishedProperty(std::string_view upper) const {
  const TPropInfo* info = info_.FindProperty(upper);
  if (info == nullptr) return nullptr;
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto& slot = registry.properties[info];
  if (!slot) slot = std::make_unique<PublishedProperty>(*info);
  return slot.get();
}

const ToolkitHostClass& HostClassOf(const toolkit::TClassInfo& info) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto& slot = registry.classes[&info];
  if (!slot) slot = std::make_unique<ToolkitHostClass>(info);
  return *slot;
}

void RegisterEventConverter(const std::type_info& type, EventConverter converter) {
  EventConverters& all = Converters();
  std::lock_guard guard(all.lock);
  // A later registration for the same type replaces the earlier converter.
  all.converters[std::type_index(type)] = converter;
}

// The first call in a run creates the list and attaches it to the executor under FreeCreated.
void TrackCreated(TPSExec& exec, TObject* object) {
  auto* created = static_cast<CreatedObjects*>(exec.LookupResource(&FreeCreated));
  if (created == nullptr) {
    created = new CreatedObjects;
    exec.AttachResource(&FreeCreated, created);
  }
  // When the list reaches the threshold, stale entries are removed and the next threshold is twice
  // the survivors, but never below 1024. For example, 1024 entries with 900 still live give a
  // threshold of 1800, while 300 survivors keep it at 1024.
  if (created->objects.size() >= created->prune_at) {
    std::erase_if(created->objects, CreatedObjects::Gone);
    created->prune_at = std::max<std::size_t>(1024, created->objects.size() * 2);
  }
  // The serial is taken now, so Gone can tell this object apart from a later one at the same
  // address.
  created->objects.emplace_back(object, object->Serial());
}

}  // namespace imports
}  // namespace velmora::engine
