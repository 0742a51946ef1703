/*
 * Builds menu trees of items and turns them into Qt menus on demand. Each TMenu holds a hidden
 * root item, and items link to their parents; each parent deletes its children, and every change
 * climbs to the root to reach the menu's Changed. The Qt side is rebuilt from the tree rather than
 * edited: TMainMenu fills its form's menu bar, and TPopupMenu builds a fresh QMenu each time it
 * pops up. Qt action callbacks reach an item only after a liveness and serial check, and
 * DispatchGuard marks while one runs so a main menu can defer its rebuild.
 */
#include "toolkit/gui/menus.h"

#include <QAction>
#include <QCoreApplication>
#include <QActionGroup>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

#include "toolkit/core/text.h"
#include "toolkit/gui/forms.h"
#include "toolkit/gui/qt_app.h"
#include "toolkit/gui/widgets.h"

namespace velmora::toolkit {

using gui::Q;

// Registers each class with the component class system. Every Published entry pairs a getter, and
// a setter where one is given, with the property name, and Factory entries name the owner argument
// type; TMenu lists no factory. TPopupMenu exposes Self under the name "PopupMenu".
VELMORA_DEFINE_CLASS(TMenuItem, TComponent,
                     {Published<&TMenuItem::Command>("Command"), Published<&TMenuItem::Handle>("Handle"),
                      Published<&TMenuItem::Count>("Count"),
                      Published<&TMenuItem::MenuIndex, &TMenuItem::SetMenuIndex>("MenuIndex"),
                      Published<&TMenuItem::Parent>("Parent"),
                      Published<&TMenuItem::AutoHotkeys, &TMenuItem::SetAutoHotkeys>("AutoHotkeys"),
                      Published<&TMenuItem::AutoLineReduction, &TMenuItem::SetAutoLineReduction>("AutoLineReduction"),
                      Published<&TMenuItem::Bitmap, &TMenuItem::SetBitmap>("Bitmap"),
                      Published<&TMenuItem::Caption, &TMenuItem::SetCaption>("Caption"),
                      Published<&TMenuItem::Checked, &TMenuItem::SetChecked>("Checked"),
                      Published<&TMenuItem::Default, &TMenuItem::SetDefault>("Default"),
                      Published<&TMenuItem::Enabled, &TMenuItem::SetEnabled>("Enabled"),
                      Published<&TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex>("GroupIndex"),
                      Published<&TMenuItem::HelpContext, &TMenuItem::SetHelpContext>("HelpContext"),
                      Published<&TMenuItem::Hint, &TMenuItem::SetHint>("Hint"),
                      Published<&TMenuItem::ImageIndex, &TMenuItem::SetImageIndex>("ImageIndex"),
                      Published<&TMenuItem::RadioItem, &TMenuItem::SetRadioItem>("RadioItem"),
                      Published<&TMenuItem::ShortCut, &TMenuItem::SetShortCut>("ShortCut"),
                      Published<&TMenuItem::Visible, &TMenuItem::SetVisible>("Visible"),
                      Published<&TMenuItem::Break, &TMenuItem::SetBreak>("Break"),
                      Published<&TMenuItem::OnClick, &TMenuItem::SetOnClick>("OnClick")},
                     {Factory<TMenuItem, TComponent*>()})
VELMORA_DEFINE_CLASS(TMenu, TComponent,
                     {Published<&TMenu::AutoHotkeys, &TMenu::SetAutoHotkeys>("AutoHotkeys"),
                      Published<&TMenu::AutoLineReduction, &TMenu::SetAutoLineReduction>("AutoLineReduction"),
                      Published<&TMenu::Handle>("Handle"),
                      Published<&TMenu::OwnerDraw, &TMenu::SetOwnerDraw>("OwnerDraw"),
                      Published<&TMenu::ParentBiDiMode, &TMenu::SetParentBiDiMode>("ParentBiDiMode"),
                      Published<&TMenu::WindowHandle, &TMenu::SetWindowHandle>("WindowHandle"),
                      Published<&TMenu::Items>("Items")},
                     {})
VELMORA_DEFINE_CLASS(TMainMenu, TMenu, {Published<&TMainMenu::AutoMerge, &TMainMenu::SetAutoMerge>("AutoMerge")},
                     {Factory<TMainMenu, TComponent*>()})
VELMORA_DEFINE_CLASS(TPopupMenu, TMenu,
                     {Published<&TPopupMenu::Self, &TPopupMenu::SetSelf>("PopupMenu"),
                      Published<&TPopupMenu::PopupComponent, &TPopupMenu::SetPopupComponent>("PopupComponent"),
                      Published<&TPopupMenu::Alignment, &TPopupMenu::SetAlignment>("Alignment"),
                      Published<&TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup>("AutoPopup"),
                      Published<&TPopupMenu::HelpContext, &TPopupMenu::SetHelpContext>("HelpContext"),
                      Published<&TPopupMenu::MenuAnimation, &TPopupMenu::SetMenuAnimation>("MenuAnimation"),
                      Published<&TPopupMenu::TrackButton, &TPopupMenu::SetTrackButton>("TrackButton"),
                      Published<&TPopupMenu::OnPopup, &TPopupMenu::SetOnPopup>("OnPopup")},
                     {Factory<TPopupMenu, TComponent*>()})

namespace {

// Command ids come from one counter, so the first item gets 1 and each later item gets the next
// number. FindItem stops at the first match, so distinct ids keep DispatchCommand unambiguous.
std::int32_t NextCommand() {
  static std::int32_t next = 0;
  return ++next;
}

// A raw pointer alone can't tell a freed object from a new one at the same address, so the serial
// taken when the callback was created must still match.
bool StillAlive(const TObject* object, std::uint64_t serial) {
  return TObject::IsLiveObject(object) && object->Serial() == serial;
}

// Drops the '&' before an accelerator letter and turns "&&" into one '&'. "&File" gives "File",
// "A&&B" gives "A&B", and a trailing '&' is kept.
std::string PlainCaption(const std::string& caption) {
  std::string plain;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] != '&') continue;
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    plain += caption[i];
  }
  return plain;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Items

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(NextCommand()) {}

