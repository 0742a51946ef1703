#include "library/gui/script_forms.h"

#include <array>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/core/text.h"
#include "toolkit/gui/qt_app.h"
#include "toolkit/gui/stdctrls.h"

namespace velmora::library {
namespace {

using toolkit::TControl;

// Scripts run on the GUI thread only, so the table needs no lock.
std::array<TfrmCust*, kFormSlotCount>& Slots() {
  static std::array<TfrmCust*, kFormSlotCount> table{};
  return table;
}

bool InTable(std::int32_t idx) { return idx >= 0 && idx < kFormSlotCount; }

// A form that left its slot while Qt or its own modal run was still inside it: it is
// deleted later, and at the latest by FreeAllForms.
struct Deferred {
  TfrmCust* form;
  std::uint64_t serial;
};
std::vector<Deferred>& DeferredForms() {
  static std::vector<Deferred> forms;
  return forms;
}

bool Alive(const TfrmCust* form, std::uint64_t serial) {
  return toolkit::TObject::IsLiveObject(form) && form->Serial() == serial;
}

// Deleting a form under its own event or modal loop would pull the stack out from under
// them, so such a form goes once they are over.
void Dispose(TfrmCust* form) {
  if (form->InModalLoop() || toolkit::DispatchGuard::Active()) {
    DeferredForms().push_back({form, form->Serial()});
    form->Release();
    return;
  }
  delete form;
}

// Takes the form out of its slot before freeing it, so nothing reaches it half-destroyed.
void FreeSlot(std::int32_t idx) {
  TfrmCust* form = std::exchange(Slots()[static_cast<std::size_t>(idx)], nullptr);
  if (form != nullptr) Dispose(form);
}

std::unique_ptr<TControl> MakeControl(std::int32_t cType, TfrmCust* form) {
  switch (cType) {
    case ctButton: return std::make_unique<toolkit::TButton>(form);
    case ctEdit: return std::make_unique<toolkit::TEdit>(form);
    case ctLabel: return std::make_unique<toolkit::TLabel>(form);
    case ctImage: return std::make_unique<toolkit::TImage>(form);
    default: return nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The form

TfrmCust::TfrmCust(toolkit::TComponent* owner) : toolkit::TForm(owner) {
  SetName("frmCust");
  SetClientWidth(320);
  SetClientHeight(240);
  SetOnClose([this](toolkit::TObject* sender, toolkit::TCloseAction& action) { FormClose(sender, action); });
  SetOnCreate([this](toolkit::TObject* sender) { FormCreate(sender); });
  pnlMain = new toolkit::TPanel(this);
  pnlMain->SetName("pnlMain");
  pnlMain->SetBevelOuter(toolkit::TPanelBevel::bvNone);
  pnlMain->SetParent(this);
  pnlMain->SetAlign(toolkit::TAlign::alClient);
  DoCreate();
}

std::string TfrmCust::TakeEvent() { return std::exchange(last_event_, std::string()); }

void TfrmCust::FormCreate(toolkit::TObject*) { last_event_ = "FormCreate"; }

void TfrmCust::FormClose(toolkit::TObject*, toolkit::TCloseAction& action) {
  last_event_ = "FormClose";
  action = toolkit::TCloseAction::caHide;
}

void TfrmCust::btnDefaultClick(toolkit::TObject* sender) { Record(sender, "_OnClick"); }
void TfrmCust::btnDefaultMouseEnter(toolkit::TObject* sender) { Record(sender, "_OnMouseEnter"); }
void TfrmCust::btnDefaultMouseLeave(toolkit::TObject* sender) { Record(sender, "_OnMouseLeave"); }

void TfrmCust::Record(toolkit::TObject* sender, std::string_view event) {
  const auto* component = dynamic_cast<const toolkit::TComponent*>(sender);
  last_event_ = (component != nullptr ? component->Name() : std::string()) + std::string(event);
}

TControl* TfrmCust::FindControl(std::string_view name) const {
  for (std::int32_t i = 0; i < pnlMain->ControlCount(); ++i) {
    TControl* control = pnlMain->Controls(i);
    if (toolkit::SameText(control->Name(), name)) return control;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// The slots

TfrmCust* FormSlot(std::int32_t idx) { return InTable(idx) ? Slots()[static_cast<std::size_t>(idx)] : nullptr; }

void FreeAllForms() {
  for (std::int32_t i = 0; i < kFormSlotCount; ++i) FreeSlot(i);
  // Forms left for later go now, unless Qt is still inside one of them.
  if (toolkit::DispatchGuard::Active()) return;
  std::vector<Deferred> pending = std::exchange(DeferredForms(), {});
  for (const Deferred& deferred : pending) {
    if (Alive(deferred.form, deferred.serial) && !deferred.form->InModalLoop()) {
      delete deferred.form;
    } else if (Alive(deferred.form, deferred.serial)) {
      DeferredForms().push_back(deferred);
    }
  }
}

toolkit::TFormBorderStyle BorderStyleOf(std::int32_t bStyle) {
  using enum toolkit::TFormBorderStyle;
  switch (bStyle) {
    case 0: return bsDialog;
    case 1: return bsNone;
    case 2: return bsSingle;
    case 4: return bsSizeToolWin;
    case 5: return bsToolWindow;
    default: return bsSizeable;
  }
}

toolkit::TAlign AlignOf(std::int32_t AlType) {
  using enum toolkit::TAlign;
  switch (AlType) {
    case 0:
    case 5: return alBottom;
    case 1: return alClient;
    case 2: return alLeft;
    case 3: return alRight;
    case 4: return alTop;
    default: return alNone;
  }
}

// ---------------------------------------------------------------------------------------
// Script functions

void frmCreate(std::int32_t idx, const std::string& nme, const std::string& Cap, std::int32_t t, std::int32_t l,
               std::int32_t w, std::int32_t h) {
  if (!InTable(idx) || Slots()[static_cast<std::size_t>(idx)] != nullptr) return;
  toolkit::EnsureGuiApplication();
  // Held here until it is complete: a refused name leaves no stray window behind.
  auto form = std::make_unique<TfrmCust>(nullptr);
  form->SetBounds(l, t, w, h);
  form->SetName(nme);
  form->SetCaption(Cap);
  Slots()[static_cast<std::size_t>(idx)] = form.release();
}

void frmFree(std::int32_t idx) {
  if (InTable(idx)) FreeSlot(idx);
}

void frmShow(std::int32_t idx) {
  if (TfrmCust* form = FormSlot(idx)) form->Show();
}

void frmShowModal(std::int32_t idx) {
  TfrmCust* form = FormSlot(idx);
  if (form == nullptr) return;
  const std::uint64_t serial = form->Serial();
  form->ShowModal();
  // The script may have freed the form meanwhile (from a timer, say).
  if (Alive(form, serial) && FormSlot(idx) == form) form->Show();
}

void frmAddControl(std::int32_t idx, std::int32_t cType, const std::string& cap, const std::string& nme,
                   std::int32_t t, std::int32_t l, std::int32_t w, std::int32_t h) {
  TfrmCust* form = FormSlot(idx);
  if (form == nullptr) return;
  std::unique_ptr<TControl> control = MakeControl(cType, form);
  if (!control) return;
  control->SetParent(form->pnlMain);
  control->SetName(nme);
  control->SetBounds(l, t, w, h);
  control->SetOnClick([form](toolkit::TObject* sender) { form->btnDefaultClick(sender); });
  control->SetOnMouseEnter([form](toolkit::TObject* sender) { form->btnDefaultMouseEnter(sender); });
  control->SetOnMouseLeave([form](toolkit::TObject* sender) { form->btnDefaultMouseLeave(sender); });
  control->SetTag(cType);
  // An image has no text of its own.
  if (cType != ctImage) control->SetText(cap);
  control->Show();
  // The form owns it from now on.
  control.release();
}

std::string frmGetEvent(std::int32_t IDX) {
  TfrmCust* form = FormSlot(IDX);
  return form != nullptr ? form->TakeEvent() : std::string();
}

std::int32_t frmGetFree() {
  for (std::int32_t i = 0; i < kFormSlotCount; ++i) {
    if (Slots()[static_cast<std::size_t>(i)] == nullptr) return i;
  }
  return -1;
}

std::string frmGetText(std::int32_t IDX, const std::string& CtrlName) {
  const TfrmCust* form = FormSlot(IDX);
  if (form == nullptr) return {};
  if (CtrlName.empty()) return form->Caption();
  const TControl* control = form->FindControl(CtrlName);
  if (control == nullptr || control->Tag() == ctImage) return {};
  return control->Text();
}

void frmSetText(std::int32_t IDX, const std::string& CtrlName, const std::string& ToSet) {
  TfrmCust* form = FormSlot(IDX);
  if (form == nullptr) return;
  if (CtrlName.empty()) {
    form->SetCaption(ToSet);
    return;
  }
  TControl* control = form->FindControl(CtrlName);
  if (control == nullptr) return;
  if (auto* image = dynamic_cast<toolkit::TImage*>(control); image != nullptr && control->Tag() == ctImage) {
    image->Picture()->LoadFromFile(ToSet);
  } else {
    control->SetText(ToSet);
  }
}

void frmSetBorder(std::int32_t idx, std::int32_t bStyle) {
  if (TfrmCust* form = FormSlot(idx)) form->SetBorderStyle(BorderStyleOf(bStyle));
}

void frmSetAlign(std::int32_t IDX, const std::string& nme, std::int32_t AlType) {
  TfrmCust* form = FormSlot(IDX);
  if (form == nullptr) return;
  TControl* control = nme.empty() ? form : form->FindControl(nme);
  if (control == nullptr) return;
  try {
    control->SetAlign(AlignOf(AlType));
  } catch (const std::exception&) {
    // Alignment is a matter of looks: a failure leaves the control where it was.
  }
}

}  // namespace velmora::library
