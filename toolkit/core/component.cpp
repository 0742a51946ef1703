/*
 * Builds an ownership tree: an owner lists its components in components_, each pointing back
 * through owner_, and frees them when it is freed itself. Free-notification pairs sit in
 * free_notifies_ on both sides, kept in step so either destructor can clear its partner's entry.
 * Notification runs when a component joins or leaves an owner or a linked one goes, and the base
 * version passes it on to every owned component.
 */
#include "toolkit/core/component.h"

#include <algorithm>

#include "toolkit/core/exceptions.h"
#include "toolkit/core/list_places.h"
#include "toolkit/core/text.h"

namespace velmora::toolkit {

namespace {

// ASCII letters or underscore first, then letters, digits or underscores: "Button1" passes,
// "1Button" and "my-button" do not.
bool IsValidIdent(std::string_view name) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !letter(name.front())) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

}  // namespace

VELMORA_DEFINE_CLASS(TComponent, TPersistent,
                     {Published<&TComponent::Name, &TComponent::SetName>("Name"),
                      Published<&TComponent::Tag, &TComponent::SetTag>("Tag"),
                      Published<&TComponent::ComponentState>("ComponentState")},
                     {Factory<TComponent, TComponent*>()})

TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Whoever asked to hear of this component's end hears it now.
  while (!free_notifies_.empty()) {
    // Popped before the calls, so the partner's own RemoveFreeNotification finds nothing left on
    // either side and the list shrinks each turn.
    TComponent* other = free_notifies_.back();
    free_notifies_.pop_back();
    other->ForgetNotification(this);
    other->Notification(this, TOperation::opRemove);
  }
  // Owned components are detached before being deleted, so their destructors do not call back and
  // this one gets no opRemove for them.
  DestroyComponents();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::SetOwner(TComponent* owner) {
  if (owner == owner_) return;
  if (owner_ != nullptr) owner_->RemoveComponent(this);
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError(ListIndexErrorText(index));
  return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const { return owner_ != nullptr ? PlaceOf(owner_->components_, this) : -1; }

void TComponent::SetComponentIndex(int index) {
  if (owner_ != nullptr) MoveToPlace(owner_->components_, this, index);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Unnamed components never match, so any number of them may share an owner.
  if (name.empty()) return nullptr;
  for (TComponent* component : components_) {
    if (SameText(component->name_, name)) return component;
  }
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (component == nullptr || component->owner_ == this) return;
  // Walks up from this owner; e.g. if A owns B, B->InsertComponent(A) meets A on the way up and
  // raises, since A would own itself through B.
  for (const TComponent* ancestor = this; ancestor != nullptr; ancestor = ancestor->owner_) {
    if (ancestor == component) throw EComponentError("A component cannot own itself");
  }
  // Checked before detaching, so a clash leaves the component with its old owner.
  if (!component->name_.empty() && FindComponent(component->name_) != nullptr) {
    throw EComponentError("A component named " + component->name_ + " already exists");
  }
  if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
  Insert(component);
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (component == nullptr || component->owner_ != this) return;
  // Notified before removal, so handlers still see the component in the list with this as owner.
  Notification(component, TOperation::opRemove);
  Remove(component);
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* component = components_.back();
    Remove(component);
    delete component;
  }
}

void TComponent::Destroying() {
  if (state_.Contains(TComponentStateE::csDestroying)) return;
  state_.Include(TComponentStateE::csDestroying);
  for (TComponent* component : components_) component->Destroying();
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  // Stored once on each side; csFreeNotification is set even when the pair already existed.
  if (std::find(free_notifies_.begin(), free_notifies_.end(), component) == free_notifies_.end()) {
    free_notifies_.push_back(component);
    component->free_notifies_.push_back(this);
  }
  state_.Include(TComponentStateE::csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) return;
  ForgetNotification(component);
  component->ForgetNotification(this);
}

void TComponent::SetName(std::string_view name) {
  // The comparison is case-sensitive, so renaming "btn" to "Btn" goes on to the checks, where
  // FindComponent finding this component itself is allowed.
  if (name == name_) return;
  if (!name.empty() && !IsValidIdent(name)) {
    throw EComponentError("'" + std::string(name) + "' is not a valid component name");
  }
  if (owner_ != nullptr && !name.empty()) {
    const TComponent* other = owner_->FindComponent(name);
    if (other != nullptr && other != this) {
      throw EComponentError("A component named " + std::string(name) + " already exists");
    }
  }
  name_ = std::string(name);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // Drops the pair link so no pointer to the departing component stays in free_notifies_.
  if (operation == TOperation::opRemove) RemoveFreeNotification(component);
  // The owned components hear of it too; a copy, since a handler may change the list.
  const std::vector<TComponent*> owned = components_;
  for (TComponent* owned_component : owned) {
    if (owned_component != component) owned_component->Notification(component, operation);
  }
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
  std::erase(components_, component);
  component->owner_ = nullptr;
}

void TComponent::ForgetNotification(TComponent* component) { std::erase(free_notifies_, component); }

}  // namespace velmora::toolkit
