// TComponent: an object with a name that belongs to an owner. The owner frees the
// components it owns when it is freed itself, finds them by name, and tells components that
// asked for it (FreeNotification) when one of them goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/object.h"

namespace velmora::toolkit {

enum class TComponentStateE : std::uint8_t {
  csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating, csFixups,
  csFreeNotification, csInline, csDesignInstance,
};
using TComponentState = TSet<TComponentStateE>;

enum class TOperation : std::uint8_t { opInsert, opRemove };
enum class TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

class TComponent : public TPersistent {
  VELMORA_CLASS(TComponent)

 public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  void SetOwner(TComponent* owner);
  bool FreedByOwner() const override { return owner_ != nullptr; }

  // The owned components, in the order they joined.
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;  // raises EListError for a bad index
  // The place in the owner's list; -1 without an owner. Setting it moves the component.
  int ComponentIndex() const;
  void SetComponentIndex(int index);
  // The owned component of that name (case ignored), or nullptr.
  TComponent* FindComponent(std::string_view name) const;
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees every owned component.
  void DestroyComponents();
  // Marks the component as being destroyed (csDestroying), with the components it owns.
  void Destroying();

  // Component will hear through Notification when this component is freed; the pairing
  // goes both ways and ends when either one is freed.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  const std::string& Name() const { return name_; }
  // A valid identifier (or empty), unique among the owner's components (case ignored);
  // else EComponentError.
  void SetName(std::string_view name);
  std::int32_t Tag() const { return tag_; }
  void SetTag(std::int32_t tag) { tag_ = tag; }
  TComponentState ComponentState() const { return state_; }
  std::int32_t DesignInfo() const { return design_info_; }
  void SetDesignInfo(std::int32_t info) { design_info_ = info; }

 protected:
  // A component joined (opInsert) or left (opRemove) this one's components, or one that
  // this component asked to hear about is going.
  virtual void Notification(TComponent* component, TOperation operation);

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);
  void ForgetNotification(TComponent* component);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> free_notifies_;
  std::string name_;
  std::int32_t tag_ = 0;
  std::int32_t design_info_ = 0;
  TComponentState state_;
};

}  // namespace velmora::toolkit