// Children are deleted from the back. Each child's destructor calls Remove on this item, which
// erases it from items_, so the vector shrinks and the loop ends. Last, this item unlinks from its
// own parent.
TMenuItem::~TMenuItem() {
  Destroying();
  while (!items_.empty()) delete items_.back();
  if (parent_ != nullptr) parent_->Remove(this);
}

TMenuItem* TMenuItem::Items(std::int32_t index) const {
  // Out-of-range indexes throw EMenuError instead of reading past the vector.
  if (index < 0 || index >= Count()) throw EMenuError("Menu index out of range");
  return items_[static_cast<std::size_t>(index)];
}

void TMenuItem::Insert(std::int32_t index, TMenuItem* item) {
  if (item == nullptr) return;
  // All checks run before any change, so a throw leaves both trees as they were. The walk up from
  // this item rejects inserting an item into itself or into one of its own descendants, which
  // would make a cycle. The index may equal Count, which appends.
  if (item->parent_ != nullptr) throw EMenuError("Menu inserted twice");
  for (const TMenuItem* up = this; up != nullptr; up = up->parent_) {
    if (up == item) throw EMenuError("A menu item cannot hold itself");
  }
  if (index < 0 || index > Count()) throw EMenuError("Menu index out of range");
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  Changed();
}

void TMenuItem::Remove(TMenuItem* item) {
  const auto found = std::find(items_.begin(), items_.end(), item);
  if (found == items_.end()) throw EMenuError("Sub-menu is not in menu");
  items_.erase(found);
  item->parent_ = nullptr;
  // While this item is in the csDestroying state its children remove themselves one by one, and
  // skipping Changed then avoids a menu rebuild for each child.
  if (!ComponentState().Contains(TComponentStateE::csDestroying)) Changed();
}

// Goes through Items, so a bad index throws; the child's destructor then unlinks it.
void TMenuItem::Delete(std::int32_t index) { delete Items(index); }

void TMenuItem::Clear() {
  while (!items_.empty()) delete items_.back();
}

