// Menus: items in a tree (a caption of "-" is a separator line), main menus shown as a
// form's menu bar, pop-up menus, and the builders NewMenu, NewItem ...
//
// A menu shows its items through Qt menus built from the tree; any change to an item
// rebuilds them (after the event being handled, when one is).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "toolkit/gui/controls.h"
#include "toolkit/gui/keys.h"

class QMenu;
class QMenuBar;
class QWidget;

namespace velmora::toolkit {

enum class TMenuBreak : std::uint8_t { mbNone, mbBreak, mbBarBreak };
enum class TMenuItemAutoFlag : std::uint8_t { maAutomatic, maManual, maParent };
enum class TFindItemKind : std::uint8_t { fkCommand, fkHandle, fkShortCut };
enum class TPopupAlignment : std::uint8_t { paLeft, paRight, paCenter };
enum class TTrackButton : std::uint8_t { tbRightButton, tbLeftButton };
enum class TMenuAnimations : std::uint8_t { maLeftToRight, maRightToLeft, maTopToBottom, maBottomToTop, maNone };
using TMenuAnimation = TSet<TMenuAnimations>;

class TMenu;
class TForm;

class EMenuError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EMenuError"; }
};

class TMenuItem : public TComponent {
  VELMORA_CLASS(TMenuItem)

 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;
  bool FreedByOwner() const override { return parent_ != nullptr || TComponent::FreedByOwner(); }

  // ---- The tree
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  TMenuItem* Items(std::int32_t index) const;
  TMenuItem* Parent() const { return parent_; }
  void Insert(std::int32_t index, TMenuItem* item);
  void Add(TMenuItem* item) { Insert(Count(), item); }
  // Takes the item out (it is not freed).
  void Remove(TMenuItem* item);
  // Frees the item at the index.
  void Delete(std::int32_t index);
  void Clear();
  std::int32_t IndexOf(TMenuItem* item) const;
  // The item whose caption, "&" removed, equals the text (case ignored), or nullptr.
  TMenuItem* Find(const std::string& caption) const;
  std::int32_t MenuIndex() const { return parent_ != nullptr ? parent_->IndexOf(const_cast<TMenuItem*>(this)) : -1; }
  void SetMenuIndex(std::int32_t index);
  bool IsLine() const { return caption_ == "-"; }
  // A line at the top or the bottom of the items, unless one is there; its index.
  std::int32_t NewTopLine();
  std::int32_t NewBottomLine();
  std::int32_t InsertNewLineBefore(TMenuItem* item);
  std::int32_t InsertNewLineAfter(TMenuItem* item);
  bool RethinkHotkeys() { return false; }
  bool RethinkLines();
  TMenu* GetParentMenu() const;
  TComponent* GetParentComponent() const;
  bool HasParent() const { return parent_ != nullptr; }
  void InitiateAction() {}
  void Click();

  // ---- Looks
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool RadioItem() const { return radio_item_; }
  void SetRadioItem(bool value);
  std::int32_t GroupIndex() const { return group_index_; }
  void SetGroupIndex(std::int32_t index);
  TShortCut ShortCut() const { return short_cut_; }
  void SetShortCut(TShortCut shortCut);
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint) { hint_ = std::move(hint); }
  std::int32_t HelpContext() const { return help_context_; }
  void SetHelpContext(std::int32_t context) { help_context_ = context; }
  TMenuItemAutoFlag AutoHotkeys() const { return auto_hotkeys_; }
  void SetAutoHotkeys(TMenuItemAutoFlag flag) { auto_hotkeys_ = flag; }
  TMenuItemAutoFlag AutoLineReduction() const { return auto_line_reduction_; }
  void SetAutoLineReduction(TMenuItemAutoFlag flag) { auto_line_reduction_ = flag; }
  TBitmap* Bitmap() const;
  void SetBitmap(TBitmap* bitmap) { Bitmap()->Assign(bitmap); }
  std::int32_t ImageIndex() const { return image_index_; }
  void SetImageIndex(std::int32_t index) { image_index_ = index; }
  TMenuBreak Break() const { return break_; }
  void SetBreak(TMenuBreak value) { break_ = value; }
  std::int32_t Command() const { return command_; }
  std::int32_t Handle() const { return 0; }

  const TNotifyEvent& OnClick() const { return on_click_; }
  void SetOnClick(TNotifyEvent handler) { on_click_ = std::move(handler); }

  // The root item of a menu belongs to it.
  void SetMenu(TMenu* menu) { menu_ = menu; }
  // Adds this item's entries to a Qt menu (the items below it as a submenu).
  void FillQtMenu(QMenu* menu) const;

 private:
  // Something that shows changed: the menu rebuilds.
  void Changed();

  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;
  std::vector<TMenuItem*> items_;
  std::string caption_;
  bool checked_ = false;
  bool default_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  bool radio_item_ = false;
  std::int32_t group_index_ = 0;
  TShortCut short_cut_ = 0;
  std::string hint_;
  std::int32_t help_context_ = 0;
  TMenuItemAutoFlag auto_hotkeys_ = TMenuItemAutoFlag::maParent;
  TMenuItemAutoFlag auto_line_reduction_ = TMenuItemAutoFlag::maParent;
  mutable std::unique_ptr<TBitmap> bitmap_;
  std::int32_t image_index_ = -1;
  TMenuBreak break_ = TMenuBreak::mbNone;
  std::int32_t command_;
  TNotifyEvent on_click_;
};

