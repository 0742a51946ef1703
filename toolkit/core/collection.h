// TCollection: an owning list of items of one class (ItemClass, a TCollectionItem
// descendant). Items know their collection, their place (Index) and a number (ID) that
// stays theirs while they live; freeing an item takes it out of its collection, and the
// collection frees the items it holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/object.h"

namespace velmora::toolkit {

class TCollectionItem;

class TCollection : public TPersistent {
  VELMORA_CLASS(TCollection)

 public:
  // Items of TCollectionItem.
  TCollection();
  // itemClass must describe TCollectionItem or a descendant that has a constructor taking
  // the collection (EInvalidCast otherwise).
  explicit TCollection(const TClassInfo& itemClass);
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  // A new item of ItemClass at the end, or at index.
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();
  // The item of that ID, or nullptr.
  TCollectionItem* FindItemID(int id) const;

  int Count() const { return static_cast<int>(items_.size()); }
  const TClassInfo& ItemClass() const { return *item_class_; }
  // EListError for a bad index.
  TCollectionItem* Items(int index) const;
  // Copies value's contents into the item at index.
  void SetItems(int index, TCollectionItem* value);
  // The object that owns the collection, if any.
  virtual TPersistent* Owner() const { return nullptr; }
  // The same number of items, each assigned from the source's.
  void Assign(const TPersistent* source) override;

  int UpdateCount() const { return update_count_; }

 protected:
  // An item changed (or, with nullptr, the whole collection); not while updating.
  virtual void Update(TCollectionItem* item);

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item, int index);
  void RemoveItem(TCollectionItem* item);
  void Changed();

  std::vector<TCollectionItem*> items_;
  const TClassInfo* item_class_;
  int next_id_ = 0;
  int update_count_ = 0;
};

class TCollectionItem : public TPersistent {
  VELMORA_CLASS(TCollectionItem)

 public:
  explicit TCollectionItem(TCollection* collection = nullptr);
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return collection_; }
  // Moves the item to the end of another collection (nullptr: out of any).
  void SetCollection(TCollection* collection);
  bool FreedByOwner() const override { return collection_ != nullptr; }
  int ID() const { return id_; }
  // The place in the collection; -1 outside one. Setting it moves the item.
  int Index() const;
  void SetIndex(int index);
  // The class name until one is set.
  virtual std::string DisplayName() const;
  virtual void SetDisplayName(std::string_view name);
  // From an item of the same class: its display name.
  void Assign(const TPersistent* source) override;

 protected:
  // The item's contents changed.
  void Changed();

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
  std::string display_name_;
};

// A collection that knows its owner.
class TOwnedCollection : public TCollection {
  VELMORA_CLASS(TOwnedCollection)

 public:
  TOwnedCollection() = default;
  TOwnedCollection(TPersistent* owner, const TClassInfo& itemClass) : TCollection(itemClass), owner_(owner) {}
  TPersistent* Owner() const override { return owner_; }

 private:
  TPersistent* owner_ = nullptr;
};

}  // namespace velmora::toolkit
