#include "toolkit/core/object.h"

#include <string>

#include "toolkit/core/exceptions.h"

namespace velmora::toolkit {

void TPersistent::Assign(const TPersistent* source) {
  if (source == nullptr) AssignError(nullptr);
  source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  std::string sourceName = source != nullptr ? std::string(source->ClassName()) : "Nil";
  throw EConvertError("Cannot assign a " + sourceName + " to a " + std::string(ClassName()) + ".");
}

}  // namespace velmora::toolkit
