/*
 * Builds one script editor page: a Scintilla editor above a lower tab panel of compiler messages,
 * debug output and code listing, plus a context menu whose actions also work as keys. Loading and
 * saving go through TStringList, and modified_ follows the editor's save point so the tab caption,
 * icon and StateChanged stay in step. Find and replace keep their position and last hit in
 * context_.search between calls. Run and check open a fresh session of context_.runner each time,
 * and HTML export reads the editor's styles byte by byte.
 */
#include "ide/source_frame.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>
#include <vector>

#include "ide/dialogs.h"
#include "ide/highlighter.h"
#include "ide/lexer.h"
#include "ide/recent_lists.h"
#include "ide/script_runner.h"
#include "ide/source_rules.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/fileio.h"
#include "toolkit/core/stringlist.h"

namespace velmora::ide {

namespace {

using Sci = QsciScintillaBase;

// Margins of the gutter, left to right.
constexpr int kMarginNumbers = 0;
constexpr int kMarginChanges = 1;
constexpr int kMarginFolding = 2;
// Markers of the change bar.
constexpr int kMarkerChanged = 0;
// Changed lines carry kMarkerChanged until a save turns them into kMarkerSaved; the next edit of
// such a line turns it back.
constexpr int kMarkerSaved = 1;

constexpr const char* kScriptFilter = "Known Script Files|*.Velmora;*.Velpart";
constexpr const char* kHtmlFilter = "HTML Files (*.html, *.htm)|*.htm;*.html";

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// TColor keeps red in the low byte, then green, then blue: 0x0000FF gives pure red.
QColor FromTColor(toolkit::TColor color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// Swaps the first and third bytes, e.g. 0x123456 becomes 0x563412, since Scintilla reports colours
// with red in the low byte.
std::uint32_t BgrToRgb(long bgr) {
  const auto value = static_cast<std::uint32_t>(bgr);
  return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

// completeBaseName drops only the last suffix: "/w/a.b.Velmora" with ".html" gives "/w/a.b.html".
QString ReplaceExtension(const QString& fileName, const QString& extension) {
  const QFileInfo info(fileName);
  return info.dir().filePath(info.completeBaseName() + extension);
}

// The editor's lines as a list, one entry per editor line: a text that ends with a line
// break has an empty last line.
void FillLines(const std::string& text, toolkit::TStringList& lines) {
  lines.SetText(text);
  // SetText makes no line after a final break, so one is added: "a\n" gives {"a", ""} and "" gives
  // {""}, matching the editor's line count.
  if (text.empty() || text.back() == '\n' || text.back() == '\r') lines.Add("");
}

}  // namespace

TframeSource::TframeSource(TFrameContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("frameSource"));
  setProperty("tag", 0);
  // The three builders run before the splitter, which needs editor_ and tools_ to exist.
  BuildEditor();
  BuildLowerPanel();
  BuildContextMenu();
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(editor_);
  splitter->addWidget(tools_);
  splitter->setStretchFactor(0, 4);
  splitter->setStretchFactor(1, 1);
  splitter->setChildrenCollapsible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);

