// The GUI import tables: each table's types, constants, host functions and classes in the
// order they are registered. Properties are typed from one dictionary of the GUI classes'
// property names (a name may carry its own type where classes differ); they are served at
// run time by the classes' published properties unless code is given.
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/common/namehash.h"
#include "engine/imports/gui_import.h"
#include "engine/imports/gui_values.h"
#include "toolkit/core/streams.h"
#include "toolkit/gui/extctrls.h"
#include "toolkit/gui/forms.h"
#include "toolkit/gui/menus.h"

namespace velmora::engine::imports {

namespace {

using namespace toolkit;

// The type of each property name the GUI tables use.
const std::unordered_map<std::string, std::string>& PropertyTypes() {
  // The map is built on the first call and never freed, so the reference handed out stays valid
  // for every later Props call. Its keys are upper-case property names. Props upper-cases a name
  // before the lookup, so "Caption" and "CAPTION" reach the same entry. Event names map to
  // procedure types that the tables declare: for example ONCLOSE maps to TCloseEvent from
  // FormsTable, and ONMOUSEDOWN maps to TMouseEvent from ControlsTable.
  static const auto* types = new std::unordered_map<std::string, std::string>{
      {"ACTIVEPAGE", "String"}, {"ALIGN", "TAlign"}, {"ALIGNMENT", "TAlignment"}, {"ALLOWALLUP", "Boolean"},
      {"ALLOWGRAYED", "Boolean"}, {"ALLOWRESIZE", "Boolean"}, {"AUTOPOPUP", "Boolean"}, {"AUTOSCROLL", "Boolean"},
      {"AUTOSELECT", "Boolean"}, {"AUTOSIZE", "Boolean"}, {"BEVELINNER", "TPanelBevel"},
      {"BEVELOUTER", "TPanelBevel"}, {"BEVELWIDTH", "TBevelWidth"}, {"BORDERSTYLE", "TBorderStyle"},
      {"BORDERWIDTH", "TBorderWidth"}, {"BRUSH", "TBrush"}, {"CANCEL", "Boolean"}, {"CANVAS", "TCanvas"},
      {"CAPTION", "String"}, {"CENTER", "Boolean"}, {"CHARCASE", "TEditCharCase"}, {"CHECKED", "Boolean"},
      {"COLOR", "TColor"}, {"COLUMNS", "Integer"}, {"CTL3D", "Boolean"}, {"DEFAULT", "Boolean"},
      {"DOWN", "Boolean"}, {"DRAGCURSOR", "TCursor"}, {"DRAGMODE", "TDragMode"}, {"DROPDOWNCOUNT", "Integer"},
      {"ENABLED", "Boolean"}, {"EXTENDEDSELECT", "Boolean"}, {"FOCUSCONTROL", "TWinControl"}, {"FONT", "TFont"},
      {"GLYPH", "TBitmap"}, {"GROUPINDEX", "Integer"}, {"HELPCONTEXT", "THelpContext"},
      {"HIDESELECTION", "Boolean"}, {"HINT", "String"}, {"INTEGRALHEIGHT", "Boolean"}, {"INTERVAL", "Cardinal"},
      {"ITEMHEIGHT", "Integer"}, {"ITEMINDEX", "Integer"}, {"ITEMS", "TStrings"}, {"LARGECHANGE", "TScrollBarInc"},
      {"LINES", "TStrings"}, {"LOCKED", "Boolean"}, {"MARGIN", "Integer"}, {"MAX", "Integer"},
      {"MAXLENGTH", "Integer"}, {"MIN", "Integer"}, {"MODALRESULT", "TModalResult"}, {"MULTISELECT", "Boolean"},
      {"NUMGLYPHS", "Integer"}, {"OEMCONVERT", "Boolean"}, {"PAGEINDEX", "Integer"}, {"PAGES", "TStrings"},
      {"PARENTCOLOR", "Boolean"}, {"PARENTCTL3D", "Boolean"}, {"PARENTFONT", "Boolean"},
      {"PARENTSHOWHINT", "Boolean"}, {"PASSWORDCHAR", "Char"}, {"PEN", "TPen"}, {"PICTURE", "TPicture"},
      {"POPUPMENU", "TPopupMenu"}, {"POSITION", "Integer"}, {"READONLY", "Boolean"}, {"SCROLLBARS", "TScrollStyle"},
      {"SECTIONS", "TStrings"}, {"SHOWACCELCHAR", "Boolean"}, {"SHOWHINT", "Boolean"},
      {"SMALLCHANGE", "TScrollBarInc"}, {"SORTED", "Boolean"}, {"SPACING", "Integer"}, {"STATE", "TCheckBoxState"},
      {"STRETCH", "Boolean"}, {"TABWIDTH", "Integer"}, {"TEXT", "String"}, {"TRANSPARENT", "Boolean"},
      {"VISIBLE", "Boolean"}, {"WANTRETURNS", "Boolean"}, {"WANTTABS", "Boolean"}, {"WORDWRAP", "Boolean"},
      // Events
      {"ONACTIVATE", "TNotifyEvent"}, {"ONCHANGE", "TNotifyEvent"}, {"ONCLICK", "TNotifyEvent"},
      {"ONCLOSE", "TCloseEvent"}, {"ONCLOSEQUERY", "TCloseQueryEvent"}, {"ONCREATE", "TNotifyEvent"},
      {"ONDBLCLICK", "TNotifyEvent"}, {"ONDEACTIVATE", "TNotifyEvent"}, {"ONDESTROY", "TNotifyEvent"},
      {"ONDRAGDROP", "TDragDropEvent"}, {"ONDRAGOVER", "TDragOverEvent"}, {"ONDRAWITEM", "TDrawItemEvent"},
      {"ONDROPDOWN", "TNotifyEvent"}, {"ONENDDRAG", "TEndDragEvent"}, {"ONENTER", "TNotifyEvent"},
      {"ONEXIT", "TNotifyEvent"}, {"ONHELP", "THelpEvent"}, {"ONHIDE", "TNotifyEvent"}, {"ONHINT", "TNotifyEvent"},
      {"ONIDLE", "TIdleEvent"}, {"ONKEYDOWN", "TKeyEvent"}, {"ONKEYPRESS", "TKeyPressEvent"},
      {"ONKEYUP", "TKeyEvent"}, {"ONMEASUREITEM", "TMeasureItemEvent"}, {"ONMINIMIZE", "TNotifyEvent"},
      {"ONMOUSEDOWN", "TMouseEvent"}, {"ONMOUSEMOVE", "TMouseMoveEvent"}, {"ONMOUSEUP", "TMouseEvent"},
      {"ONPAGECHANGED", "TNotifyEvent"}, {"ONPAINT", "TNotifyEvent"}, {"ONPOPUP", "TNotifyEvent"},
      {"ONRESIZE", "TNotifyEvent"}, {"ONRESTORE", "TNotifyEvent"}, {"ONSCROLL", "TScrollEvent"},
      {"ONSHOW", "TNotifyEvent"}, {"ONSIZED", "TSectionEvent"}, {"ONSIZING", "TSectionEvent"},
      {"ONSTARTDRAG", "TStartDragEvent"}, {"ONTIMER", "TNotifyEvent"},
  };
  // Every call returns the same map object, and callers only read from it.
  return *types;
}

// Declares the properties a table names for a class, in the table's order: "CAPTION,
// COLOR, STYLE: TComboBoxStyle, CANVAS readonly". Names are typed from the dictionary
// unless they carry their own type.
void Props(ClassImport& cls, std::string_view names) {
  // Each pass cuts one comma-separated entry off the front of names, trims its spaces, then splits
  // off an optional " readonly" suffix and an optional ": Type". For "ITEMS, ITEMINDEX, SELCOUNT:
  // Integer readonly" three properties result, in that order. ITEMS and ITEMINDEX get TStrings and
  // Integer from the dictionary; SELCOUNT is a read-only Integer.
  while (!names.empty()) {
    // When no comma is left, find returns npos. substr(0, npos) then takes the whole rest as the
    // last entry.
    const std::size_t comma = names.find(',');
    std::string entry(names.substr(0, comma));
    // comma + 1 skips the separator itself. After the last entry names becomes empty and the loop
    // ends, so a trailing comma adds nothing.
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    while (!entry.empty() && entry.front() == ' ') entry.erase(0, 1);
    while (!entry.empty() && entry.back() == ' ') entry.pop_back();
    // An entry that is empty after trimming, as from ",," or from a run of spaces between commas,
    // is skipped and not declared.
    if (entry.empty()) continue;
    // Each entry is read-write unless it ends in " readonly", and the flag is set per entry.
    TPSPropertyAccess access = ReadWrite;
    // " readonly" is nine characters, so size > 9 keeps at least one character before the suffix.
    // For example "CANVAS readonly" has 15 characters and is cut back to the 6 of "CANVAS".
    if (entry.size() > 9 && entry.ends_with(" readonly")) {
      access = ReadOnly;
      // The suffix is removed before the colon split. So "SELCOUNT: Integer readonly" gets the
      // type "Integer", not "Integer readonly".
      entry.resize(entry.size() - 9);
    }
    // name starts as the whole entry and stays that way when no colon follows.
    std::string name = entry;
    std::string type;
    // Only the first colon splits the entry. The type after it is used as written and is never
    // checked against the dictionary. The spaces on both sides of the colon are trimmed, so
    // "STYLE: TComboBoxStyle" becomes name "STYLE" and type "TComboBoxStyle".
    if (const std::size_t colon = entry.find(':'); colon != std::string::npos) {
      name = entry.substr(0, colon);
      type = entry.substr(colon + 1);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      while (!type.empty() && type.front() == ' ') type.erase(0, 1);
    } else {
      // An entry without a colon must find its type in the dictionary. A misspelt or unlisted name
      // throws logic_error while the table is being built, so it is never declared without a type.
      const auto found = PropertyTypes().find(UpperName(name));
      if (found == PropertyTypes().end()) throw std::logic_error("no type for the GUI property " + name);
      type = found->second;
    }
    // Each entry goes into cls at once. Properties therefore appear in the order listed, and
    // several Props calls on one class add their lists in call order.
    cls.Property(name, type, access);
  }
}

// ---- Host functions that adapt the script's view

TMenuItem* ScriptNewItem(TPSExec& exec, const std::string& caption, TShortCut shortCut, bool checked, bool enabled,
                         TNotifyEvent onClick, std::uint16_t helpContext, const std::string& name) {
  // The toolkit's NewItem builds the item, onClick is moved into it, and the new item goes to
  // TrackCreated with the exec running the script before the script gets it. The other menu
  // builders below follow the same build-then-track order.
  TMenuItem* item = NewItem(caption, shortCut, checked, enabled, std::move(onClick), helpContext, name);
  TrackCreated(exec, item);
  return item;
}

// The script declaration of NEWLINE has no parameters. exec is not one of them and serves only the
// TrackCreated call.
TMenuItem* ScriptNewLine(TPSExec& exec) {
  TMenuItem* item = NewLine();
  TrackCreated(exec, item);
  return item;
}

// items holds the sub-items the script passed as an array, and they reach NewSubMenu as given.
// Here only the new sub-menu item itself is passed to TrackCreated.
TMenuItem* ScriptNewSubMenu(TPSExec& exec, const std::string& caption, std::uint16_t helpContext,
                            const std::string& name, const std::vector<TMenuItem*>& items, bool enabled) {
  TMenuItem* item = NewSubMenu(caption, helpContext, name, items, enabled);
  TrackCreated(exec, item);
  return item;
}

// A main menu is built the same way. owner comes straight from the script's argument and is handed
// to NewMenu unchanged.
TMainMenu* ScriptNewMenu(TPSExec& exec, TComponent* owner, const std::string& name,
                         const std::vector<TMenuItem*>& items) {
  TMainMenu* menu = NewMenu(owner, name, items);
  TrackCreated(exec, menu);
  return menu;
}

// alignment and autoPopup are passed through unchanged, and the returned popup goes through
// TrackCreated like the other menu objects.
TPopupMenu* ScriptNewPopupMenu(TPSExec& exec, TComponent* owner, const std::string& name, TPopupAlignment alignment,
                               bool autoPopup, const std::vector<TMenuItem*>& items) {
  TPopupMenu* menu = NewPopupMenu(owner, name, alignment, autoPopup, items);
  TrackCreated(exec, menu);
  return menu;
}

// These forward to the toolkit conversions and keep the toolkit's own handling of unknown key
// values or unparsable text.
std::string ScriptShortCutToText(TShortCut shortCut) { return ShortCutToText(shortCut); }
TShortCut ScriptTextToShortCut(std::string_view text) { return TextToShortCut(text); }

// Packs the script's shift set into bits for ShortCut: ssShift is 1, ssAlt is 2 and ssCtrl is 4.
// For example, Ctrl+Shift gives bits 4 | 1 = 5. Other TEShiftState members, such as ssLeft or
// ssMeta, have no bit here and are dropped.
TShortCut ScriptShortCut(std::uint16_t key, TShiftState shift) {
  std::uint32_t bits = 0;
  if (shift.Contains(TEShiftState::ssShift)) bits |= 1u;
  if (shift.Contains(TEShiftState::ssAlt)) bits |= 2u;
  if (shift.Contains(TEShiftState::ssCtrl)) bits |= 4u;
  return ShortCut(key, bits);
}

// This is the reverse of ScriptShortCut. ShortCutToKey fills key and a bit mask, and the mask is
// turned back into a set with the same 1/2/4 assignment.
void ScriptShortCutToKey(TShortCut shortCut, std::uint16_t& key, TShiftState& shift) {
  std::uint32_t bits = 0;
  ShortCutToKey(shortCut, key, bits);
  // shift is a var parameter from the script, so it is cleared first; otherwise members already in
  // the caller's set would survive. Bits other than 1, 2 and 4 are ignored, so a shortcut
  // round-trips only its Shift, Alt and Ctrl state.
  shift = {};
  if ((bits & 1u) != 0) shift.Include(TEShiftState::ssShift);
  if ((bits & 2u) != 0) shift.Include(TEShiftState::ssAlt);
  if ((bits & 4u) != 0) shift.Include(TEShiftState::ssCtrl);
}

// FormsTable binds these three free functions with HelperCode for CLOSE, SHOWMODAL and RELEASE,
// where other methods bind TForm members directly with MethodCode. Each one dereferences form, so
// form must not be null.
std::int32_t ShowModalOf(TForm* form) { return form->ShowModal(); }
void CloseOf(TForm* form) { form->Close(); }
void ReleaseOf(TForm* form) { form->Release(); }

// One named colour constant: the name scripts use and the value registered for it.
struct NamedColor {
  const char* name;
  std::uint32_t value;
};
// GraphicsTable registers these in this order as Integer constants. Some names share a value, such
// as clSilver and clLtGray, or clGray and clDkGray, so a lookup by value can give either name.
constexpr NamedColor kColorConstants[] = {
    {"clScrollBar", 0x80000000}, {"clBackground", 0x80000001}, {"clActiveCaption", 0x80000002},
    {"clInactiveCaption", 0x80000003}, {"clMenu", 0x80000004}, {"clWindow", 0x80000005},
    {"clWindowFrame", 0x80000006}, {"clMenuText", 0x80000007}, {"clWindowText", 0x80000008},
    {"clCaptionText", 0x80000009}, {"clActiveBorder", 0x8000000A}, {"clInactiveBorder", 0x8000000B},
    {"clAppWorkSpace", 0x8000000C}, {"clHighlight", 0x8000000D}, {"clHighlightText", 0x8000000E},
    {"clBtnFace", 0x8000000F}, {"clBtnShadow", 0x80000010}, {"clGrayText", 0x80000011}, {"clBtnText", 0x80000012},
    {"clInactiveCaptionText", 0x80000013}, {"clBtnHighlight", 0x80000014}, {"cl3DDkShadow", 0x80000015},
    {"cl3DLight", 0x80000016}, {"clInfoText", 0x80000017}, {"clInfoBk", 0x80000018}, {"clBlack", 0x0},
    {"clMaroon", 0x80}, {"clGreen", 0x8000}, {"clOlive", 0x8080}, {"clNavy", 0x800000}, {"clPurple", 0x800080},
    {"clTeal", 0x808000}, {"clGray", 0x808080}, {"clSilver", 0xC0C0C0}, {"clRed", 0xFF}, {"clLime", 0xFF00},
    {"clYellow", 0xFFFF}, {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},
    {"clLtGray", 0xC0C0C0}, {"clDkGray", 0x808080}, {"clWhite", 0xFFFFFF}, {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Graphics

ImportTable GraphicsTable(bool streams) {
  // The types come first because later entries name them. TFONTSTYLES names TFONTSTYLE, and the
  // published properties of the classes below use TColor, TFontPitch, TPenMode and the others.
  ImportTable t;
  t.Type("TFONTSTYLE", "(FSBOLD, FSITALIC, FSUNDERLINE, FSSTRIKEOUT)");
  t.Type("TFONTSTYLES", "set of TFONTSTYLE");
  t.Type("TFontPitch", "(fpDefault, fpVariable, fpFixed)");
  t.Type("TPenStyle", "(psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame)");
  t.Type("TPenMode",
         "(pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen, "
         "pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor)");
  t.Type("TBrushStyle", "(bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross)");
  // TColor is a plain integer alias, so the colour constants below and the properties typed TColor
  // take the same Integer values.
  t.Type("TColor", "integer");
  t.Type("HBITMAP", "Integer");
  t.Type("HPALETTE", "Integer");
  // Each unsigned value is cast to int32 before it is registered. Values of 0x80000000 and above
  // wrap to negative numbers with the same bit pattern; for example 0x80000000 becomes
  // -2147483648.
  for (const NamedColor& color : kColorConstants) {
    t.Constant(color.name, "Integer", static_cast<std::int32_t>(color.value));
  }

  // TGraphicsObject gets only an ONCHANGE property. TFont, TPen and TBrush below name it as their
  // parent.
  t.Class<TGraphicsObject>("TGRAPHICSOBJECT", "TPERSISTENT").Property("ONCHANGE", "TNotifyEvent");
  // Published lists are separated by semicolons, and each group names its own type. They do not
  // pass through Props, so the property dictionary plays no part in them.
  t.Class<TGraphic>("TGraphic", "TPersistent")
      .Method("constructor Create;", ConstructorCode<>())
      .Method("procedure LoadFromFile(const Filename: String);", MethodCode<&TGraphic::LoadFromFile>())
      .Method("procedure SaveToFile(const Filename: String);", MethodCode<&TGraphic::SaveToFile>())
      .Published("Empty: Boolean readonly; Height: Integer; Modified: Boolean; Width: Integer; OnChange: TNotifyEvent");
  // TFont's Style property uses the set type TFontStyles declared above, and its Pitch property
  // uses TFontPitch.
  t.Class<TFont>("TFONT", "TGraphicsObject")
      .Method("constructor Create;", ConstructorCode<>())
      .Published("Handle: Longint; Color: TColor; Height: Integer; Name: String; Pitch: TFontPitch; Size: Integer; "
                 "PixelsPerInch: Integer; Style: TFontStyles");
  t.Class<TPen>("TPEN", "TGRAPHICSOBJECT")
      .Method("constructor CREATE;", ConstructorCode<>())
      .Published("COLOR: TColor; MODE: TPenMode; STYLE: TPenStyle; WIDTH: Integer");
  t.Class<TBrush>("TBRUSH", "TGRAPHICSOBJECT")
      .Method("constructor CREATE;", ConstructorCode<>())
      .Published("COLOR: TColor; STYLE: TBrushStyle");
  // TCanvas must follow TFont, TPen and TBrush, because it exposes them as read-only properties.
  // Pixels is the only property with host code, a getter and a setter. Its type string names
  // TColor followed by two Integers, the same shape as the other indexed properties in these
  // tables.
  t.Class<TCanvas>("TCANVAS", "TPersistent")
      .Method("procedure Arc(X1, Y1, X2, Y2, X3, Y3, X4, Y4: Integer);", MethodCode<&TCanvas::Arc>())
      .Method("procedure Chord(X1, Y1, X2, Y2, X3, Y3, X4, Y4: Integer);", MethodCode<&TCanvas::Chord>())
      .Method("procedure Draw(X, Y: Integer; Graphic: TGraphic);", MethodCode<&TCanvas::Draw>())
      .Method("procedure Ellipse(X1, Y1, X2, Y2: Integer);", MethodCode<&TCanvas::Ellipse>())
      .Method("procedure FillRect(const Rect: TRect);", MethodCode<&TCanvas::FillRect>())
      .Method("procedure FloodFill(X, Y: Integer; Color: TColor; FillStyle: Byte);", MethodCode<&TCanvas::FloodFill>())
      .Method("procedure LineTo(X, Y: Integer);", MethodCode<&TCanvas::LineTo>())
      .Method("procedure MoveTo(X, Y: Integer);", MethodCode<&TCanvas::MoveTo>())
      .Method("procedure Pie(X1, Y1, X2, Y2, X3, Y3, X4, Y4: Integer);", MethodCode<&TCanvas::Pie>())
      .Method("procedure Rectangle(X1, Y1, X2, Y2: Integer);", MethodCode<&TCanvas::Rectangle>())
      .Method("procedure Refresh;", MethodCode<&TCanvas::Refresh>())
      .Method("procedure RoundRect(X1, Y1, X2, Y2, X3, Y3: Integer);", MethodCode<&TCanvas::RoundRect>())
      .Method("function TextHeight(Text: String): Integer;", MethodCode<&TCanvas::TextHeight>())
      .Method("procedure TextOut(X, Y: Integer; Text: String);", MethodCode<&TCanvas::TextOut>())
      .Method("function TextWidth(Text: String): Integer;", MethodCode<&TCanvas::TextWidth>())
      .Published("Handle: Longint")
      .Property("Pixels", "TColor Integer Integer", ReadWrite, MethodCode<&TCanvas::Pixels>(),
                MethodCode<&TCanvas::SetPixels>())
      .Published("Brush: TBrush readonly; CopyMode: Longint; Font: TFont readonly; Pen: TPen readonly");
  // The TBitmap builder is kept in a variable so the stream methods can be added only when streams
  // is true. When it is false, LoadFromStream and SaveToStream are left out of the class entirely.
  ClassImport& bitmap = t.Class<TBitmap>("TBitmap", "TGraphic");
  if (streams) {
    bitmap.Method("procedure LoadFromStream(Stream: TStream);", MethodCode<&TBitmap::LoadFromStream>())
        .Method("procedure SaveToStream(Stream: TStream);", MethodCode<&TBitmap::SaveToStream>());
  }
  // The rest of TBitmap is registered whatever the switch says, after any stream methods. The
  // class's member order therefore depends on that one flag alone.
  bitmap.Method("procedure Dormant;", MethodCode<&TBitmap::Dormant>())
      .Method("procedure FreeImage;", MethodCode<&TBitmap::FreeImage>())
      .Method("procedure LoadFromClipboardFormat(AFormat: Word; AData: THandle; APalette: HPALETTE);",
              MethodCode<&TBitmap::LoadFromClipboardFormat>())
      .Method("procedure LoadFromResourceName(Instance: THandle; const ResName: String);",
              MethodCode<&TBitmap::LoadFromResourceName>())
      .Method("procedure LoadFromResourceID(Instance: THandle; ResID: Integer);",
              MethodCode<&TBitmap::LoadFromResourceID>())
      .Method("function ReleaseHandle: HBITMAP;", MethodCode<&TBitmap::ReleaseHandle>())
      .Method("function ReleasePalette: HPALETTE;", MethodCode<&TBitmap::ReleasePalette>())
      .Method("procedure SaveToClipboardFormat(var Format: Word; var Data: THandle; var APalette: HPALETTE);",
              MethodCode<&TBitmap::SaveToClipboardFormat>())
      .Published("Canvas: TCanvas readonly; Handle: HBITMAP; Monochrome: Boolean; Palette: HPALETTE; "
                 "IgnorePalette: Boolean; TransparentColor: TColor readonly");
  // TPicture comes after TBitmap because its only property is typed TBitmap. PICTURE, which TImage
  // uses, is typed TPicture in the dictionary.
  t.Class<TPicture>("TPicture", "TPersistent").Published("Bitmap: TBitmap");
  return t;
}

// ---------------------------------------------------------------------------------------
// Controls

ImportTable ControlsTable() {
  // This table relies on GraphicsTable: TWinControl's read-only BRUSH is a TBrush, which
  // GraphicsTable declares.
  ImportTable t;
  // Declared ahead, so that TStartDragEvent can name it.
  t.Class("TDragObject", "TObject");
  // TEShiftState is the element type of TShiftState. Of its members, only ssShift, ssAlt and
  // ssCtrl take part in the ScriptShortCut and ScriptShortCutToKey conversions.
  t.Type("TEShiftState",
         "(ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble,ssMeta, ssSuper, ssHyper, ssAltGr, ssCaps, "
         "ssNum,ssScroll,ssTriple,ssQuad)");
  t.Type("TShiftState", "set of TEShiftState");
  t.Type("TMouseButton", "(mbLeft, mbRight, mbMiddle)");
  t.Type("TDragMode", "(dmManual, dmAutomatic)");
  t.Type("TDragState", "(dsDragEnter, dsDragLeave, dsDragMove)");
  t.Type("TDragKind", "(dkDrag, dkDock)");
  // These event procedure types are the targets of the dictionary's ON* entries. For example
  // ONMOUSEMOVE maps to TMouseMoveEvent and ONKEYPRESS maps to TKeyPressEvent.
  t.Type("TMouseEvent", "procedure (Sender: TObject; Button: TMouseButton; Shift: TShiftState; X, Y: Integer);");
  t.Type("TMouseMoveEvent", "procedure(Sender: TObject; Shift: TShiftState; X, Y: Integer);");
  t.Type("TKeyEvent", "procedure (Sender: TObject; var Key: Word; Shift: TShiftState);");
  t.Type("TKeyPressEvent", "procedure(Sender: TObject; var Key: Char);");
  t.Type("TDragOverEvent",
         "procedure(Sender, Source: TObject; X, Y: Integer; State: TDragState; var Accept: Boolean)");
  t.Type("TDragDropEvent", "procedure(Sender, Source: TObject;X, Y: Integer)");
  // HWND is declared before any class that names it, such as TWinControl's read-only Handle.
  t.Type("HWND", "Longint");
  t.Type("TEndDragEvent", "procedure(Sender, Target: TObject; X, Y: Integer)");
  t.Type("TAlign", "(alNone, alTop, alBottom, alLeft, alRight, alClient)");
  t.Type("TAnchorKind", "(akTop, akLeft, akRight, akBottom)");
  t.Type("TAnchors", "set of TAnchorKind");
  // TModalResult and TCursor are plain Integer aliases. The mr* and cr* constants below are
  // registered as Integer, so they fit properties of these types directly.
  t.Type("TModalResult", "Integer");
  t.Type("TCursor", "Integer");
  // TPoint is a record of two Longints. CLIENTTOSCREEN and SCREENTOCLIENT on TControl take it and
  // return it.
  t.Type("TPoint", "record x,y: Longint; end;");
  // TStartDragEvent is the last type because its var parameter is a TDragObject, the class
  // declared ahead at the top of the table.
  t.Type("TStartDragEvent", "procedure (Sender: TObject; var DragObject: TDragObject)");

  // The braced list takes its element type from the first std::pair, so every entry pairs a C
  // string with a value of that type. Each value is whatever the toolkit defines for it and is
  // registered as an Integer constant under its name.
  for (const auto& [name, value] :
       {std::pair{"mrNone", mrNone}, {"mrOk", mrOk}, {"mrCancel", mrCancel}, {"mrAbort", mrAbort},
        {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore}, {"mrYes", mrYes}, {"mrNo", mrNo}, {"mrAll", mrAll},
        {"mrNoToAll", mrNoToAll}, {"mrYesToAll", mrYesToAll}, {"crDefault", crDefault}, {"crNone", crNone},
        {"crArrow", crArrow}, {"crCross", crCross}, {"crIBeam", crIBeam}, {"crSizeNESW", crSizeNESW},
        {"crSizeNS", crSizeNS}, {"crSizeNWSE", crSizeNWSE}, {"crSizeWE", crSizeWE}, {"crUpArrow", crUpArrow},
        {"crHourGlass", crHourGlass}, {"crDrag", crDrag}, {"crNoDrop", crNoDrop}, {"crHSplit", crHSplit},
        {"crVSplit", crVSplit}, {"crMultiDrag", crMultiDrag}, {"crSQLWait", crSQLWait}, {"crNo", crNo},
        {"crAppStart", crAppStart}, {"crHelp", crHelp}, {"crHandPoint", crHandPoint}}) {
    // The constants are registered in list order, all with the script type Integer.
    t.Constant(name, "Integer", value);
  }

  // TDragObject is declared a second time, now with its host type and methods, after the name-only
  // entry at the top of the table.
  t.Class<TDragObject>("TDragObject", "TObject")
      .Method("procedure HideDragImage;", MethodCode<&TDragObject::HideDragImage>())
      .Method("procedure ShowDragImage;", MethodCode<&TDragObject::ShowDragImage>());
  // The constructor's AOwner reaches the host as a TComponent pointer through
  // ConstructorCode<TComponent*>. In the published list, names that share a type are grouped, as
  // in "Left, Top, Width, Height: Integer".
  t.Class<TControl>("TCONTROL", "TComponent")
      .Method("constructor Create(AOwner: TComponent);", ConstructorCode<TComponent*>())
      .Method("procedure BringToFront;", MethodCode<&TControl::BringToFront>())
      .Method("procedure Hide;", MethodCode<&TControl::Hide>())
      .Method("procedure Invalidate;", MethodCode<&TControl::Invalidate>())
      .Method("procedure refresh;", MethodCode<&TControl::Refresh>())
      .Method("procedure Repaint;", MethodCode<&TControl::Repaint>())
      .Method("procedure SendToBack;", MethodCode<&TControl::SendToBack>())
      .Method("procedure Show;", MethodCode<&TControl::Show>())
      .Method("procedure Update;", MethodCode<&TControl::Update>())
      .Method("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Integer);", MethodCode<&TControl::SetBounds>())
      .Method("function Dragging: Boolean;", MethodCode<&TControl::Dragging>())
      .Method("function HasParent: Boolean;", MethodCode<&TControl::HasParent>())
      .Method("procedure BEGINDRAG(Immediate: Boolean);", MethodCode<&TControl::BeginDrag>())
      .Method("function CLIENTTOSCREEN(Point: TPoint): TPoint;", MethodCode<&TControl::ClientToScreen>())
      .Method("procedure ENDDRAG(Drop: Boolean);", MethodCode<&TControl::EndDrag>())
      .Method("function GETTEXTBUF(var Buffer: String; BufSize: Integer): Integer;", MethodCode<&TControl::GetTextBuf>())
      .Method("function GETTEXTLEN: Integer;", MethodCode<&TControl::GetTextLen>())
      .Method("procedure SETTEXTBUF(Buffer: String);", MethodCode<&TControl::SetTextBuf>())
      .Method("function PERFORM(Msg: Cardinal; WParam, LParam: Longint): Longint;", MethodCode<&TControl::Perform>())
      .Method("function SCREENTOCLIENT(Point: TPoint): TPoint;", MethodCode<&TControl::ScreenToClient>())
      .Published("Left, Top, Width, Height: Integer; Hint: String; Align: TAlign; ClientHeight, ClientWidth: Integer; "
                 "ShowHint, Visible, ENABLED: Boolean; CURSOR: TCursor");
  // Parent is bound to TControl's getter and setter but typed TWinControl. CONTROLS is a read-only
  // property indexed by Integer with only a getter. It sits between two Published lists so the
  // members keep this order. HELPCONTEXT names THelpContext, which FormsTable declares later.
  t.Class<TWinControl>("TWINCONTROL", "TControl")
      .Method("function CANFOCUS: Boolean;", MethodCode<&TWinControl::CanFocus>())
      .Method("function FOCUSED: Boolean;", MethodCode<&TWinControl::Focused>())
      .Method("function HandleAllocated: Boolean;", MethodCode<&TWinControl::HandleAllocated>())
      .Method("procedure HandleNeeded;", MethodCode<&TWinControl::HandleNeeded>())
      .Method("procedure EnableAlign;", MethodCode<&TWinControl::EnableAlign>())
      .Method("procedure RemoveControl(AControl: TControl);", MethodCode<&TWinControl::RemoveControl>())
      .Method("procedure InsertControl(AControl: TControl);", MethodCode<&TWinControl::InsertControl>())
      .Method("procedure Realign;", MethodCode<&TWinControl::Realign>())
      .Method("procedure ScaleBy(M, D: Integer);", MethodCode<&TWinControl::ScaleBy>())
      .Method("procedure ScrollBy(DeltaX, DeltaY: Integer);", MethodCode<&TWinControl::ScrollBy>())
      .Method("procedure SetFocus;", MethodCode<&TWinControl::SetFocus>())
      .Method("procedure PAINTTO(DC: Longint; X, Y: Integer);", MethodCode<&TWinControl::PaintTo>())
      .Method("function CONTAINSCONTROL(Control: TControl): Boolean;", MethodCode<&TWinControl::ContainsControl>())
      .Method("procedure DISABLEALIGN;", MethodCode<&TWinControl::DisableAlign>())
      .Method("procedure UPDATECONTROLSTATE;", MethodCode<&TWinControl::UpdateControlState>())
      .Property("Parent", "TWinControl", ReadWrite, MethodCode<&TControl::Parent>(), MethodCode<&TControl::SetParent>())
      .Published("Handle: HWND readonly; Showing: Boolean readonly; TabOrder: Integer; TabStop: Boolean")
      .Property("CONTROLS", "TControl Integer", ReadOnly, MethodCode<&TWinControl::Controls>())
      .Published("CONTROLCOUNT: Integer readonly; BRUSH: TBrush readonly; HELPCONTEXT: THelpContext");
  // TGraphicControl and TCustomControl get no members of their own. They are the parents that the
  // label, shape, panel, button and page classes of the later tables name.
  t.Class<TGraphicControl>("TGRAPHICCONTROL", "TControl");
  t.Class<TCustomControl>("TCUSTOMCONTROL", "TWinControl");
  return t;
}

// ---------------------------------------------------------------------------------------
// Menus

ImportTable MenusTable() {
  // This table relies on GraphicsTable, because TMenuItem's BITMAP is a TBitmap.
  ImportTable t;
  // Declared ahead, so that the types and routines below can name them.
  t.Class("TMENUITEM", "TCOMPONENT");
  t.Class("TMAINMENU", "TCOMPONENT");
  t.Class("TPOPUPMENU", "TCOMPONENT");
  t.Type("HMenu", "Cardinal");
  t.Type("HACCEL", "Cardinal");
  t.Type("TMENUBREAK", "( MBNONE, MBBREAK, MBBARBREAK )");
  t.Type("TMENUITEMAUTOFLAG", "( MAAUTOMATIC, MAMANUAL, MAPARENT )");
  // TMenuAutoFlag is an alias of TMENUITEMAUTOFLAG. TMenu's AUTOHOTKEYS and AUTOLINEREDUCTION use
  // the alias, while TMenuItem's use TMenuItemAutoFlag, so both names have to exist.
  t.Type("TMenuAutoFlag", "TMENUITEMAUTOFLAG");
  // Shortcuts cross between script and host as WORD values, under the name TSHORTCUT that the host
  // functions below use.
  t.Type("TSHORTCUT", "WORD");
  t.Type("TMENUCHANGEEVENT", "Procedure ( SENDER : TOBJECT; SOURCE : TMENUITEM; REBUILD : BOOLEAN)");
  t.Type("TFINDITEMKIND", "( FKCOMMAND, FKHANDLE, FKSHORTCUT )");
  t.Type("TPOPUPALIGNMENT", "( PALEFT, PARIGHT, PACENTER )");
  t.Type("TTRACKBUTTON", "( TBRIGHTBUTTON, TBLEFTBUTTON )");
  t.Type("TMENUANIMATIONS", "( MALEFTTORIGHT, MARIGHTTOLEFT, MATOPTOBOTTOM, MABOTTOMTOTOP, MANONE )");
  t.Type("TMENUANIMATION", "set of TMENUANIMATIONS");
  // TCMENUITEM is an alias of TMENUITEM. NEWPOPUPMENU declares its item array with it, while
  // NEWMENU and NEWSUBMENU use TMenuItem, which gives the same element type.
  t.Type("TCMENUITEM", "TMENUITEM");

  // Each script signature is paired with one host function above. The menu builders' signatures
  // list only script parameters, never the exec that their host functions take first.
  t.Function("Function SHORTCUTTOTEXT( SHORTCUT : TSHORTCUT) : String", &ScriptShortCutToText);
  t.Function("Function TEXTTOSHORTCUT( TEXT : String) : TSHORTCUT", &ScriptTextToShortCut);
  // The script's ITEMS array arrives as the vector of TMenuItem pointers that ScriptNewMenu takes.
  t.Function("Function NEWMENU( OWNER : TCOMPONENT; const ANAME : STRING; ITEMS : array of TMenuItem) : TMAINMENU",
             &ScriptNewMenu);
  t.Function("Function NEWPOPUPMENU( OWNER : TCOMPONENT; const ANAME : String; ALIGNMENT : TPOPUPALIGNMENT; "
             "AUTOPOPUP : BOOLEAN; const ITEMS : array of TCMENUITEM) : TPOPUPMENU",
             &ScriptNewPopupMenu);
  // HCTX is a WORD in the script and arrives as the uint16_t helpContext of ScriptNewSubMenu.
  // AENABLED comes last in both.
  t.Function("Function NEWSUBMENU( const ACAPTION : String; HCTX : WORD; const ANAME : String; ITEMS : array of "
             "TMenuItem; AENABLED : BOOLEAN) : TMENUITEM",
             &ScriptNewSubMenu);
  // ACHECKED and AENABLED share one Boolean declaration, but in the host function they are two
  // separate bool parameters in the same order.
  t.Function("Function NEWITEM( const ACAPTION : String; ASHORTCUT : TSHORTCUT; ACHECKED, AENABLED : BOOLEAN; "
             "AONCLICK : TNOTIFYEVENT; HCTX : WORD; const ANAME : String) : TMENUITEM",
             &ScriptNewItem);
  t.Function("Function NEWLINE : TMENUITEM", &ScriptNewLine);
  // The run binds these two as well; declared, so that scripts can call them.
  t.Function("Function SHORTCUT( KEY : WORD; SHIFT : TSHIFTSTATE) : TSHORTCUT", &ScriptShortCut);
  t.Function("Procedure SHORTCUTTOKEY( SHORTCUT : TSHORTCUT; var KEY : WORD; var SHIFT : TSHIFTSTATE)",
             &ScriptShortCutToKey);

  // EMENUERROR and TMENUACTIONLINK are registered by name and parent only, with no members.
  t.Class("EMENUERROR", "EXCEPTION");
  t.Class("TMENUACTIONLINK", "TACTIONLINK");
  // This is the full declaration of TMenuItem with its host type. The builder is kept in a
  // variable while its methods and properties are chained on.
  ClassImport& item = t.Class<TMenuItem>("TMENUITEM", "TCOMPONENT");
  item.Method("constructor CREATE(AOwner: TComponent);", ConstructorCode<TComponent*>())
      .Method("procedure INITIATEACTION;", MethodCode<&TMenuItem::InitiateAction>())
      .Method("procedure INSERT(Index: Integer; Item: TMenuItem);", MethodCode<&TMenuItem::Insert>())
      .Method("procedure DELETE(Index: Integer);", MethodCode<&TMenuItem::Delete>())
      .Method("procedure CLEAR;", MethodCode<&TMenuItem::Clear>())
      .Method("procedure CLICK;", MethodCode<&TMenuItem::Click>())
      .Method("function FIND(ACaption: String): TMenuItem;", MethodCode<&TMenuItem::Find>())
      .Method("function INDEXOF(Item: TMenuItem): Integer;", MethodCode<&TMenuItem::IndexOf>())
      .Method("function ISLINE: Boolean;", MethodCode<&TMenuItem::IsLine>())
      .Method("function GETIMAGELIST: TCustomImageList;")
      .Method("function GETPARENTCOMPONENT: TComponent;", MethodCode<&TMenuItem::GetParentComponent>())
      .Method("function GETPARENTMENU: TMenu;", MethodCode<&TMenuItem::GetParentMenu>())
      .Method("function HASPARENT: Boolean;", MethodCode<&TMenuItem::HasParent>())
      .Method("function NEWTOPLINE: Integer;", MethodCode<&TMenuItem::NewTopLine>())
      .Method("function NEWBOTTOMLINE: Integer;", MethodCode<&TMenuItem::NewBottomLine>())
      .Method("function INSERTNEWLINEBEFORE(AItem: TMenuItem): Integer;", MethodCode<&TMenuItem::InsertNewLineBefore>())
      .Method("function INSERTNEWLINEAFTER(AItem: TMenuItem): Integer;", MethodCode<&TMenuItem::InsertNewLineAfter>())
      .Method("procedure ADD(Item: TMenuItem);", MethodCode<&TMenuItem::Add>())
      .Method("procedure REMOVE(Item: TMenuItem);", MethodCode<&TMenuItem::Remove>())
      .Method("function RETHINKHOTKEYS: Boolean;", MethodCode<&TMenuItem::RethinkHotkeys>())
      .Method("function RETHINKLINES: Boolean;", MethodCode<&TMenuItem::RethinkLines>())
      .Published("COMMAND: Word readonly; HANDLE: HMENU readonly; COUNT: Integer readonly")
      .Property("ITEMS", "TMenuItem Integer", ReadOnly, MethodCode<&TMenuItem::Items>())
      .Published("MENUINDEX: Integer; PARENT: TMenuItem readonly; AUTOHOTKEYS, AUTOLINEREDUCTION: TMenuItemAutoFlag; "
                 "BITMAP: TBitmap; CAPTION: String; CHECKED: Boolean; SUBMENUIMAGES: TCustomImageList; "
                 "DEFAULT, ENABLED: Boolean; GROUPINDEX: Byte; HELPCONTEXT: THelpContext; HINT: String; "
                 "IMAGEINDEX: Integer; RADIOITEM: Boolean; SHORTCUT: TShortCut; VISIBLE: Boolean; "
                 "ONCLICK: TNotifyEvent");
  // TMenu is the parent named by both TMAINMENU and TPOPUPMENU below, so it comes before them. Its
  // ITEMS is a single read-only TMenuItem, not an indexed property.
  t.Class<TMenu>("TMENU", "TCOMPONENT")
      .Method("constructor CREATE(AOwner: TComponent);", ConstructorCode<TComponent*>())
      .Method("function DISPATCHCOMMAND(ACommand: Word): Boolean;", MethodCode<&TMenu::DispatchCommand>())
      .Method("function DISPATCHPOPUP(AHandle: HMENU): Boolean;", MethodCode<&TMenu::DispatchPopup>())
      .Method("function FINDITEM(Value: Integer; Kind: TFindItemKind): TMenuItem;", MethodCode<&TMenu::FindItem>())
      .Method("function GETHELPCONTEXT(Value: Integer; ByCommand: Boolean): THelpContext;",
              MethodCode<&TMenu::GetHelpContext>())
      .Method("function ISRIGHTTOLEFT: Boolean;", MethodCode<&TMenu::IsRightToLeft>())
      .Method("procedure PARENTBIDIMODECHANGED;", MethodCode<&TMenu::ParentBiDiModeChanged>())
      .Method("procedure PROCESSMENUCHAR(var Message: TWMMenuChar);")
      .Published("IMAGES: TCustomImageList; AUTOHOTKEYS, AUTOLINEREDUCTION: TMenuAutoFlag; BIDIMODE: TBiDiMode; "
                 "HANDLE: HMENU readonly; OWNERDRAW, PARENTBIDIMODE: Boolean; WINDOWHANDLE: HWND; "
                 "ITEMS: TMenuItem readonly");
  // MERGE and UNMERGE take another TMainMenu. AUTOMERGE is its only published property of its own.
  t.Class<TMainMenu>("TMAINMENU", "TMENU")
      .Method("procedure MERGE(Menu: TMainMenu);", MethodCode<&TMainMenu::Merge>())
      .Method("procedure UNMERGE(Menu: TMainMenu);", MethodCode<&TMainMenu::Unmerge>())
      .Method("procedure POPULATEOLE2MENU(SharedMenu: HMenu; Groups: array of Integer; var Widths: array of Longint);",
              MethodCode<&TMainMenu::PopulateOle2Menu>())
      .Method("procedure GETOLE2ACCELERATORTABLE(var AccelTable: HAccel; var AccelCount: Integer; "
              "Groups: array of Integer);",
              MethodCode<&TMainMenu::GetOle2AcceleratorTable>())
      .Method("procedure SETOLE2MENUHANDLE(Handle: HMENU);", MethodCode<&TMainMenu::SetOle2MenuHandle>())
      .Published("AUTOMERGE: Boolean");
  // TPopupMenu registers its own constructor. POPUP takes screen coordinates as two Integers.
  t.Class<TPopupMenu>("TPOPUPMENU", "TMENU")
      .Method("constructor CREATE(AOwner: TComponent);", ConstructorCode<TComponent*>())
      .Method("procedure POPUP(X, Y: Integer);", MethodCode<&TPopupMenu::Popup>())
      .Published("POPUPMENU, POPUPMENU: TPopupMenu; POPUPCOMPONENT: TComponent; ALIGNMENT: TPopupAlignment; "
                 "AUTOPOPUP: Boolean; HELPCONTEXT: THelpContext; MENUANIMATION: TMenuAnimation; "
                 "TRACKBUTTON: TTrackButton; ONPOPUP: TNotifyEvent");
  t.Class("TPOPUPLIST", "TLIST")
      .Method("procedure ADD(Popup: TPopupMenu);")
      .Method("procedure REMOVE(Popup: TPopupMenu);")
      .Property("WINDOW", "HWND", ReadOnly);
  t.Class("TMENUITEMSTACK", "TSTACK").Method("procedure CLEARITEM(AItem: TMenuItem);");
  return t;
}

// ---------------------------------------------------------------------------------------
// Standard controls

ImportTable StdCtrlsTable() {
  // This table relies on the earlier ones. Its classes derive from TWINCONTROL, TGRAPHICCONTROL
  // and TCUSTOMCONTROL, and the dictionary types POPUPMENU as TPopupMenu from MenusTable.
  ImportTable t;
  t.Type("TEditCharCase", "(ecNormal, ecUpperCase, ecLowerCase)");
  t.Type("TScrollStyle", "(ssNone, ssHorizontal, ssVertical, ssBoth)");
  t.Type("TComboBoxStyle", "(csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable)");
  // TDrawItemEvent passes the owner-draw state as a Byte, not as the TOwnerDrawState set declared
  // further down.
  t.Type("TDrawItemEvent", "procedure(Control: TWinControl; Index: Integer; Rect: TRect; State: Byte)");
  t.Type("TMeasureItemEvent", "procedure(Control: TWinControl; Index: Integer; var Height: Integer)");
  t.Type("TCheckBoxState", "(cbUnchecked, cbChecked, cbGrayed)");
  t.Type("TListBoxStyle", "(lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable)");
  t.Type("TScrollCode",
         "(scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll)");
  t.Type("TScrollEvent", "procedure(Sender: TObject; ScrollCode: TScrollCode;var ScrollPos: Integer)");
  // TEOwnerDrawState is the element type of TOwnerDrawState, declared a few lines below.
  t.Type("TEOwnerDrawState",
         "(odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight, odInactive, odNoAccel, "
         "odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit)");
  t.Type("TTextLayout", "( tlTop, tlCenter, tlBottom )");
  t.Type("TOwnerDrawState", "set of TEOwnerDrawState");

  // TCustomGroupBox has no members here. TGroupBox below names it as parent, and so does
  // ExtCtrlsTable's TCUSTOMRADIOGROUP.
  t.Class<TCustomGroupBox>("TCUSTOMGROUPBOX", "TCUSTOMCONTROL");
  // Every name in this list has a dictionary entry, so none carries its own type. For example
  // CTL3D becomes Boolean and DRAGCURSOR becomes TCursor.
  Props(t.Class<TGroupBox>("TGROUPBOX", "TCUSTOMGROUPBOX"),
        "CAPTION, COLOR, FONT, PARENTCOLOR, PARENTFONT, ONCLICK, ONDBLCLICK, ONENTER, ONEXIT, CTL3D, DRAGCURSOR, "
        "DRAGMODE, PARENTCTL3D, PARENTSHOWHINT, POPUPMENU, ONDRAGDROP, ONDRAGOVER, ONENDDRAG, ONMOUSEDOWN, "
        "ONMOUSEMOVE, ONMOUSEUP, ONSTARTDRAG");
  // CANVAS takes TCanvas from the dictionary and is made read-only by the suffix.
  Props(t.Class<TCustomLabel>("TCUSTOMLABEL", "TGRAPHICCONTROL"), "CANVAS readonly");
  // LAYOUT carries its own type because the dictionary has no LAYOUT entry. TSpeedButton and
  // TBitBtn in ButtonsTable give LAYOUT a different type, TButtonLayout.
  Props(t.Class<TLabel>("TLABEL", "TCUSTOMLABEL"),
        "ALIGNMENT, AUTOSIZE, CAPTION, COLOR, DRAGCURSOR, DRAGMODE, FOCUSCONTROL, FONT, LAYOUT: TTextLayout, "
        "PARENTCOLOR, PARENTFONT, PARENTSHOWHINT, SHOWACCELCHAR, TRANSPARENT, WORDWRAP, ONCLICK, ONDBLCLICK, "
        "ONDRAGDROP, ONDRAGOVER, ONENDDRAG, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP, ONSTARTDRAG");
  // For TCustomEdit the methods are chained first, then Props adds the properties to the same
  // builder.
  ClassImport& edit = t.Class<TCustomEdit>("TCUSTOMEDIT", "TWINCONTROL");
  edit.Method("procedure CLEAR;", MethodCode<&TCustomEdit::Clear>())
      .Method("procedure CLEARSELECTION;", MethodCode<&TCustomEdit::ClearSelection>())
      .Method("procedure SELECTALL;", MethodCode<&TCustomEdit::SelectAll>())
      .Method("procedure COPYTOCLIPBOARD;", MethodCode<&TCustomEdit::CopyToClipboard>())
      .Method("procedure CUTTOCLIPBOARD;", MethodCode<&TCustomEdit::CutToClipboard>())
      .Method("procedure PASTEFROMCLIPBOARD;", MethodCode<&TCustomEdit::PasteFromClipboard>())
      .Method("function GETSELTEXTBUF(var Buffer: String; BufSize: Integer): Integer;",
              MethodCode<&TCustomEdit::GetSelTextBuf>())
      .Method("procedure SETSELTEXTBUF(Buffer: String);", MethodCode<&TCustomEdit::SetSelTextBuf>());
  // MODIFIED, SELLENGTH, SELSTART and SELTEXT carry their own types because the dictionary does
  // not list them. TEXT takes String from the dictionary.
  Props(edit, "MODIFIED: Boolean, SELLENGTH: Integer, SELSTART: Integer, SELTEXT: String, TEXT");
  Props(t.Class<TEdit>("TEDIT", "TCUSTOMEDIT"),
        "AUTOSELECT, AUTOSIZE, BORDERSTYLE, CHARCASE, COLOR, FONT, HIDESELECTION, MAXLENGTH, PARENTCOLOR, "
        "PARENTFONT, PASSWORDCHAR, READONLY, TEXT, ONCHANGE, ONCLICK, ONDBLCLICK, ONENTER, ONEXIT, ONKEYDOWN, "
        "ONKEYPRESS, ONKEYUP, CTL3D, DRAGCURSOR, DRAGMODE, OEMCONVERT, PARENTCTL3D, PARENTSHOWHINT, POPUPMENU, "
        "ONDRAGDROP, ONDRAGOVER, ONENDDRAG, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP, ONSTARTDRAG");
  // LINES takes TStrings from the dictionary.
  Props(t.Class<TCustomMemo>("TCUSTOMMEMO", "TCUSTOMEDIT"), "LINES");
  Props(t.Class<TMemo>("TMEMO", "TCUSTOMMEMO"),
        "ALIGNMENT, BORDERSTYLE, COLOR, FONT, HIDESELECTION, MAXLENGTH, PARENTCOLOR, PARENTFONT, READONLY, "
        "SCROLLBARS, WANTRETURNS, WANTTABS, WORDWRAP, ONCHANGE, ONCLICK, ONDBLCLICK, ONENTER, ONEXIT, ONKEYDOWN, "
        "ONKEYPRESS, ONKEYUP, CTL3D, DRAGCURSOR, DRAGMODE, OEMCONVERT, PARENTCTL3D, PARENTSHOWHINT, POPUPMENU, "
        "ONDRAGDROP, ONDRAGOVER, ONENDDRAG, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP, ONSTARTDRAG");
  // TCustomComboBox follows the same pattern: methods on the builder first, then a Props list.
  ClassImport& combo = t.Class<TCustomComboBox>("TCUSTOMCOMBOBOX", "TWINCONTROL");
  combo.Method("procedure CLEAR;", MethodCode<&TCustomComboBox::Clear>())
      .Method("procedure SELECTALL;", MethodCode<&TCustomComboBox::SelectAll>());
  // DROPPEDDOWN and the SEL* names carry their own types. ITEMS, ITEMINDEX and the read-only
  // CANVAS come from the dictionary.
  Props(combo, "DROPPEDDOWN: Boolean, ITEMS, ITEMINDEX, CANVAS readonly, SELLENGTH: Integer, SELSTART: Integer, "
               "SELTEXT: String");
  // STYLE carries its own type because it differs between classes: TComboBoxStyle here,
  // TListBoxStyle on TListBox and TButtonStyle on TBitBtn. A single dictionary entry could not
  // serve all three.
  Props(t.Class<TComboBox>("TCOMBOBOX", "TCUSTOMCOMBOBOX"),
        "STYLE: TComboBoxStyle, COLOR, DROPDOWNCOUNT, FONT, MAXLENGTH, PARENTCOLOR, PARENTFONT, SORTED, TEXT, "
        "ONCHANGE, ONCLICK, ONDBLCLICK, ONDROPDOWN, ONENTER, ONEXIT, ONKEYDOWN, ONKEYPRESS, ONKEYUP, CTL3D, "
        "DRAGMODE, DRAGCURSOR, ITEMHEIGHT, PARENTCTL3D, PARENTSHOWHINT, POPUPMENU, ONDRAGDROP, ONDRAGOVER, "
        "ONDRAWITEM, ONENDDRAG, ONMEASUREITEM, ONSTARTDRAG");
  // TButtonControl is the parent of TButton, TCustomCheckBox and TRadioButton. ButtonsTable's
  // TBITBTN derives from TBUTTON.
  t.Class<TButtonControl>("TBUTTONCONTROL", "TWINCONTROL");
  // MODALRESULT takes TModalResult from the dictionary, the Integer alias that ControlsTable
  // declares, so the mr* constants can be assigned to it.
  Props(t.Class<TButton>("TBUTTON", "TBUTTONCONTROL"),
        "CANCEL, CAPTION, DEFAULT, FONT, MODALRESULT, PARENTFONT, ONCLICK, ONENTER, ONEXIT, DRAGCURSOR, DRAGMODE, "
        "PARENTSHOWHINT, POPUPMENU, ONDRAGDROP, ONDRAGOVER, ONENDDRAG, ONKEYDOWN, ONKEYPRESS, ONKEYUP, ONMOUSEDOWN, "
        "ONMOUSEMOVE, ONMOUSEUP, ONSTARTDRAG");
  t.Class<TCustomCheckBox>("TCUSTOMCHECKBOX", "TBUTTONCONTROL");
  // STATE takes TCheckBoxState from the dictionary, the enumeration declared near the top of this
  // table.
  Props(t.Class<TCheckBox>("TCHECKBOX", "TCUSTOMCHECKBOX"),
        "ALIGNMENT, ALLOWGRAYED, CAPTION, CHECKED, COLOR, FONT, PARENTCOLOR, PARENTFONT, STATE, ONCLICK, ONENTER, "
        "ONEXIT, CTL3D, DRAGCURSOR, DRAGMODE, PARENTCTL3D, PARENTSHOWHINT, POPUPMENU, ONDRAGDROP, ONDRAGOVER, "
        "ONENDDRAG, ONKEYDOWN, ONKEYPRESS, ONKEYUP, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP, ONSTARTDRAG");
  Props(t.Class<TRadioButton>("TRADIOBUTTON", "TBUTTONCONTROL"),
        "ALIGNMENT, CAPTION, CHECKED, COLOR, FONT, PARENTCOLOR, PARENTFONT, ONCLICK, ONDBLCLICK, ONENTER, ONEXIT, "
        "CTL3D, DRAGCURSOR, DRAGMODE, PARENTCTL3D, PARENTSHOWHINT, POPUPMENU, ONDRAGDROP, ONDRAGOVER, ONENDDRAG, "
        "ONKEYDOWN, ONKEYPRESS, ONKEYUP, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP, ONSTARTDRAG");
  // TCustomListBox's properties are added in three steps, so an indexed property with host code
  // can sit among the Props entries.
  ClassImport& list = t.Class<TCustomListBox>("TCUSTOMLISTBOX", "TWINCONTROL");
  list.Method("procedure CLEAR;", MethodCode<&TCustomListBox::Clear>())
      .Method("function ITEMATPOS(Pos: TPoint; Existing: Boolean): Integer;", MethodCode<&TCustomListBox::ItemAtPos>())
      .Method("function ITEMRECT(Index: Integer): TRect;", MethodCode<&TCustomListBox::ItemRect>());
  Props(list, "ITEMS, ITEMINDEX, SELCOUNT: Integer readonly");
  // SELECTED is a Boolean indexed by Integer, with both a getter and a setter. Because it falls
  // between two Props calls, the class lists ITEMS, ITEMINDEX, SELCOUNT, SELECTED, CANVAS and
  // TOPINDEX in that order.
  list.Property("SELECTED", "Boolean Integer", ReadWrite, MethodCode<&TCustomListBox::Selected>(),
                MethodCode<&TCustomListBox::SetSelected>());
  Props(list, "CANVAS readonly, TOPINDEX: Integer");
  Props(t.Class<TListBox>("TLISTBOX", "TCUSTOMLISTBOX"),
        "BORDERSTYLE, COLOR, FONT, MULTISELECT, PARENTCOLOR, PARENTFONT, SORTED, STYLE: TListBoxStyle, ONCLICK, "
        "ONDBLCLICK, ONENTER, ONEXIT, ONKEYDOWN, ONKEYPRESS, ONKEYUP, COLUMNS, CTL3D, DRAGCURSOR, DRAGMODE, "
        "EXTENDEDSELECT, INTEGRALHEIGHT, ITEMHEIGHT, PARENTCTL3D, PARENTSHOWHINT, POPUPMENU, TABWIDTH, ONDRAGDROP, "
        "ONDRAGOVER, ONDRAWITEM, ONENDDRAG, ONMEASUREITEM, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP, ONSTARTDRAG");
  // SETPARAMS sets position, minimum and maximum in one call, and is registered before the
  // properties.
  ClassImport& bar = t.Class<TScrollBar>("TSCROLLBAR", "TWINCONTROL");
  bar.Method("procedure SETPARAMS(APosition, AMin, AMax: Integer);", MethodCode<&TScrollBar::SetParams>());
  // KIND names TScrollBarKind, and LARGECHANGE and SMALLCHANGE take TScrollBarInc. FormsTable
  // declares both, and it runs after this table.
  Props(bar, "KIND: TScrollBarKind, MAX, MIN, POSITION, ONCHANGE, ONENTER, ONEXIT, CTL3D, DRAGCURSOR, DRAGMODE, "
             "LARGECHANGE, PARENTCTL3D, PARENTSHOWHINT, POPUPMENU, SMALLCHANGE, ONDRAGDROP, ONDRAGOVER, ONENDDRAG, "
             "ONKEYDOWN, ONKEYPRESS, ONKEYUP, ONSCROLL, ONSTARTDRAG");
  return t;
}

// ---------------------------------------------------------------------------------------
// Extra controls

ImportTable ExtCtrlsTable() {
  // Extra controls come after the standard ones because TCUSTOMRADIOGROUP derives from
  // TCUSTOMGROUPBOX, which StdCtrlsTable declares.
  ImportTable t;
  t.Type("TShapeType", "(stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle)");
  t.Type("TBevelStyle", "(bsLowered, bsRaised)");
  t.Type("TBevelShape", "(bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine,bsSpacer)");
  // The dictionary types BEVELINNER and BEVELOUTER as TPanelBevel, and BEVELWIDTH and BORDERWIDTH
  // as TBevelWidth and TBorderWidth. All four are declared here, before TPanel uses them.
  t.Type("TPanelBevel", "(bvNone, bvLowered, bvRaised,bvSpace)");
  t.Type("TBevelWidth", "Longint");
  t.Type("TBorderWidth", "Longint");
  // TSectionEvent is the type of THeader's ONSIZING and ONSIZED in the dictionary.
  t.Type("TSectionEvent", "procedure(Sender: TObject; ASection, AWidth: Integer)");

  // SHAPE carries its own type, TShapeType here and TBevelShape on TBevel. BRUSH and PEN come from
  // the dictionary as GraphicsTable's TBrush and TPen.
  ClassImport& shape = t.Class<TShape>("TSHAPE", "TGRAPHICCONTROL");
  shape.Method("procedure STYLECHANGED(Sender: TObject);", MethodCode<&TShape::StyleChanged>());
  Props(shape, "BRUSH, PEN, SHAPE: TShapeType, DRAGCURSOR, DRAGMODE, PARENTSHOWHINT, ONDRAGDROP, ONDRAGOVER, "
               "ONENDDRAG, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP, ONSTARTDRAG");
  // PICTURE takes TPicture from GraphicsTable, and CANVAS is read-only.
  Props(t.Class<TImage>("TIMAGE", "TGRAPHICCONTROL"),
        "CANVAS readonly, AUTOSIZE, CENTER, PICTURE, STRETCH, ONCLICK, ONDBLCLICK, DRAGCURSOR, DRAGMODE, "
        "PARENTSHOWHINT, POPUPMENU, ONDRAGDROP, ONDRAGOVER, ONENDDRAG, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP, "
        "ONSTARTDRAG");
  Props(t.Class<TPaintBox>("TPAINTBOX", "TGRAPHICCONTROL"),
        "CANVAS readonly, COLOR, FONT, PARENTCOLOR, PARENTFONT, ONCLICK, ONDBLCLICK, ONPAINT, DRAGCURSOR, DRAGMODE, "
        "PARENTSHOWHINT, POPUPMENU, ONDRAGDROP, ONDRAGOVER, ONENDDRAG, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP, "
        "ONSTARTDRAG");
  // Both SHAPE and STYLE carry their own types here, because the dictionary has no STYLE entry and
  // its SHAPE names no type either.
  Props(t.Class<TBevel>("TBEVEL", "TGRAPHICCONTROL"), "SHAPE: TBevelShape, STYLE: TBevelStyle, PARENTSHOWHINT");
  // TTimer derives from TCOMPONENT, not from a control class. INTERVAL is typed Cardinal and
  // ONTIMER is a TNotifyEvent.
  Props(t.Class<TTimer>("TTIMER", "TCOMPONENT"), "ENABLED, INTERVAL, ONTIMER");
  t.Class<TCustomPanel>("TCUSTOMPANEL", "TCUSTOMCONTROL");
  Props(t.Class<TPanel>("TPANEL", "TCUSTOMPANEL"),
        "ALIGNMENT, BEVELINNER, BEVELOUTER, BEVELWIDTH, BORDERWIDTH, BORDERSTYLE, CAPTION, COLOR, FONT, PARENTCOLOR, "
        "PARENTFONT, ONCLICK, ONDBLCLICK, ONENTER, ONEXIT, DRAGCURSOR, DRAGMODE, CTL3D, LOCKED, PARENTCTL3D, "
        "PARENTSHOWHINT, POPUPMENU, ONDRAGDROP, ONDRAGOVER, ONENDDRAG, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP, "
        "ONRESIZE, ONSTARTDRAG");
  // TPage publishes only CAPTION.
  Props(t.Class<TPage>("TPAGE", "TCUSTOMCONTROL"), "CAPTION");
  Props(t.Class<TNotebook>("TNOTEBOOK", "TCUSTOMCONTROL"),
        "ACTIVEPAGE, COLOR, FONT, PAGEINDEX, PAGES, PARENTCOLOR, PARENTFONT, ONCLICK, ONDBLCLICK, ONENTER, ONEXIT, "
        "ONPAGECHANGED, CTL3D, DRAGCURSOR, DRAGMODE, PARENTCTL3D, PARENTSHOWHINT, POPUPMENU, ONDRAGDROP, "
        "ONDRAGOVER, ONENDDRAG, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP, ONSTARTDRAG");
  // SECTIONWIDTH is an Integer indexed by Integer, with a getter and a setter. It is registered
  // before the Props list, so it is the first property of THeader.
  ClassImport& header = t.Class<THeader>("THEADER", "TCUSTOMCONTROL");
  header.Property("SECTIONWIDTH", "Integer Integer", ReadWrite, MethodCode<&THeader::SectionWidth>(),
                  MethodCode<&THeader::SetSectionWidth>());
  Props(header, "ALLOWRESIZE, BORDERSTYLE, FONT, PARENTFONT, SECTIONS, ONSIZING, ONSIZED, PARENTSHOWHINT, POPUPMENU");
  // TCustomRadioGroup has no members of its own, only its parent TCUSTOMGROUPBOX.
  t.Class<TCustomRadioGroup>("TCUSTOMRADIOGROUP", "TCUSTOMGROUPBOX");
  Props(t.Class<TRadioGroup>("TRADIOGROUP", "TCUSTOMRADIOGROUP"),
        "CAPTION, COLOR, COLUMNS, FONT, ITEMINDEX, ITEMS, PARENTCOLOR, PARENTFONT, ONCLICK, ONENTER, ONEXIT, CTL3D, "
        "DRAGCURSOR, DRAGMODE, PARENTCTL3D, PARENTSHOWHINT, POPUPMENU, ONDRAGDROP, ONDRAGOVER, ONENDDRAG, "
        "ONSTARTDRAG");
  return t;
}

// ---------------------------------------------------------------------------------------
// Buttons

ImportTable ButtonsTable() {
  // Buttons come after the standard controls because TBITBTN names TBUTTON as its parent.
  ImportTable t;
  t.Type("TButtonLayout", "(blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom)");
  t.Type("TButtonState", "(bsUp, bsDisabled, bsDown, bsExclusive)");
  t.Type("TButtonStyle", "(bsAutoDetect, bsWin31, bsNew)");
  t.Type("TBitBtnKind", "(bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll)");
  // TSpeedButton derives from TGRAPHICCONTROL. GLYPH takes TBitmap from the dictionary, and LAYOUT
  // carries TButtonLayout.
  Props(t.Class<TSpeedButton>("TSPEEDBUTTON", "TGRAPHICCONTROL"),
        "ALLOWALLUP, GROUPINDEX, DOWN, CAPTION, FONT, GLYPH, LAYOUT: TButtonLayout, MARGIN, NUMGLYPHS, PARENTFONT, "
        "PARENTSHOWHINT, SPACING, ONCLICK, ONDBLCLICK, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP");
  // KIND, LAYOUT and STYLE carry the types declared at the top of this table. GLYPH, MARGIN,
  // NUMGLYPHS and SPACING come from the dictionary.
  Props(t.Class<TBitBtn>("TBITBTN", "TBUTTON"),
        "GLYPH, KIND: TBitBtnKind, LAYOUT: TButtonLayout, MARGIN, NUMGLYPHS, STYLE: TButtonStyle, SPACING");
  return t;
}

// ---------------------------------------------------------------------------------------
// Forms

ImportTable FormsTable() {
  // Forms is the last table in dependency order. Types that earlier tables and the dictionary name
  // are declared here: THELPCONTEXT, TScrollBarKind, TScrollBarInc, TBorderStyle, TIdleEvent,
  // TCloseEvent and TCloseQueryEvent.
  ImportTable t;
  t.Type("TIdleEvent", "procedure (Sender: TObject; var Done: Boolean)");
  t.Type("TScrollBarKind", "(sbHorizontal, sbVertical)");
  // TScrollBarInc is a SmallInt. The dictionary's LARGECHANGE and SMALLCHANGE use it, and so does
  // TControlScrollBar's INCREMENT.
  t.Type("TScrollBarInc", "SmallInt");
  t.Type("TFormBorderStyle", "(bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)");
  // TBorderStyle is an alias. The dictionary's BORDERSTYLE, used by TEdit, TMemo, TListBox,
  // TPanel, THeader and TScrollBox, names this alias, while TFORM's BORDERSTYLE names
  // TFormBorderStyle directly.
  t.Type("TBorderStyle", "TFormBorderStyle");
  t.Type("TWindowState", "(wsNormal, wsMinimized, wsMaximized)");
  t.Type("TFormStyle", "(fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop)");
  t.Type("TPosition",
         "(poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, "
         "poMainFormCenter, poOwnerFormCenter)");
  t.Type("TPrintScale", "(poNone, poProportional, poPrintToFit)");
  t.Type("TCloseAction", "(caNone, caHide, caFree, caMinimize)");
  t.Type("TCloseEvent", "procedure(Sender: TObject; var Action: TCloseAction)");
  t.Type("TCloseQueryEvent", "procedure(Sender: TObject; var CanClose: Boolean)");
  t.Type("TBorderIcon", "(biSystemMenu, biMinimize, biMaximize, biHelp)");
  t.Type("TBorderIcons", "set of TBorderIcon");
  // THELPCONTEXT is a Longint. The HELPCONTEXT properties of TWinControl, TMenuItem and
  // TPopupMenu, and the dictionary's HELPCONTEXT entry, name this type.
  t.Type("THELPCONTEXT", "Longint");

  // TControlScrollBar comes before TScrollingWinControl, whose HORZSCROLLBAR and VERTSCROLLBAR are
  // of this type.
  t.Class<TControlScrollBar>("TCONTROLSCROLLBAR", "TPERSISTENT")
      .Published("KIND: TScrollBarKind readonly; SCROLLPOS: Integer readonly; MARGIN: Word; "
                 "INCREMENT: TScrollBarInc; RANGE, POSITION: Integer; TRACKING, VISIBLE: Boolean");
  t.Class<TScrollingWinControl>("TSCROLLINGWINCONTROL", "TWINCONTROL")
      .Method("procedure SCROLLINVIEW(AControl: TControl);", MethodCode<&TScrollingWinControl::ScrollInView>())
      .Published("HORZSCROLLBAR, VERTSCROLLBAR: TControlScrollBar");
  // TScrollBox takes every property from the dictionary. Its BORDERSTYLE resolves to the
  // TBorderStyle alias above.
  Props(t.Class<TScrollBox>("TSCROLLBOX", "TSCROLLINGWINCONTROL"),
        "BORDERSTYLE, COLOR, FONT, AUTOSCROLL, PARENTCOLOR, PARENTFONT, ONCLICK, ONDBLCLICK, ONENTER, ONEXIT, "
        "ONRESIZE, DRAGCURSOR, DRAGMODE, PARENTSHOWHINT, POPUPMENU, CTL3D, PARENTCTL3D, ONDRAGDROP, ONDRAGOVER, "
        "ONENDDRAG, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP");
  // The TFORM builder is kept in a variable so that its methods, three Props lists and two indexed
  // properties can be added in a fixed order.
  ClassImport& form = t.Class<TForm>("TFORM", "TSCROLLINGWINCONTROL");
  // CLOSE, SHOWMODAL and RELEASE go through the wrapper functions by HelperCode. HIDE and SHOW are
  // bound to TControl's members. CREATENEW takes its owner as TComponent*.
  form.Method("constructor CREATENEW(AOwner: TComponent);", ConstructorCode<TComponent*>())
      .Method("procedure CLOSE;", HelperCode(&CloseOf))
      .Method("procedure HIDE;", MethodCode<&TControl::Hide>())
      .Method("procedure SHOW;", MethodCode<&TControl::Show>())
      .Method("function SHOWMODAL: Integer;", HelperCode(&ShowModalOf))
      .Method("procedure RELEASE;", HelperCode(&ReleaseOf))
      .Method("procedure ARRANGEICONS;", MethodCode<&TForm::ArrangeIcons>())
      .Method("procedure PRINT;", MethodCode<&TForm::Print>())
      .Method("procedure SENDCANCELMODE(Sender: TControl);", MethodCode<&TForm::SendCancelMode>())
      .Method("procedure CASCADE;", MethodCode<&TForm::Cascade>())
      .Method("function CLOSEQUERY: Boolean;", MethodCode<&TForm::CloseQuery>())
      .Method("procedure DEFOCUSCONTROL(Control: TWinControl; Removing: Boolean);", MethodCode<&TForm::DefocusControl>())
      .Method("procedure FOCUSCONTROL(Control: TWinControl);", MethodCode<&TForm::FocusControl>())
      .Method("procedure NEXT;", MethodCode<&TForm::Next>())
      .Method("procedure PREVIOUS;", MethodCode<&TForm::Previous>())
      .Method("function SETFOCUSEDCONTROL(Control: TWinControl): Boolean;", MethodCode<&TForm::SetFocusedControl>())
      .Method("procedure TILE;", MethodCode<&TForm::Tile>());
  // Several names carry their own types because the dictionary lacks them, such as ACTIVE,
  // FORMSTYLE and KEYPREVIEW. ACTIVEMDICHILD names TForm, the class being declared. MODALRESULT
  // and CANVAS come from the dictionary.
  Props(form, "ACTIVE: Boolean readonly, ACTIVECONTROL: TWinControl, BORDERICONS: TBorderIcons, "
              "BORDERSTYLE: TFormBorderStyle, CAPTION, AUTOSCROLL, COLOR, FONT, FORMSTYLE: TFormStyle, "
              "KEYPREVIEW: Boolean, POSITION: TPosition, ONACTIVATE, ONCLICK, ONDBLCLICK, ONCLOSE, ONCLOSEQUERY, "
              "ONCREATE, ONDESTROY, ONDEACTIVATE, ONHIDE, ONKEYDOWN, ONKEYPRESS, ONKEYUP, ONRESIZE, ONSHOW, "
              "ACTIVEOLECONTROL: TWinControl, OLEFORMOBJECT: IOleForm, CLIENTHANDLE: HWND readonly, "
              "TILEMODE: TTileMode, ACTIVEMDICHILD: TForm readonly, CANVAS readonly, DROPTARGET: Boolean, "
              "MODALRESULT");
  // The MDI properties sit between the two Props lists, so the form's properties keep this order.
  // MDICHILDREN is a TForm indexed by Integer and has only a getter.
  form.Property("MDICHILDCOUNT", "Integer", ReadOnly)
      .Property("MDICHILDREN", "TForm Integer", ReadOnly, MethodCode<&TForm::MDIChildren>());
  // MENU is a TMainMenu, and OBJECTMENUITEM and WINDOWMENU are TMenuItem, all from MenusTable,
  // which has run by the time this table runs.
  Props(form, "ICON: TIcon, MENU: TMainMenu, OBJECTMENUITEM: TMenuItem, PIXELSPERINCH: Integer, "
              "PRINTSCALE: TPrintScale, SCALED: Boolean, WINDOWSTATE: TWindowState, WINDOWMENU: TMenuItem, CTL3D, "
              "POPUPMENU, ONDRAGDROP, ONDRAGOVER, ONMOUSEDOWN, ONMOUSEMOVE, ONMOUSEUP, ONPAINT");
  // TAPPLICATION derives from TCOMPONENT. Like TFORM, it gets its methods first and then a single
  // Props list.
  ClassImport& app = t.Class<TApplication>("TAPPLICATION", "TCOMPONENT");
  // HELPCONTEXT here is a method that takes a THelpContext and returns Boolean. It is not the
  // HELPCONTEXT property that other classes declare through the dictionary.
  app.Method("procedure BRINGTOFRONT;", MethodCode<&TApplication::BringToFront>())
      .Method("function MESSAGEBOX(const Text, Caption: String; Flags: Longint): Integer;",
              MethodCode<&TApplication::MessageBox>())
      .Method("procedure MINIMIZE;", MethodCode<&TApplication::Minimize>())
      .Method("procedure PROCESSMESSAGES;", MethodCode<&TApplication::ProcessMessages>())
      .Method("procedure RESTORE;", MethodCode<&TApplication::Restore>())
      .Method("procedure TERMINATE;", MethodCode<&TApplication::Terminate>())
      .Method("procedure CONTROLDESTROYED(Control: TControl);", MethodCode<&TApplication::ControlDestroyed>())
      .Method("procedure CANCELHINT;", MethodCode<&TApplication::CancelHint>())
      .Method("procedure HANDLEEXCEPTION(Sender: TObject);", MethodCode<&TApplication::HandleException>())
      .Method("procedure HANDLEMESSAGE;", MethodCode<&TApplication::HandleMessage>())
      .Method("procedure HIDEHINT;", MethodCode<&TApplication::HideHint>())
      .Method("procedure INITIALIZE;", MethodCode<&TApplication::Initialize>())
      .Method("procedure NORMALIZETOPMOSTS;", MethodCode<&TApplication::NormalizeTopMosts>())
      .Method("procedure RESTORETOPMOSTS;", MethodCode<&TApplication::RestoreTopMosts>())
      .Method("procedure RUN;", MethodCode<&TApplication::Run>())
      .Method("function HELPCOMMAND(Command: Integer; Data: Longint): Boolean;", MethodCode<&TApplication::HelpCommand>())
      .Method("function HELPCONTEXT(Context: THelpContext): Boolean;", MethodCode<&TApplication::HelpContext>())
      .Method("function HELPJUMP(const JumpID: String): Boolean;", MethodCode<&TApplication::HelpJump>())
      .Method("procedure CREATEHANDLE;", MethodCode<&TApplication::CreateHandle>());
  // HINT and SHOWHINT take String and Boolean from the dictionary. ONIDLE resolves to TIdleEvent,
  // declared at the top of this table, and ONHELP to THelpEvent. The other names carry their own
  // types.
  Props(app, "ACTIVE: Boolean readonly, EXENAME: String readonly, HANDLE: HWND, UPDATEFORMATSETTINGS: Boolean, HINT, "
             "MAINFORM: TForm readonly, SHOWHINT, SHOWMAINFORM: Boolean, TERMINATED: Boolean readonly, "
             "TITLE: String, ONACTIVATE, ONDEACTIVATE, ONIDLE, ONHINT, ONMINIMIZE, ONRESTORE, DIALOGHANDLE: HWND, "
             "HELPFILE: String, HINTCOLOR: TColor, HINTPAUSE: Integer, HINTSHORTPAUSE: Integer, "
             "HINTHIDEPAUSE: Integer, ICON: TIcon, ONHELP");
  return t;
}

}  // namespace velmora::engine::imports
