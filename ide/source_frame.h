// TframeSource: the editor in one tab of Velpad's main window. It holds the source editor, a
// lower panel with the compiler messages, the debug output and the code listing, find and
// replace, the text tools of its context menu, the HTML export, and runs and checks the
// script through a fresh script host each time.
#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>
#include <string>

#include "ide/html_export.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;
class QsciScintilla;

namespace velmora::ide {

class TDialogLayer;
class TFindDialog;
class TRecentLists;
class TScriptRunner;
class TVelmoraLexer;

// One copy for the whole program: a search started in one editor goes on in another from
// where it stopped.
struct TSearchState {
  long position = 0;  // byte offset into the editor's text where the next search starts
  bool found = false;
};

// What every frame shares with the main window.
struct TFrameContext {
  TDialogLayer& dialogs;
  TScriptRunner& runner;
  TSearchState& search;
  const TRecentLists& recent;
  std::string templateFile;    // the default script of a new blank editor
  QList<QAction*> insertActions;  // the main window's insert commands, for the context menu
  QList<QAction*> editActions;    // its cut, copy, paste, find, replace and go-to-line
  QList<QIcon> tabImages;         // the tab images by number (source_rules.h)
};

class TframeSource final : public QWidget {
  Q_OBJECT

 public:
  TframeSource(TFrameContext& context, QWidget* parent = nullptr);
  ~TframeSource() override;

  // The tab that shows this frame; its caption and image follow the frame.
  void SetTab(QTabWidget* tabs);

  void NewBlank();
  // Raises the class layer's I/O error when the file cannot be read; the frame then keeps
  // the new name.
  void LoadFile(const std::string& fileName);
  void Save();
  void SaveAs();
  void Cut();
  void Copy();
  void Paste();
  void ShowFind();
  void ShowReplace();
  void GotoLine();
  void Run();
  void SyntaxCheck();
  void ExportHTML();
  // Replaces the selection with the text (an empty selection inserts at the caret).
  void InsertText(const std::string& text);

  // Handlers of the dialogs, the message list and the context menu.
  void dlgFindFind();
  void dlgReplaceFind();
  void dlgReplaceReplace();
  void lvMessagesDblClick();
  void mnuCommentSelectionClick();
  void mnuCreateSnipetClick();
  void mnuDuplicateLineClick();
  void mnuHTMLFragClipClick();
  void mnuSortSelectionClick();

  const std::string& FileName() const { return file_name_; }
  bool Modified() const { return modified_; }
  QString Caption() const;
  int TabImage() const;
  const std::string& Listing() const { return listing_; }
  QsciScintilla* Editor() const { return editor_; }
  // The editor's text, whole or the selection, as HTML drawn from its styles.
  std::string Html(bool selectionOnly, const THtmlOptions& options) const;

 signals:
  // The caption, the image or the modified flag changed.
  void StateChanged();

 private:
  void BuildEditor();
  void BuildLowerPanel();
  void BuildContextMenu();
  void synEditChange();
  void RefreshTab();
  void MarkSaved();
  void MarkChangedLines(int position, int length, int linesAdded);
  // The editor's lines (one per line of the editor, the last one too, even when empty).
  std::string EditorText() const;
  void SetEditorText(const std::string& text);
  void WriteLines(const std::string& fileName, const std::string& text);
  void ShowSearchDialog(TFindDialog& dialog);
  // One find step of the given dialog; true on a hit.
  bool FindStep(TFindDialog& dialog, const QString& caption);
  void ReplaceSelection(const QString& replacement);
  void Execute(bool checkOnly);
  void ShowMessages(const std::string& messagesText);
  // The exporter's settings: titled with the file's name, a page or a fragment.
  THtmlOptions HtmlOptions(bool fragment) const;
  // Asks for an HTML file (preset to preset) and writes the text or the selection to it.
  void SaveHtml(const QString& preset, bool selectionOnly, bool fragment);

  TFrameContext& context_;
  std::string file_name_;
  bool modified_ = false;
  std::string listing_;
  // The exporter's fragment switch: "Copy HTML Fragment" turns it on and it stays on for the
  // next "Save Fragment to File".
  bool html_fragment_ = false;
  QTabWidget* tabs_ = nullptr;

  QsciScintilla* editor_ = nullptr;
  TVelmoraLexer* lexer_ = nullptr;
  QTabWidget* tools_ = nullptr;
  QTreeWidget* messages_ = nullptr;
  QPlainTextEdit* debug_ = nullptr;
  QPlainTextEdit* listing_view_ = nullptr;
  QMenu* popup_ = nullptr;
  TFindDialog* find_ = nullptr;
  TFindDialog* replace_ = nullptr;
};

}  // namespace velmora::ide