std::int32_t TMenuItem::IndexOf(TMenuItem* item) const {
  const auto found = std::find(items_.begin(), items_.end(), item);
  // Returns -1 when the item is not a direct child.
  return found == items_.end() ? -1 : static_cast<std::int32_t>(found - items_.begin());
}

TMenuItem* TMenuItem::Find(const std::string& caption) const {
  // Only direct children are searched, and captions are compared with their '&' markers removed,
  // so "File" finds "&File". The first match wins.
  const std::string wanted = PlainCaption(caption);
  for (TMenuItem* item : items_) {
    if (SameText(PlainCaption(item->caption_), wanted)) return item;
  }
  return nullptr;
}

void TMenuItem::SetMenuIndex(std::int32_t index) {
  if (parent_ == nullptr) return;
  TMenuItem* parent = parent_;
  // The clamp uses the count that still includes this item, and after the erase the list is one
  // shorter, so the largest index appends. With three items, SetMenuIndex(10) clamps to 2, erases,
  // and inserts at 2, which is the end.
  index = std::clamp(index, 0, parent->Count() - 1);
  auto& list = parent->items_;
  list.erase(std::find(list.begin(), list.end(), this));
  list.insert(list.begin() + index, this);
  parent->Changed();
}

std::int32_t TMenuItem::NewTopLine() {
  // No second line is added when the first child is already a line; either way the line is at
  // index 0.
  if (!items_.empty() && items_.front()->IsLine()) return 0;
  Insert(0, NewLine());
  return 0;
}

std::int32_t TMenuItem::NewBottomLine() {
  // The returned index is always the last child, which is a line in both branches.
  if (!items_.empty() && items_.back()->IsLine()) return Count() - 1;
  Add(NewLine());
  return Count() - 1;
}

std::int32_t TMenuItem::InsertNewLineBefore(TMenuItem* item) {
  const std::int32_t index = IndexOf(item);
  if (index < 0) throw EMenuError("Sub-menu is not in menu");
  // The new line takes the item's old index and pushes the item one place down.
  Insert(index, NewLine());
  return index;
}

std::int32_t TMenuItem::InsertNewLineAfter(TMenuItem* item) {
  const std::int32_t index = IndexOf(item);
  if (index < 0) throw EMenuError("Sub-menu is not in menu");
  Insert(index + 1, NewLine());
  return index + 1;
}

bool TMenuItem::RethinkLines() {
  // Lines at either end or after another line are hidden; the others shown.
  bool changed = false;
  // previousLine starts true so leading lines are hidden, and hidden non-line items don't reset
  // it. For [-, A, -, -, B, -], the first line is hidden, the third shown and the fourth hidden.
  // The last is shown in the loop but hidden afterwards as the trailing visible entry. visible_ is
  // written directly, so Changed fires at most once.
  bool previousLine = true;
  TMenuItem* lastVisible = nullptr;
  for (TMenuItem* item : items_) {
    if (!item->IsLine()) {
      if (item->visible_) {
        previousLine = false;
        lastVisible = item;
      }
      continue;
    }
    const bool show = !previousLine;
    if (item->visible_ != show) {
      item->visible_ = show;
      changed = true;
    }
    if (show) {
      previousLine = true;
      lastVisible = item;
    }
  }
  if (lastVisible != nullptr && lastVisible->IsLine()) {
    lastVisible->visible_ = false;
    changed = true;
  }
  if (changed) Changed();
  return changed;
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* root = this;
  while (root->parent_ != nullptr) root = root->parent_;
  return root->menu_;
}

TComponent* TMenuItem::GetParentComponent() const {
  // A top-level item reports the menu itself rather than the menu's hidden root item; deeper items
  // report their parent item.
  if (parent_ != nullptr && parent_->menu_ != nullptr) return parent_->menu_;
  return parent_;
}

void TMenuItem::Click() {
  // Disabled items ignore clicks, whether they come from Qt actions or from DispatchCommand.
  if (!enabled_) return;
  FireEvent(on_click_, this);
}

void TMenuItem::Changed() {
  // Changes to an item that is not under a menu go nowhere.
  if (TMenu* menu = GetParentMenu()) menu->Changed();
}