  // Both dialogs are children of the frame and are only shown again on each request, so their
  // texts and options carry over between searches.
  find_ = new TFindDialog(this, false);
  replace_ = new TFindDialog(this, true);
  connect(find_, &TFindDialog::Find, this, &TframeSource::dlgFindFind);
  connect(replace_, &TFindDialog::Find, this, &TframeSource::dlgReplaceFind);
  connect(replace_, &TFindDialog::Replace, this, &TframeSource::dlgReplaceReplace);
}

TframeSource::~TframeSource() = default;

void TframeSource::BuildEditor() {
  editor_ = new QsciScintilla(this);
  editor_->setObjectName(QStringLiteral("synEdit"));
  editor_->setUtf8(true);
  // New lines typed in the editor are LF only.
  editor_->setEolMode(QsciScintilla::EolUnix);
  lexer_ = new TVelmoraLexer(editor_);
  editor_->setLexer(lexer_);
  const QFont font = TVelmoraLexer::EditorFont();
  editor_->setFont(font);
  editor_->SendScintilla(Sci::SCI_SETFONTQUALITY, Sci::SC_EFF_QUALITY_NON_ANTIALIASED);
  editor_->setTabWidth(2);
  editor_->setAutoIndent(true);
  editor_->setCaretLineVisible(false);
  // The horizontal scroll bar follows the longest line instead of a fixed width.
  editor_->SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1L);
  editor_->SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, 1L);

  // The gutter: line numbers, the change bar with the marks, folding.
  editor_->setMarginType(kMarginNumbers, QsciScintilla::NumberMargin);
  editor_->setMarginsFont(font);
  // The width is measured from the text "00000", room for five digits.
  editor_->setMarginWidth(kMarginNumbers, QStringLiteral("00000"));
  editor_->setMarginType(kMarginChanges, QsciScintilla::SymbolMargin);
  editor_->setMarginWidth(kMarginChanges, 5);
  // Only the two change markers are drawn in this margin.
  editor_->setMarginMarkerMask(kMarginChanges, (1 << kMarkerChanged) | (1 << kMarkerSaved));
  editor_->markerDefine(QsciScintilla::FullRectangle, kMarkerChanged);
  editor_->setMarkerBackgroundColor(FromTColor(59900), kMarkerChanged);
  editor_->markerDefine(QsciScintilla::FullRectangle, kMarkerSaved);
  editor_->setMarkerBackgroundColor(FromTColor(toolkit::clGreen), kMarkerSaved);
  editor_->setFolding(QsciScintilla::BoxedTreeFoldStyle, kMarginFolding);
  editor_->setMarginsBackgroundColor(QColor(0xF0, 0xF0, 0xF0));
  editor_->setMarginsForegroundColor(QColor(0x80, 0x80, 0x80));

  editor_->setBraceMatching(QsciScintilla::SloppyBraceMatch);
  editor_->SendScintilla(Sci::SCI_STYLESETBOLD, Sci::STYLE_BRACELIGHT, 1L);
  editor_->setMatchedBraceForegroundColor(Qt::black);
  editor_->setMatchedBraceBackgroundColor(QColor(0xE0, 0xE0, 0xE0));

  connect(editor_, &QsciScintilla::textChanged, this, &TframeSource::synEditChange);
  connect(editor_, &QsciScintilla::modificationChanged, this, &TframeSource::synEditChange);
  // Only insertions and deletions mark lines; other modifications also arrive here and are
  // ignored.
  connect(editor_, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char*, int length, int linesAdded, int, int, int, int, int) {
            if ((type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT)) != 0) {
              MarkChangedLines(position, length, linesAdded);
            }
          });
}

void TframeSource::BuildLowerPanel() {
  tools_ = new QTabWidget(this);
  tools_->setObjectName(QStringLiteral("pcTools"));
  tools_->setTabPosition(QTabWidget::South);

  messages_ = new QTreeWidget(tools_);
  messages_->setObjectName(QStringLiteral("lvMessages"));
  messages_->setRootIsDecorated(false);
  messages_->setAllColumnsShowFocus(true);
  // Column order matters: lvMessagesDblClick reads column 1 as the column and column 2 as the row.
  messages_->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Col"), QStringLiteral("Row"),
                              QStringLiteral("Message")});
  messages_->setColumnWidth(0, 100);
  messages_->setColumnWidth(1, 75);
  messages_->setColumnWidth(2, 75);
  messages_->setColumnWidth(3, 255);
  connect(messages_, &QTreeWidget::itemDoubleClicked, this, [this] { lvMessagesDblClick(); });
  tools_->addTab(messages_, QStringLiteral("Compiler"));

  debug_ = new QPlainTextEdit(tools_);
  debug_->setObjectName(QStringLiteral("memDebug"));
  debug_->setReadOnly(true);
  debug_->setPlaceholderText(QStringLiteral("Debug text will appear here (Read Only)..."));
  debug_->setFont(TVelmoraLexer::EditorFont());
  tools_->addTab(debug_, QStringLiteral("Debug Output"));

  listing_view_ = new QPlainTextEdit(tools_);
  listing_view_->setObjectName(QStringLiteral("memDecompiler"));
  listing_view_->setReadOnly(true);
  listing_view_->setPlaceholderText(QStringLiteral("Once run decompiled script output will appear here..."));
  listing_view_->setFont(TVelmoraLexer::EditorFont());
  listing_view_->setStyleSheet(QStringLiteral("QPlainTextEdit { color: red; background-color: black; }"));
  tools_->addTab(listing_view_, QStringLiteral("Decompiler"));
}

