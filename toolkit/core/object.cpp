/*
 * Keeps a registry of the addresses of all live TObjects under one mutex: each object enters it
 * when constructed, copies included, and leaves it in its destructor, so IsLiveObject can test a
 * script's reference before it is followed. Each entry also draws the next serial number, which
 * tells apart objects that reuse an address. TPersistent::Assign falls back to the source's
 * AssignTo, and the base AssignTo raises EConvertError. TClassInfo answers inheritance and
 * property questions by walking its parent chain.
 */
#include "toolkit/core/object.h"

#include <mutex>
#include <string>
#include <unordered_set>

#include "toolkit/core/exceptions.h"
#include "toolkit/core/text.h"

namespace velmora::toolkit {

namespace {

// Every live object by address. Never destroyed, so objects that outlive static
// destruction can still leave it.
struct LiveObjects {
  std::mutex lock;
  std::unordered_set<const void*> objects;
  std::uint64_t next_serial = 1;
};

LiveObjects& Live() {
  // A function-local static is initialised once even when several threads arrive together, so
  // exactly one registry is ever made.
  static LiveObjects* live = new LiveObjects;
  return *live;
}

std::uint64_t Enter(const TObject* object) {
  LiveObjects& live = Live();
  std::lock_guard guard(live.lock);
  live.objects.insert(object);
  // The serial is drawn under the same lock as the insertion, so no two objects get the same
  // number; the first object gets 1.
  return live.next_serial++;
}

}  // namespace

TObject::TObject() : serial_(Enter(this)) {}

// A copy enters the registry at its own address and gets a fresh serial; the copy assignment
// operator leaves the serial untouched.
TObject::TObject(const TObject&) : serial_(Enter(this)) {}

TObject::~TObject() {
  LiveObjects& live = Live();
  std::lock_guard guard(live.lock);
  live.objects.erase(this);
}

bool TObject::IsLiveObject(const void* reference) {
  // Null is refused before the lock is taken.
  if (reference == nullptr) return false;
  LiveObjects& live = Live();
  std::lock_guard guard(live.lock);
  return live.objects.contains(reference);
}

const TClassInfo& TObject::StaticClassInfo() {
  static const TClassInfo info = MakeClassInfo<TObject>("TObject", nullptr, {}, {Factory<TObject>()});
  return info;
}

VELMORA_DEFINE_CLASS(TPersistent, TObject, {}, {})

void TPersistent::Assign(const TPersistent* source) {
  // AssignError always throws, so a null source never reaches the call below.
  if (source == nullptr) AssignError(nullptr);
  // The source's AssignTo is the second chance; the base version throws with the names swapped
  // back, giving "Cannot assign a <source> to a <this>.".
  source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  std::string sourceName = source != nullptr ? std::string(source->ClassName()) : "Nil";
  throw EConvertError("Cannot assign a " + sourceName + " to a " + std::string(ClassName()) + ".");
}

// ---------------------------------------------------------------------------------------
// Class descriptions

TClassInfo::TClassInfo(std::string_view name, const TClassInfo* parent, bool (*is_instance)(const TObject&),
                       std::vector<TPropInfo> properties, std::vector<TFactory> factories)
    : name_(name),
      parent_(parent),
      is_instance_(is_instance),
      properties_(std::move(properties)),
      factories_(std::move(factories)) {}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  // The walk starts at this class, so every class inherits from itself; class infos are compared
  // by address.
  for (const TClassInfo* info = this; info != nullptr; info = info->parent_) {
    if (info == &other) return true;
  }
  return false;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  for (const TClassInfo* info = this; info != nullptr; info = info->parent_) {
    // This class's own properties are searched before its parents', so a property here hides a
    // parent's property that SameText matches.
    for (const TPropInfo& property : info->properties_) {
      if (SameText(property.Name, name)) return &property;
    }
  }
  return nullptr;
}

void TClassInfo::NotConstructible() const {
  throw EClassNotConstructible("Cannot create an object of the class " + std::string(name_) +
                               " with these arguments");
}

namespace classinfo {

void InvalidClass() { throw EInvalidCast("Invalid class typecast"); }

}  // namespace classinfo

}  // namespace velmora::toolkit
