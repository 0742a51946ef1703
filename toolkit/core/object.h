// Root classes of the toolkit's class layer.
//
// Scripts see these classes by name (TObject, TPersistent and everything derived), so
// every class answers its own name through ClassName; the reflection layer and the
// run-time error texts use it.
#pragma once

#include <string_view>

namespace velmora::toolkit {

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;

  virtual std::string_view ClassName() const { return "TObject"; }

 protected:
  // Copying is for value-like subclasses (exceptions); a plain object is reached through
  // pointers and never sliced by accident.
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
};

// An object whose contents another object of a compatible class can take over.
class TPersistent : public TObject {
 public:
  std::string_view ClassName() const override { return "TPersistent"; }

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