void TframeSource::BuildContextMenu() {
  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("popEditor"));
  auto add = [this](QMenu* menu, const QString& caption, const char* name, const QKeySequence& key,
                    void (TframeSource::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    // Keys fire only while the focus is inside this frame, so several open frames do not share one
    // shortcut.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Every handler runs inside context_.dialogs.Guarded with this frame as parent.
    connect(action, &QAction::triggered, this, [this, handler] { context_.dialogs.Guarded(this, [this, handler] { (this->*handler)(); }); });
    menu->addAction(action);
    addAction(action);  // the keys work while the editor has the focus
    return action;
  };
  QMenu* insert = popup_->addMenu(QStringLiteral("&Insert"));
  // The insert and edit actions come from the context; they are added here, not created.
  insert->addActions(context_.insertActions);
  add(insert, QStringLiteral("Duplicate &Line"), "mnuDuplicateLine", QKeySequence(QStringLiteral("Ctrl+D")),
      &TframeSource::mnuDuplicateLineClick);
  QMenu* tools = popup_->addMenu(QStringLiteral("&Tools"));
  add(tools, QStringLiteral("&Save Fragment to File"), "mnuCreateSnipet", QKeySequence(QStringLiteral("Alt+S")),
      &TframeSource::mnuCreateSnipetClick);
  add(tools, QStringLiteral("&Copy HTML Fragment"), "mnuHTMLFragClip", QKeySequence(QStringLiteral("Ctrl+Shift+C")),
      &TframeSource::mnuHTMLFragClipClick);
  add(tools, QStringLiteral("Comment Out Selection"), "mnuCommentSelection", QKeySequence(),
      &TframeSource::mnuCommentSelectionClick);
  add(tools, QStringLiteral("&Sort Selection"), "mnuSortSelection", QKeySequence(),
      &TframeSource::mnuSortSelectionClick);
  popup_->addSeparator();
  popup_->addActions(context_.editActions);

  editor_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu pops up at the clicked point, mapped from editor to screen coordinates.
  connect(editor_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popup_->popup(editor_->mapToGlobal(at)); });
}

// ---- Tab, caption, modified ------------------------------------------------------------

void TframeSource::SetTab(QTabWidget* tabs) {
  tabs_ = tabs;
  RefreshTab();
}

QString TframeSource::Caption() const {
  return file_name_.empty() ? QStringLiteral("Untitled") : QFileInfo(FromUtf8(file_name_)).fileName();
}

int TframeSource::TabImage() const { return ide::TabImage(file_name_, modified_); }

void TframeSource::RefreshTab() {
  // A frame not in tabs_ is skipped, but StateChanged is emitted in every case so listeners still
  // update.
  if (tabs_ != nullptr) {
    const int index = tabs_->indexOf(this);
    if (index >= 0) {
      tabs_->setTabText(index, Caption());
      tabs_->setTabToolTip(index, file_name_.empty() ? Caption() : FromUtf8(file_name_));
      tabs_->setTabIcon(index, context_.tabImages.value(TabImage()));
    }
  }
  emit StateChanged();
}

void TframeSource::synEditChange() {
  const bool modified = editor_->isModified();
  // Returns only when the editor stays unmodified and modified_ was already false; a modified
  // editor refreshes the tab on every text change.
  if (modified == modified_ && !modified) return;
  modified_ = modified;
  RefreshTab();
}