void TMenuItem::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Changed();
}

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  // A checked radio item unchecks the others of its group.
  if (checked && radio_item_ && parent_ != nullptr) {
    // Only siblings under the same parent are unchecked, and checked_ is written directly, so no
    // nested Changed runs.
    for (TMenuItem* other : parent_->items_) {
      if (other != this && other->radio_item_ && other->group_index_ == group_index_) other->checked_ = false;
    }
  }
  Changed();
}

void TMenuItem::SetDefault(bool value) {
  default_ = value;
  Changed();
}

void TMenuItem::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Changed();
}

void TMenuItem::SetVisible(bool visible) {
  visible_ = visible;
  Changed();
}

void TMenuItem::SetRadioItem(bool value) {
  radio_item_ = value;
  Changed();
}

void TMenuItem::SetGroupIndex(std::int32_t index) {
  group_index_ = index;
  Changed();
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
  short_cut_ = shortCut;
  Changed();
}

TBitmap* TMenuItem::Bitmap() const {
  // The bitmap is created on first access, even through a const item. FillQtMenu reads bitmap_
  // directly, so it never creates one.
  if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
  return bitmap_.get();
}

void TMenuItem::FillQtMenu(QMenu* menu) const {
  for (TMenuItem* item : items_) {
    // Hidden entries are skipped, including the lines that RethinkLines hid.
    if (!item->visible_) continue;
    if (item->IsLine()) {
      menu->addSeparator();
      continue;
    }
    QAction* action = nullptr;
    // An item with children becomes a submenu that is filled recursively. Its action gets no click
    // handler, so such items never fire OnClick from Qt.
    if (!item->items_.empty()) {
      QMenu* sub = menu->addMenu(Q(item->caption_));
      item->FillQtMenu(sub);
      action = sub->menuAction();
    } else {
      action = menu->addAction(Q(item->caption_));
      const std::uint64_t serial = item->Serial();
      // The action is the connection's context, so the slot goes away with the action. The guard
      // marks that a menu action is being handled while Click runs.
      QObject::connect(action, &QAction::triggered, action, [item, serial] {
        DispatchGuard guard;
        if (StillAlive(item, serial)) item->Click();
      });
    }
    action->setObjectName(Q(item->Name()));
    action->setEnabled(item->enabled_);
    // Radio items are made checkable even while unchecked.
    action->setCheckable(item->checked_ || item->radio_item_);
    action->setChecked(item->checked_);
    if (item->short_cut_ != 0) action->setShortcut(ShortCutToKeySequence(item->short_cut_));
    if (!item->hint_.empty()) action->setStatusTip(Q(item->hint_));
    if (item->default_) {
      QFont font = action->font();
      font.setBold(true);
      action->setFont(font);
    }
    if (item->bitmap_ && !item->bitmap_->Empty()) action->setIcon(QIcon(QPixmap::fromImage(*item->bitmap_->Image())));
  }
}

// ---------------------------------------------------------------------------------------
// Menus

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(std::make_unique<TMenuItem>(nullptr)) {
  // The root item has no owner and lives in items_. Linking it back lets GetParentMenu find this
  // menu from any item.
  items_->SetMenu(this);
}

TMenu::~TMenu() {
  Destroying();
  // Unlinking first means that Changed calls made while the root and its children are destroyed no
  // longer reach this menu.
  items_->SetMenu(nullptr);
}

bool TMenu::DispatchCommand(std::uint16_t command) {
  TMenuItem* item = FindItem(command, TFindItemKind::fkCommand);
  if (item == nullptr) return false;
  item->Click();
  return true;
}

bool TMenu::DispatchPopup(std::uint32_t) { return false; }

TMenuItem* TMenu::FindItem(std::int32_t value, TFindItemKind kind) const {
  // Walks the tree depth-first with an explicit stack. Children are pushed in reverse so they are
  // visited in menu order, and the first match in that order wins. The root is skipped, and
  // shortcut 0 never matches.
  std::vector<TMenuItem*> todo{items_.get()};
  while (!todo.empty()) {
    TMenuItem* item = todo.back();
    todo.pop_back();
    if (item != items_.get()) {
      if (kind == TFindItemKind::fkCommand && item->Command() == value) return item;
      if (kind == TFindItemKind::fkShortCut && item->ShortCut() == value && value != 0) return item;
    }
    for (int i = item->Count() - 1; i >= 0; --i) todo.push_back(item->Items(i));
  }
  return nullptr;
}

