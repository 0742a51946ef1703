// Script functions on forms held in numbered slots: a script builds a simple window
// without declaring classes, then polls it for the last thing that happened to it.
//
// The slot table belongs to the process: 256 slots, 0 to 255, shared by every run, each
// empty or holding one TfrmCust. Every function does nothing when its slot is empty or its
// index lies outside 0 to 255, and reads then give an empty text. Needs a QApplication.
//
// Border styles and alignments use the library's own numbering (the bs_ and al_ constants
// scripts see), not the toolkit's.
//
// The slots are not thread-safe: scripts and the host use them on the GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/gui/extctrls.h"
#include "toolkit/gui/forms.h"

namespace velmora::library {

inline constexpr int kFormSlotCount = 256;

// Control types of frmAddControl (the ct constants); the type is kept in the control's tag.
enum ScriptControlType : std::int32_t { ctButton = 0, ctEdit = 1, ctLabel = 2, ctImage = 3 };

// A form whose handlers only record what happened, as one text that the next event
// overwrites: "FormCreate", "FormClose", or a control's name with "_OnClick",
// "_OnMouseEnter" or "_OnMouseLeave". Every control a script adds sits on pnlMain.
class TfrmCust : public toolkit::TForm {
 public:
  explicit TfrmCust(toolkit::TComponent* owner);

  std::string_view ClassName() const override { return "TfrmCust"; }

  toolkit::TPanel* pnlMain;

  const std::string& LastEvent() const { return last_event_; }
  // The last event, which is emptied.
  std::string TakeEvent();

  void FormCreate(toolkit::TObject* sender);
  // Closing hides the form; it stays in its slot.
  void FormClose(toolkit::TObject* sender, toolkit::TCloseAction& action);
  void btnDefaultClick(toolkit::TObject* sender);
  void btnDefaultMouseEnter(toolkit::TObject* sender);
  void btnDefaultMouseLeave(toolkit::TObject* sender);

  // The control on pnlMain of that name (ASCII case ignored), or nullptr.
  toolkit::TControl* FindControl(std::string_view name) const;

 private:
  void Record(toolkit::TObject* sender, std::string_view event);

  std::string last_event_;
};

// The form in a slot, or nullptr for an empty slot or an index outside the table.
TfrmCust* FormSlot(std::int32_t idx);

// Frees every form and empties every slot; the host calls it when it closes.
void FreeAllForms();

// In an empty slot, a new hidden form with those bounds, name and caption. A name the
// toolkit refuses raises EComponentError and leaves the slot empty.
void frmCreate(std::int32_t idx, const std::string& nme, const std::string& Cap, std::int32_t t, std::int32_t l,
               std::int32_t w, std::int32_t h);
void frmFree(std::int32_t idx);
void frmShow(std::int32_t idx);
// Waits until the user closes the form, then shows it again, no longer modal. A visible
// form raises EInvalidOperation, and so does any form when nobody could answer it (no
// display).
void frmShowModal(std::int32_t idx);
// Adds a control of type cType (ctButton to ctImage; another type adds nothing) on the
// form's pnlMain. A name the toolkit refuses (not an identifier, or taken on this form)
// raises EComponentError and adds nothing.
void frmAddControl(std::int32_t idx, std::int32_t cType, const std::string& cap, const std::string& nme,
                   std::int32_t t, std::int32_t l, std::int32_t w, std::int32_t h);
std::string frmGetEvent(std::int32_t IDX);
// The lowest empty slot, or -1 when all are in use.
std::int32_t frmGetFree();
// With an empty name the form's caption, else the named control's caption or text (an
// image has none).
std::string frmGetText(std::int32_t IDX, const std::string& CtrlName);
// With an empty name the form's caption, else the named control's caption or text; for an
// image ToSet is a picture file to load, and one that cannot be loaded raises
// EInvalidGraphic.
void frmSetText(std::int32_t IDX, const std::string& CtrlName, const std::string& ToSet);
void frmSetBorder(std::int32_t idx, std::int32_t bStyle);
void frmSetAlign(std::int32_t IDX, const std::string& nme, std::int32_t AlType);

// The library's numbering translated: 0 dialog, 1 none, 2 single, 3 sizeable, 4 sizeable
// tool window, 5 tool window, anything else sizeable.
toolkit::TFormBorderStyle BorderStyleOf(std::int32_t bStyle);
// 0 and 5 bottom, 1 client, 2 left, 3 right, 4 top, anything else none.
toolkit::TAlign AlignOf(std::int32_t AlType);

// The functions with the declarations scripts see them by.
template <class Registrar>
void RegisterFormFunctions(Registrar& r) {
  r.Add("procedure frmCreate(const idx : Integer; nme, Cap : String; t, l, w, h : Integer);", &frmCreate);
  r.Add("Procedure frmFree(const idx : Integer);", &frmFree);
  r.Add("Procedure frmShow(const idx : Integer);", &frmShow);
  r.Add("Procedure frmShowModal(const idx : Integer);", &frmShowModal);
  r.Add("procedure frmAddControl(const idx : Integer; cType : Integer; cap, nme : String; const t, l, w, h : Integer);",
        &frmAddControl);
  r.Add("function frmGetEvent(const IDX : Integer) : String;", &frmGetEvent);
  r.Add("function frmGetFree : Integer;", &frmGetFree);
  r.Add("function frmGetText(const IDX : Integer; const CtrlName : String) : String;", &frmGetText);
  r.Add("Procedure frmSetText(const IDX : Integer; const CtrlName, ToSet : String);", &frmSetText);
  r.Add("procedure frmSetBorder(const idx : Integer; bStyle : Integer);", &frmSetBorder);
  r.Add("procedure frmSetAlign(const IDX : Integer; const nme : String; const AlType : Integer);", &frmSetAlign);
}

}  // namespace velmora::library