void TframeSource::MarkChangedLines(int position, int length, int linesAdded) {
  const int first = static_cast<int>(editor_->SendScintilla(Sci::SCI_LINEFROMPOSITION, position));
  const int last = linesAdded > 0
                       ? first + linesAdded
                       : static_cast<int>(editor_->SendScintilla(Sci::SCI_LINEFROMPOSITION, position + std::max(0, length)));
  // line < lines() keeps the loop inside the text after a deletion shortened it.
  for (int line = first; line <= last && line < editor_->lines(); ++line) {
    editor_->markerDelete(line, kMarkerSaved);
    // The check keeps a line from collecting a second changed marker on repeated edits.
    if ((editor_->markersAtLine(line) & (1 << kMarkerChanged)) == 0) editor_->markerAdd(line, kMarkerChanged);
  }
}

void TframeSource::MarkSaved() {
  // Clears the editor's modified flag first; modified_ and the tab are set explicitly afterwards.
  editor_->setModified(false);
  // Walks the changed markers top to bottom, each search starting one line past the last hit.
  for (int line = editor_->markerFindNext(0, 1 << kMarkerChanged); line >= 0;
       line = editor_->markerFindNext(line + 1, 1 << kMarkerChanged)) {
    editor_->markerDelete(line, kMarkerChanged);
    editor_->markerAdd(line, kMarkerSaved);
  }
  modified_ = false;
  RefreshTab();
}

// ---- Text in and out -------------------------------------------------------------------

std::string TframeSource::EditorText() const {
  const int length = editor_->length();
  // Raw bytes of the whole text, with no conversion, the counterpart of SetEditorText.
  const QByteArray bytes = editor_->bytes(0, length);
  return std::string(bytes.constData(), static_cast<std::size_t>(length));
}

void TframeSource::SetEditorText(const std::string& text) {
  // Raw bytes, so text that is not UTF-8 survives a load and save unchanged.
  editor_->SendScintilla(Sci::SCI_SETTEXT, static_cast<unsigned long>(0), text.c_str());
  // Undo cannot step back past the loaded text, and the change marks of the earlier text are
  // dropped.
  editor_->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
  editor_->markerDeleteAll();
}

void TframeSource::WriteLines(const std::string& fileName, const std::string& text) {
  toolkit::TStringList lines;
  // FillLines keeps a trailing empty editor line, so the list holds as many lines as the editor
  // shows.
  FillLines(text, lines);
  lines.SaveToFile(fileName);
}

void TframeSource::NewBlank() {
  std::string text;
  // No template, or one that is missing, gives an empty page.
  if (!context_.templateFile.empty() && toolkit::FileExists(context_.templateFile)) {
    toolkit::TStringList lines;
    lines.LoadFromFile(context_.templateFile);
    text = lines.Text();
    if (!text.empty()) text.pop_back();
  }
  SetEditorText(text);
  file_name_.clear();
  // The save point is set on the new text but modified_ is true, so an untouched new page still
  // shows as unsaved.
  editor_->SendScintilla(Sci::SCI_SETSAVEPOINT);
  modified_ = true;
  RefreshTab();
}

void TframeSource::LoadFile(const std::string& fileName) {
  // file_name_ is set before the read, so Caption and RefreshTab below use the new name.
  file_name_ = fileName;
  toolkit::TStringList lines;
  lines.LoadFromFile(fileName);
  std::string text = lines.Text();
  if (!text.empty()) text.pop_back();  // the editor shows no empty line after the last one
  SetEditorText(text);
  editor_->SendScintilla(Sci::SCI_SETSAVEPOINT);
  modified_ = false;
  RefreshTab();
  // The file enters the recent list only after it has loaded.
  context_.recent.Add(kFileList, fileName);
}