std::int32_t TMenu::GetHelpContext(std::int32_t value, bool byCommand) const {
  const TMenuItem* item = FindItem(value, byCommand ? TFindItemKind::fkCommand : TFindItemKind::fkShortCut);
  // Returns 0 when no item matches.
  return item != nullptr ? item->HelpContext() : 0;
}

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {}

TMainMenu::~TMainMenu() {
  Destroying();
  // form_ is cleared before SetMenu is called, so if that calls back into this menu, Changed finds
  // no form and does nothing.
  if (form_ != nullptr) {
    TForm* form = form_;
    form_ = nullptr;
    form->SetMenu(nullptr);
  }
}

void TMainMenu::Merge(TMainMenu* menu) {
  // Null, this menu itself and menus already merged are ignored. The free notification lets
  // Notification drop the entry when the merged menu is freed.
  if (menu == nullptr || menu == this || std::find(merged_.begin(), merged_.end(), menu) != merged_.end()) return;
  merged_.push_back(menu);
  menu->FreeNotification(this);
  Changed();
}

void TMainMenu::Unmerge(TMainMenu* menu) {
  // Unmerging a menu that was never merged does nothing.
  if (std::erase(merged_, menu) == 0) return;
  menu->RemoveFreeNotification(this);
  Changed();
}

void TMainMenu::GetOle2AcceleratorTable(std::uint32_t& accelTable, std::int32_t& accelCount,
                                        const std::vector<std::int32_t>&) {
  // Always reports an empty table, and the list argument is ignored.
  accelTable = 0;
  accelCount = 0;
}

void TMainMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // The cast only serves the comparison. A removed component that isn't merged erases nothing and
  // causes no Changed.
  if (std::erase(merged_, static_cast<TMainMenu*>(component)) > 0) Changed();
}

void TMainMenu::FillMenuBar(QMenuBar* bar) const {
  // The bar is rebuilt from scratch. Top-level lines and hidden items are left out, items with
  // children become bar menus, and leaves become bar actions wired like those of FillQtMenu. This
  // menu's items come first, then each merged menu's items in merge order.
  bar->clear();
  const auto fill = [bar](const TMenuItem* root) {
    for (int i = 0; i < root->Count(); ++i) {
      TMenuItem* item = root->Items(i);
      if (!item->Visible() || item->IsLine()) continue;
      if (item->Count() > 0) {
        QMenu* menu = bar->addMenu(Q(item->Caption()));
        menu->menuAction()->setObjectName(Q(item->Name()));
        menu->setEnabled(item->Enabled());
        item->FillQtMenu(menu);
      } else {
        QAction* action = bar->addAction(Q(item->Caption()));
        action->setObjectName(Q(item->Name()));
        action->setEnabled(item->Enabled());
        if (item->ShortCut() != 0) action->setShortcut(ShortCutToKeySequence(item->ShortCut()));
        const std::uint64_t serial = item->Serial();
        QObject::connect(action, &QAction::triggered, action, [item, serial] {
          DispatchGuard guard;
          if (StillAlive(item, serial)) item->Click();
        });
      }
    }
  };
  fill(Items());
  for (const TMainMenu* merged : merged_) fill(merged->Items());
}

void TMainMenu::Changed() {
  if (form_ == nullptr) return;
  // Outside a menu action, the form rebuilds at once.
  if (!DispatchGuard::Active()) {
    form_->MenuChanged();
    return;
  }
  // A menu action is being handled: its Qt menu must live until that is over.
  if (rebuild_posted_) return;
  // The flag folds several changes made during one action into a single queued rebuild. The serial
  // check skips the rebuild if this menu was freed before the queue runs. The flag is cleared
  // before rebuilding, so later changes can post again.
  rebuild_posted_ = true;
  const std::uint64_t serial = Serial();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, serial] {
        if (!StillAlive(this, serial)) return;
        rebuild_posted_ = false;
        if (form_ != nullptr) form_->MenuChanged();
      },
      Qt::QueuedConnection);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

