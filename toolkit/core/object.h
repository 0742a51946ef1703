// Root classes of the toolkit's class layer.
//
// Scripts see these classes by name (TObject, TPersistent and everything derived), so
// every class answers its own name through ClassName and, when scripts may use it, its
// description through ClassInfo (classinfo.h).
//
// Scripts hold objects as plain references, which a script may keep after freeing the
// object: every TObject is therefore known while it lives (IsLiveObject), so that such a
// reference is refused instead of followed.
#pragma once

#include <cstdint>
#include <string_view>

#include "toolkit/core/classinfo.h"

namespace velmora::toolkit {

class TObject {
 public:
  TObject();
  virtual ~TObject();

  static const TClassInfo& StaticClassInfo();
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
  virtual std::string_view ClassName() const { return "TObject"; }

  // Whether an object lives at this address (as a TObject*).
  static bool IsLiveObject(const void* reference);
  // Tells objects apart that lived at the same address one after the other.
  std::uint64_t Serial() const { return serial_; }
  // Whether another object frees this one (a component with an owner, an item of a
  // collection), so whoever made it need not.
  virtual bool FreedByOwner() const { return false; }

 protected:
  // Copying is for value-like subclasses (exceptions); a plain object is reached through
  // pointers and never sliced by accident.
  TObject(const TObject& other);
  TObject& operator=(const TObject&) { return *this; }

 private:
  std::uint64_t serial_;
};

// An object whose contents another object of a compatible class can take over.
class TPersistent : public TObject {
  VELMORA_CLASS(TPersistent)

 public:
  // Copies the contents of source into this object. Classes that know the source's class
  // override this; otherwise the source gets its chance through AssignTo, and when neither
  // knows the other (or source is null) EConvertError is raised.
  virtual void Assign(const TPersistent* source);

 protected:
  TPersistent() = default;

  virtual void AssignTo(TPersistent* dest) const;
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

}  // namespace velmora::toolkit