void TframeSource::Save() {
  if (file_name_.empty()) {
    SaveAs();
    return;
  }
  // With fewer than two lines AdjustFirstLine is not applied and the text is written as it stands.
  if (editor_->lines() >= 2) {
    // Only the first lines can change: leading lines deleted, the first one rewritten.
    toolkit::TStringList lines;
    FillLines(EditorText(), lines);
    const int before = lines.Count();
    AdjustFirstLine(lines, file_name_);
    const int deleted = before - lines.Count();
    if (deleted > 0) {
      const long end = editor_->SendScintilla(Sci::SCI_POSITIONFROMLINE, deleted);
      editor_->SendScintilla(Sci::SCI_DELETERANGE, 0L, end);
    }
    if (lines.Count() > 0) {
      const long lineEnd = editor_->SendScintilla(Sci::SCI_GETLINEENDPOSITION, 0L);
      const QByteArray current = editor_->bytes(0, static_cast<int>(lineEnd));
      const std::string first = lines.Strings(0);
      // The first line is replaced only when it differs, so a save that needs no change adds no
      // edit and no undo step; afterwards the editor shows what the file will hold.
      if (std::string(current.constData(), static_cast<std::size_t>(lineEnd)) != first) {
        editor_->SendScintilla(Sci::SCI_SETTARGETRANGE, 0L, lineEnd);
        editor_->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(first.size()), first.c_str());
      }
    }
  }
  WriteLines(file_name_, EditorText());
  MarkSaved();
  // The script is on disk before the recent list is touched, so a settings file that
  // cannot be written never keeps the user's work from being saved.
  context_.recent.Add(kFileList, file_name_);
}

void TframeSource::SaveAs() {
  // A cancelled dialog or an empty name returns before the name or any file is touched.
  QString chosen = FromUtf8(file_name_);
  if (!context_.dialogs.SaveFileName(this, QStringLiteral("dlgSave"), QStringLiteral("Save As"),
                                     QString::fromLatin1(kScriptFilter), QStringLiteral(".Velmora"), chosen) ||
      chosen.isEmpty()) {
    return;
  }
  file_name_ = ToUtf8(chosen);
  WriteLines(file_name_, EditorText());
  MarkSaved();
  context_.recent.Add(kFileList, file_name_);
}

// ---- Clipboard, insert, go to line -----------------------------------------------------

void TframeSource::Cut() { editor_->cut(); }
void TframeSource::Copy() { editor_->copy(); }
void TframeSource::Paste() { editor_->paste(); }

void TframeSource::InsertText(const std::string& text) {
  // REPLACESEL replaces the selection, or inserts at the caret when nothing is selected; the bytes
  // go in without conversion.
  editor_->SendScintilla(Sci::SCI_REPLACESEL, static_cast<unsigned long>(0), text.c_str());
  editor_->setFocus();
}

void TframeSource::GotoLine() {
  int line = 0;
  int column = 0;
  editor_->getCursorPosition(&line, &column);
  TfrmDLGGoto dialog(line + 1, editor_->lines(), this);
  if (context_.dialogs.Exec(dialog) != QDialog::Accepted) return;
  // Dialog lines count from 1, the editor's from 0: asking for 500 in a 120-line text goes to
  // index 119; the column is kept but cut to that line's length.
  const int target = std::clamp(dialog.Line(), 1, editor_->lines()) - 1;
  editor_->setCursorPosition(target, std::min(column, editor_->lineLength(target)));
  editor_->ensureLineVisible(target);
  editor_->setFocus();
}

// ---- Find and replace ------------------------------------------------------------------

void TframeSource::ShowFind() { ShowSearchDialog(*find_); }

void TframeSource::ShowReplace() { ShowSearchDialog(*replace_); }

void TframeSource::ShowSearchDialog(TFindDialog& dialog) {
  // A selection within one line is what the user most likely wants to find.
  if (editor_->hasSelectedText() && !editor_->selectedText().contains(u'\n')) {
    dialog.SetFindText(editor_->selectedText());
  }
  // The dialog is modeless: shown, raised and activated, with the editor still usable behind it.
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
}

bool TframeSource::FindStep(TFindDialog& dialog, const QString& caption) {
  TSearchState& search = context_.search;
  search.found = false;
  const QByteArray what = dialog.FindText().toUtf8();
  const long length = editor_->SendScintilla(Sci::SCI_GETLENGTH);
  long hit = -1;
  // Searches forward only, from search.position to the end, with no wrap; a position at or past
  // the end counts as a miss.
  if (!what.isEmpty() && search.position >= 0 && search.position < length) {
    editor_->SendScintilla(Sci::SCI_SETTARGETRANGE, search.position, length);
    editor_->SendScintilla(Sci::SCI_SETSEARCHFLAGS, dialog.MatchCase() ? Sci::SCFIND_MATCHCASE : 0);
    hit = editor_->SendScintilla(Sci::SCI_SEARCHINTARGET, static_cast<unsigned long>(what.size()), what.constData());
  }
  if (hit < 0) {
    // During Replace All a miss just ends the loop without a message.
    if (!(&dialog == replace_ && dialog.ReplaceAll())) {
      context_.dialogs.Message(this, QMessageBox::Warning, caption, QStringLiteral("Text was not found!"));
    }
    // After a miss the next search starts at the top, e.g. a second Find after "Text was not
    // found!" finds the first hit again.
    search.position = 0;
    return false;
  }
  const long hitEnd = editor_->SendScintilla(Sci::SCI_GETTARGETEND);
  editor_->setFocus();
  editor_->SendScintilla(Sci::SCI_SETSEL, hit, hitEnd);
  search.found = true;
  search.position = hitEnd;  // the next search starts just after the hit
  return true;
}