class TMenu : public TComponent {
  VELMORA_CLASS(TMenu)

 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  TMenuItem* Items() const { return items_.get(); }
  bool DispatchCommand(std::uint16_t command);
  bool DispatchPopup(std::uint32_t handle);
  TMenuItem* FindItem(std::int32_t value, TFindItemKind kind) const;
  std::int32_t GetHelpContext(std::int32_t value, bool byCommand) const;
  bool IsRightToLeft() const { return false; }
  void ParentBiDiModeChanged() {}
  TMenuItemAutoFlag AutoHotkeys() const { return auto_hotkeys_; }
  void SetAutoHotkeys(TMenuItemAutoFlag value) { auto_hotkeys_ = value; }
  TMenuItemAutoFlag AutoLineReduction() const { return auto_line_reduction_; }
  void SetAutoLineReduction(TMenuItemAutoFlag value) { auto_line_reduction_ = value; }
  bool OwnerDraw() const { return owner_draw_; }
  void SetOwnerDraw(bool value) { owner_draw_ = value; }
  bool ParentBiDiMode() const { return parent_bidi_mode_; }
  void SetParentBiDiMode(bool value) { parent_bidi_mode_ = value; }
  std::int32_t Handle() const { return 0; }
  std::int32_t WindowHandle() const { return 0; }
  void SetWindowHandle(std::int32_t) {}

  // An item changed: whatever shows the menu shows it anew.
  virtual void Changed() {}

 private:
  std::unique_ptr<TMenuItem> items_;
  TMenuItemAutoFlag auto_hotkeys_ = TMenuItemAutoFlag::maAutomatic;
  TMenuItemAutoFlag auto_line_reduction_ = TMenuItemAutoFlag::maAutomatic;
  bool owner_draw_ = false;
  bool parent_bidi_mode_ = true;
};

class TMainMenu : public TMenu {
  VELMORA_CLASS(TMainMenu)

 public:
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;
  // Shows another menu's items after this one's; Unmerge takes them away again.
  void Merge(TMainMenu* menu);
  void Unmerge(TMainMenu* menu);
  void PopulateOle2Menu(std::uint32_t, const std::vector<std::int32_t>&, std::span<std::int32_t>) {}
  void GetOle2AcceleratorTable(std::uint32_t& accelTable, std::int32_t& accelCount, const std::vector<std::int32_t>&);
  void SetOle2MenuHandle(std::uint32_t) {}
  bool AutoMerge() const { return auto_merge_; }
  void SetAutoMerge(bool value) { auto_merge_ = value; }

  // The form showing this menu.
  void SetForm(TForm* form) { form_ = form; }
  void FillMenuBar(QMenuBar* bar) const;
  void Changed() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TForm* form_ = nullptr;
  std::vector<TMainMenu*> merged_;
  bool auto_merge_ = false;
  bool rebuild_posted_ = false;
};

class TPopupMenu : public TMenu {
  VELMORA_CLASS(TPopupMenu)

 public:
  explicit TPopupMenu(TComponent* owner);
  // Shows the menu at a screen point and waits until it closes (OnPopup first).
  void Popup(std::int32_t x, std::int32_t y);
  TComponent* PopupComponent() const { return popup_component_; }
  void SetPopupComponent(TComponent* component);
  TPopupAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPopupAlignment alignment) { alignment_ = alignment; }
  bool AutoPopup() const { return auto_popup_; }
  void SetAutoPopup(bool value) { auto_popup_ = value; }
  std::int32_t HelpContext() const { return help_context_; }
  void SetHelpContext(std::int32_t context) { help_context_ = context; }
  TMenuAnimation MenuAnimation() const { return menu_animation_; }
  void SetMenuAnimation(TMenuAnimation animation) { menu_animation_ = animation; }
  TTrackButton TrackButton() const { return track_button_; }
  void SetTrackButton(TTrackButton button) { track_button_ = button; }
  const TNotifyEvent& OnPopup() const { return on_popup_; }
  void SetOnPopup(TNotifyEvent handler) { on_popup_ = std::move(handler); }
  // Shown to scripts under the name PopupMenu: the menu itself.
  TPopupMenu* Self() const { return const_cast<TPopupMenu*>(this); }
  void SetSelf(TPopupMenu*) {}

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TComponent* popup_component_ = nullptr;
  TPopupAlignment alignment_ = TPopupAlignment::paLeft;
  bool auto_popup_ = true;
  std::int32_t help_context_ = 0;
  TMenuAnimation menu_animation_;
  TTrackButton track_button_ = TTrackButton::tbRightButton;
  TNotifyEvent on_popup_;
};

// Menus built from items in one call. The items passed become the new menu's or item's.
TMainMenu* NewMenu(TComponent* owner, const std::string& name, const std::vector<TMenuItem*>& items);
TPopupMenu* NewPopupMenu(TComponent* owner, const std::string& name, TPopupAlignment alignment, bool autoPopup,
                         const std::vector<TMenuItem*>& items);
TMenuItem* NewSubMenu(const std::string& caption, std::uint16_t helpContext, const std::string& name,
                      const std::vector<TMenuItem*>& items, bool enabled);
TMenuItem* NewItem(const std::string& caption, TShortCut shortCut, bool checked, bool enabled, TNotifyEvent onClick,
                   std::uint16_t helpContext, const std::string& name);
TMenuItem* NewLine();

}  // namespace velmora::toolkit