void TPopupMenu::SetPopupComponent(TComponent* component) {
  // The free notification moves to the new component, so Notification can clear popup_component_
  // if that component is freed.
  if (popup_component_ != nullptr) popup_component_->RemoveFreeNotification(this);
  popup_component_ = component;
  if (component != nullptr) component->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  if (operation == TOperation::opRemove && component == popup_component_) popup_component_ = nullptr;
}

void TPopupMenu::Popup(std::int32_t x, std::int32_t y) {
  EnsureGuiApplication();
  if (ModalRefused()) throw EInvalidOperation(kNoDisplayModalText);
  // OnPopup runs first and may free this menu, hence the serial check. The QMenu is built
  // afterwards, so changes made in OnPopup show up.
  const std::uint64_t serial = Serial();
  FireEvent(on_popup_, this);
  if (!StillAlive(this, serial)) return;
  QMenu menu;
  menu.setObjectName(Q(Name()));
  Items()->FillQtMenu(&menu);
  QPoint at(x, y);
  // Alignment moves x by the menu's hinted width. A width of 120 at x 500 puts the left edge at
  // 380 for paRight and at 440 for paCenter.
  if (alignment_ == TPopupAlignment::paRight) at.rx() -= menu.sizeHint().width();
  if (alignment_ == TPopupAlignment::paCenter) at.rx() -= menu.sizeHint().width() / 2;
  // The guard spans exec, so clicks handled in this popup run with DispatchGuard active.
  DispatchGuard guard;
  menu.exec(at);
}

// ---------------------------------------------------------------------------------------
// Builders

namespace {

void AddItems(TMenuItem* parent, const std::vector<TMenuItem*>& items) {
  for (TMenuItem* item : items) {
    // Null entries are skipped.
    if (item != nullptr) parent->Add(item);
  }
}

}  // namespace

TMainMenu* NewMenu(TComponent* owner, const std::string& name, const std::vector<TMenuItem*>& items) {
  auto* menu = new TMainMenu(owner);
  // On a throw, the half-built menu is deleted before rethrowing; items already added go with it,
  // since the root deletes its children.
  try {
    menu->SetName(name);
    AddItems(menu->Items(), items);
  } catch (...) {
    delete menu;
    throw;
  }
  return menu;
}

TPopupMenu* NewPopupMenu(TComponent* owner, const std::string& name, TPopupAlignment alignment, bool autoPopup,
                         const std::vector<TMenuItem*>& items) {
  auto* menu = new TPopupMenu(owner);
  try {
    menu->SetName(name);
    menu->SetAlignment(alignment);
    menu->SetAutoPopup(autoPopup);
    AddItems(menu->Items(), items);
  } catch (...) {
    delete menu;
    throw;
  }
  return menu;
}

TMenuItem* NewSubMenu(const std::string& caption, std::uint16_t helpContext, const std::string& name,
                      const std::vector<TMenuItem*>& items, bool enabled) {
  // The unique_ptr frees the item, and any children already added, if a setter or Add throws.
  // release hands the unowned item to the caller.
  auto item = std::make_unique<TMenuItem>(nullptr);
  item->SetName(name);
  item->SetCaption(caption);
  item->SetHelpContext(helpContext);
  item->SetEnabled(enabled);
  AddItems(item.get(), items);
  return item.release();
}

TMenuItem* NewItem(const std::string& caption, TShortCut shortCut, bool checked, bool enabled, TNotifyEvent onClick,
                   std::uint16_t helpContext, const std::string& name) {
  auto item = std::make_unique<TMenuItem>(nullptr);
  item->SetName(name);
  item->SetCaption(caption);
  item->SetShortCut(shortCut);
  item->SetChecked(checked);
  item->SetEnabled(enabled);
  item->SetOnClick(std::move(onClick));
  item->SetHelpContext(helpContext);
  return item.release();
}

TMenuItem* NewLine() {
  // Returns an unowned item whose only setting is the caption "-". The line helpers above insert
  // such items, and the caller owns one until it is added.
  auto* item = new TMenuItem(nullptr);
  item->SetCaption("-");
  return item;
}

}  // namespace velmora::toolkit