void TframeSource::dlgFindFind() { FindStep(*find_, QStringLiteral("Find")); }

void TframeSource::dlgReplaceFind() { FindStep(*replace_, QStringLiteral("Replace")); }

void TframeSource::ReplaceSelection(const QString& replacement) {
  const QByteArray bytes = replacement.toUtf8();
  // Example: "ab" selected at 10 and replaced by "xyz" sets the next search to start at 13.
  const long start = editor_->SendScintilla(Sci::SCI_GETSELECTIONSTART);
  // The target is whatever is selected, normally the hit the last FindStep chose.
  editor_->SendScintilla(Sci::SCI_TARGETFROMSELECTION);
  editor_->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
  // Searching goes on after the new text: a replacement that contains the search text is
  // not found again, and a shorter or longer one skips nothing.
  context_.search.position = start + bytes.size();
}

void TframeSource::dlgReplaceReplace() {
  TSearchState& search = context_.search;
  const QString replacement = replace_->ReplaceText();
  int count = 0;
  // All replacements of one click form a single undo step.
  editor_->SendScintilla(Sci::SCI_BEGINUNDOACTION);
  // A hit left selected by an earlier Find is replaced first; without one, the next hit from
  // search.position is found and replaced.
  if (search.found && editor_->hasSelectedText()) {
    ReplaceSelection(replacement);
    ++count;
  } else if (!search.found && FindStep(*replace_, QStringLiteral("Replace")) && editor_->hasSelectedText()) {
    ReplaceSelection(replacement);
    ++count;
  }
  // The selection collapses to the caret, so Replace All continues from search.position with no
  // pending hit.
  search.found = false;
  const long caret = editor_->SendScintilla(Sci::SCI_GETCURRENTPOS);
  editor_->SendScintilla(Sci::SCI_SETEMPTYSELECTION, caret);
  if (replace_->ReplaceAll()) {
    while (FindStep(*replace_, QStringLiteral("Replace"))) {
      ReplaceSelection(replacement);
      ++count;
    }
  }
  editor_->SendScintilla(Sci::SCI_ENDUNDOACTION);
  // Only Replace All reports a count, e.g. "3  replacements made.".
  if (replace_->ReplaceAll()) {
    context_.dialogs.Message(this, QMessageBox::Information, QStringLiteral("Replace"),
                             QString::number(count) + QStringLiteral("  replacements made."));
  }
}

// ---- Run and syntax check --------------------------------------------------------------

void TframeSource::Run() { Execute(false); }

void TframeSource::SyntaxCheck() { Execute(true); }

