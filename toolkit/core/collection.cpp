/*
 * Keeps an ordered, owning list of items made from a TClassInfo, each item holding a back pointer
 * and an ID. Items enter and leave the list themselves: SetCollection calls InsertItem and the
 * item destructor calls RemoveItem, so deleting an item is how Delete and Clear shrink the list.
 * Changes end in Changed, which calls the virtual Update only while no BeginUpdate is open, with
 * nullptr from the collection and with the item itself from an item.
 */
#include "toolkit/core/collection.h"

#include <algorithm>

#include "toolkit/core/exceptions.h"
#include "toolkit/core/list_places.h"

namespace velmora::toolkit {

VELMORA_DEFINE_CLASS(TCollection, TPersistent, {}, {Factory<TCollection>()})
VELMORA_DEFINE_CLASS(TCollectionItem, TPersistent,
                     {Published<&TCollectionItem::DisplayName, &TCollectionItem::SetDisplayName>("DisplayName")},
                     {Factory<TCollectionItem, TCollection*>()})
VELMORA_DEFINE_CLASS(TOwnedCollection, TCollection, {}, {Factory<TOwnedCollection>()})

// ---------------------------------------------------------------------------------------
// TCollection

TCollection::TCollection() : item_class_(&TCollectionItem::StaticClassInfo()) {}

TCollection::TCollection(const TClassInfo& itemClass) : item_class_(&itemClass) {
  if (!itemClass.InheritsFrom(TCollectionItem::StaticClassInfo())) {
    throw EInvalidCast(std::string(itemClass.Name()) + " is not a collection item class");
  }
}

TCollection::~TCollection() {
  // The count is never lowered again, so Clear's own BeginUpdate/EndUpdate pair ends at one, not
  // zero, and its closing Changed stays silent too.
  ++update_count_;  // no change notices while the items go
  Clear();
}

TCollectionItem* TCollection::Add() { return Insert(Count()); }

TCollectionItem* TCollection::Insert(int index) {
  if (index < 0 || index > Count()) throw EListError(ListIndexErrorText(index));
  // The item joins the collection at the end as it is made, then moves to its place.
  TObject* made = item_class_->Create<TCollection*>(this);
  auto* item = dynamic_cast<TCollectionItem*>(made);
  if (item == nullptr) {
    delete made;
    throw EInvalidCast(std::string(item_class_->Name()) + " is not a collection item class");
  }
  if (item->collection_ != this) item->SetCollection(this);
  // Moves from the end to index; e.g. with three items, Insert(1) appends the new item at place 3
  // and then moves it to place 1.
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) { delete Items(index); }

void TCollection::Clear() {
  if (items_.empty()) return;
  // One notice for the whole clear; each delete below takes the item out of items_ through its
  // destructor, which is what ends the loop.
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  EndUpdate();
}

void TCollection::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored; only the outermost one reports, as a
  // whole-collection change.
  if (update_count_ == 0) return;
  if (--update_count_ == 0) Changed();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_) {
    if (item->id_ == id) return item;
  }
  return nullptr;
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(ListIndexErrorText(index));
  return items_[static_cast<std::size_t>(index)];
}

void TCollection::SetItems(int index, TCollectionItem* value) { Items(index)->Assign(value); }

void TCollection::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TCollection*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* item : other->items_) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::InsertItem(TCollectionItem* item, int index) {
  items_.insert(items_.begin() + index, item);
  item->collection_ = this;
  // IDs only count up within one collection: with 0, 1 and 2 given, deleting 1 and adding gives 3;
  // an item moved in from another collection also gets a new ID here.
  item->id_ = next_id_++;
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  std::erase(items_, item);
  item->collection_ = nullptr;
  Changed();
}

void TCollection::Changed() {
  if (update_count_ == 0) Update(nullptr);
}

// ---------------------------------------------------------------------------------------
// TCollectionItem

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
  if (collection_ != nullptr) collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_) return;
  if (collection_ != nullptr) collection_->RemoveItem(this);
  if (collection != nullptr) collection->InsertItem(this, collection->Count());
}

int TCollectionItem::Index() const { return collection_ != nullptr ? PlaceOf(collection_->items_, this) : -1; }

void TCollectionItem::SetIndex(int index) {
  if (collection_ != nullptr && MoveToPlace(collection_->items_, this, index)) collection_->Changed();
}

std::string TCollectionItem::DisplayName() const {
  return display_name_.empty() ? std::string(ClassName()) : display_name_;
}

void TCollectionItem::SetDisplayName(std::string_view name) {
  display_name_ = std::string(name);
  Changed();
}

void TCollectionItem::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TCollectionItem*>(source);
  // Needs the exact same class, compared by class info identity, so a descendant and its base do
  // not copy each other through this path.
  if (other == nullptr || &other->ClassInfo() != &ClassInfo()) {
    TPersistent::Assign(source);
    return;
  }
  display_name_ = other->display_name_;
  Changed();
}

void TCollectionItem::Changed() {
  if (collection_ != nullptr && collection_->update_count_ == 0) collection_->Update(this);
}

}  // namespace velmora::toolkit