void TframeSource::Execute(bool checkOnly) {
  // All output and the previous listing are cleared first, so a failed run shows nothing from the
  // last one.
  messages_->clear();
  debug_->clear();
  listing_view_->clear();
  listing_.clear();
  try {
    // With TNoEngineRunner this throws, and the catch below shows its text as an error.
    const std::unique_ptr<TScriptSession> host = context_.runner.NewSession();
    // Set before the text, so includes resolve beside the script; an unsaved script passes an
    // empty name.
    host->SetMainFileName(file_name_);
    toolkit::TStringList lines;
    FillLines(EditorText(), lines);
    if (checkOnly) {
      host->CheckScriptText(lines);
    } else {
      host->RunScriptText(lines);
    }
    const std::string messagesText = host->MessagesText();
    // A listing is made only when the compiler reported nothing; a failure to list leaves the
    // listing page empty instead of failing the run.
    if (messagesText.empty()) {
      try {
        std::string listing;
        if (context_.runner.MakeListing(host->CompiledCode(), listing)) listing_ = std::move(listing);
      } catch (const std::exception&) {
        listing_.clear();  // the listing page stays empty
      }
    }
    if (checkOnly) tools_->setCurrentWidget(messages_);
    debug_->setPlainText(FromUtf8(host->DebugText()));
    listing_view_->setPlainText(FromUtf8(listing_));
    if (!messagesText.empty()) ShowMessages(messagesText);
    if (!checkOnly) {
      const std::string runError = host->RunErrorText();
      // A run-time error is reported instead of success; success is shown only when the message
      // list has no rows.
      if (!runError.empty()) {
        context_.dialogs.Message(this, QMessageBox::Critical, QString::fromLatin1(kProgramCaption),
                                 QStringLiteral("The script stopped with an error:\n") + FromUtf8(runError));
      } else if (messages_->topLevelItemCount() == 0) {
        context_.dialogs.Message(this, QMessageBox::Information, QString::fromLatin1(kProgramCaption),
                                 QStringLiteral("Script execution complete, successfully!"));
      }
    }
    // Both run and check end on the Compiler page.
    tools_->setCurrentWidget(messages_);
  } catch (const std::exception& error) {
    context_.dialogs.Message(this, QMessageBox::Critical, QString::fromLatin1(kProgramCaption),
                             QString::fromUtf8(error.what()));
  }
}

void TframeSource::ShowMessages(const std::string& messagesText) {
  static const QStyle::StandardPixmap kIcons[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
                                                   QStyle::SP_MessageBoxCritical};
  // row.image picks the icon, 0 information, 1 warning, 2 error, and is also kept in the item's
  // user data.
  for (const TMessageRow& row : ParseMessages(messagesText)) {
    auto* item = new QTreeWidgetItem(messages_, {FromUtf8(row.type), FromUtf8(row.col), FromUtf8(row.row),
                                                 FromUtf8(row.message)});
    item->setIcon(0, style()->standardIcon(kIcons[row.image]));
    item->setData(0, Qt::UserRole, row.image);
  }
}

void TframeSource::lvMessagesDblClick() {
  const QTreeWidgetItem* item = messages_->currentItem();
  // Both numbers must parse and the row must be at least 1; row 7 column 3 puts the caret at line
  // index 6, position 2, and a row past the end goes to the last line.
  if (item == nullptr || item->columnCount() < 4) return;
  bool columnOk = false;
  bool rowOk = false;
  const int column = item->text(1).toInt(&columnOk);
  const int row = item->text(2).toInt(&rowOk);
  if (!columnOk || !rowOk || row < 1) return;
  const int line = std::min(row, editor_->lines()) - 1;
  editor_->setCursorPosition(line, std::max(0, column - 1));
  editor_->ensureLineVisible(line);
  editor_->setFocus();
}

// ---- Text tools --------------------------------------------------------------------------

void TframeSource::mnuCommentSelectionClick() { InsertText(CommentOut(ToUtf8(editor_->selectedText()))); }

void TframeSource::mnuDuplicateLineClick() {
  // LINEDUPLICATE copies the caret's line below itself.
  if (editor_->lines() == 0) return;
  editor_->SendScintilla(Sci::SCI_LINEDUPLICATE);
}

void TframeSource::mnuSortSelectionClick() {
  // Without a selection there is nothing to sort; the sorted text replaces the selection.
  if (!editor_->hasSelectedText()) return;
  InsertText(SortLines(ToUtf8(editor_->selectedText())));
}

// ---- HTML ------------------------------------------------------------------------------

std::string TframeSource::Html(bool selectionOnly, const THtmlOptions& options) const {
  // Styling the whole text first makes the style bytes read below current even for lines not yet
  // shown.
  editor_->SendScintilla(Sci::SCI_COLOURISE, 0L, -1L);
  long from = 0;
  long to = editor_->length();
  if (selectionOnly) {
    from = editor_->SendScintilla(Sci::SCI_GETSELECTIONSTART);
    to = editor_->SendScintilla(Sci::SCI_GETSELECTIONEND);
  }
  const QByteArray bytes = editor_->bytes(static_cast<int>(from), static_cast<int>(to));
  // One style byte per text byte, indexed from from, e.g. a selection from 40 to 45 gives five
  // entries.
  std::vector<std::uint8_t> styles(static_cast<std::size_t>(to - from));
  for (long position = from; position < to; ++position) {
    styles[static_cast<std::size_t>(position - from)] =
        static_cast<std::uint8_t>(editor_->SendScintilla(Sci::SCI_GETSTYLEAT, position));
  }
  std::map<int, THtmlStyle> table;
  // All kStyleCount styles are described, whether or not the exported text uses them.
  for (int style = 0; style < kStyleCount; ++style) {
    THtmlStyle look;
    look.foreground = BgrToRgb(editor_->SendScintilla(Sci::SCI_STYLEGETFORE, style));
    look.background = BgrToRgb(editor_->SendScintilla(Sci::SCI_STYLEGETBACK, style));
    // The editor keeps Qt's font weight as a negative number.
    look.bold = std::abs(editor_->SendScintilla(Sci::SCI_STYLEGETWEIGHT, style)) >= QFont::DemiBold;
    look.italic = editor_->SendScintilla(Sci::SCI_STYLEGETITALIC, style) != 0;
    look.underline = editor_->SendScintilla(Sci::SCI_STYLEGETUNDERLINE, style) != 0;
    table.emplace(style, look);
  }
  return ExportHtml(std::string_view(bytes.constData(), static_cast<std::size_t>(to - from)), styles, table, options);
}

THtmlOptions TframeSource::HtmlOptions(bool fragment) const {
  THtmlOptions options;
  // An unnamed file gets no title rather than "Untitled".
  if (!file_name_.empty()) options.title = ToUtf8(Caption());
  options.fragment = fragment;
  return options;
}

void TframeSource::SaveHtml(const QString& preset, bool selectionOnly, bool fragment) {
  QString target = preset;
  if (!context_.dialogs.SaveFileName(this, QStringLiteral("dlgHTML"), QStringLiteral("Export Script as HTML"),
                                     QString::fromLatin1(kHtmlFilter), QStringLiteral(".html"), target) ||
      target.isEmpty()) {
    return;
  }
  const std::string path = ToUtf8(target);
  const toolkit::FileResult result = toolkit::WriteWholeFile(path, Html(selectionOnly, HtmlOptions(fragment)));
  // A failed write raises EInOutError with the path and reason; a cancelled dialog writes nothing.
  if (!result.Ok()) throw toolkit::EInOutError("Cannot write " + path + ": " + result.reason, result.error);
}

void TframeSource::ExportHTML() {
  const QString name = FromUtf8(file_name_);
  // The preset is the script's path with ".html", e.g. "/w/a.Velmora" gives "/w/a.html"; an
  // unnamed script gets no preset.
  SaveHtml(name.isEmpty() ? QString() : ReplaceExtension(name, QStringLiteral(".html")), false, false);
}

void TframeSource::mnuCreateSnipetClick() {
  QString preset;
  if (!file_name_.empty()) {
    const QFileInfo info(FromUtf8(file_name_));
    // E.g. "/w/a.Velmora" gives "/w/Frag_a.html"; only the selection is exported, as a fragment
    // once a clipboard copy has set html_fragment_.
    preset = info.dir().filePath(QStringLiteral("Frag_") + info.completeBaseName() + QStringLiteral(".html"));
  }
  SaveHtml(preset, true, html_fragment_);
}

void TframeSource::mnuHTMLFragClipClick() {
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear();
  // From now on Save Fragment to File also writes a fragment.
  html_fragment_ = true;
  const QString html = FromUtf8(Html(true, HtmlOptions(true)));
  auto* data = new QMimeData;
  data->setHtml(html);
  // The same markup goes in as HTML and as plain text; the clipboard takes ownership of data.
  data->setText(html);
  clipboard->setMimeData(data);
}

}  // namespace velmora::ide
