/*
 * Builds Velpad's small dialogs and the layer that every modal show goes through. In TDialogLayer,
 * each message box, question and file chooser is shown through the virtual Exec, so an override
 * can answer them without a window; Choose presets a chooser, shows it and reads back the chosen
 * path. The find and replace dialog is modeless and reports presses only through its Find and
 * Replace signals, and ReplaceAll tells which replace button was pressed. Guarded runs a command
 * so that a std::exception ends in an error box instead of escaping.
 */
#include "ide/dialogs.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "library/dialogs/ask.h"
#include "toolkit/gui/file_dialogs.h"

namespace velmora::ide {

QDialogButtonBox* OkCancelButtons(QDialog& dialog) {
  // The box is parented to the dialog, so Qt deletes it with the dialog; the object names let
  // tests find the two buttons.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

void LayOutSelectorDialog(QDialog& dialog, QTreeWidget* selector, QStackedWidget* pages) {
  auto* splitter = new QSplitter(&dialog);
  splitter->addWidget(selector);
  splitter->addWidget(pages);
  // Index 1 is the pages widget, so when the dialog grows the pages take the extra width and the
  // selector tree keeps its own.
  splitter->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(splitter, 1);
  layout->addWidget(OkCancelButtons(dialog));
}

namespace {

QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  // Without this, a button that got focus would become the default and catch Enter; only Find Next
  // is made the default, explicitly.
  button->setAutoDefault(false);
  return button;
}

// Messages end their lines with LF CR; a text widget wants one break per line.
QString OneBreakPerLine(const QString& text) {
  QString shown = text;
  // LF CR is replaced before CR LF, then any CR left becomes LF, so each pair becomes one break.
  // Example: "a\n\rb\r\nc\rd" becomes "a\nb\r\nc\rd", then "a\nb\nc\rd", then "a\nb\nc\nd".
  shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n")).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown.replace(u'\r', u'\n');
}

}  // namespace

// ---- TfrmDLGGoto -----------------------------------------------------------------------

TfrmDLGGoto::TfrmDLGGoto(int line, int lineCount, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfrmDLGGoto"));
  setWindowTitle(QStringLiteral("Goto Line"));
  line_ = new QSpinBox(this);
  line_->setObjectName(QStringLiteral("seLine"));
  // The range starts at 1 even for an empty text (lineCount 0), since the maximum must not fall
  // below the minimum; QSpinBox clamps a starting line outside the range.
  line_->setRange(1, std::max(1, lineCount));
  line_->setValue(line);
  // With the number selected, typing replaces it at once.
  line_->selectAll();
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Line:"), line_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(OkCancelButtons(*this));
}

int TfrmDLGGoto::Line() const { return line_->value(); }

// ---- TfrmDLGOptions --------------------------------------------------------------------

TfrmDLGOptions::TfrmDLGOptions(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfrmDLGOptions"));
  setWindowTitle(QStringLiteral("Options"));
  resize(520, 360);
  auto* tree = new QTreeWidget(this);
  tree->setObjectName(QStringLiteral("tvOptions"));
  tree->setHeaderHidden(true);
  auto* pages = new QStackedWidget(this);
  // Tree entry n and page n are added together, so an entry's top-level index is its page's index,
  // which the connection below relies on.
  for (const char* entry : {"General", "Code Editor", "Default Items", "Binding"}) {
    tree->addTopLevelItem(new QTreeWidgetItem({QString::fromLatin1(entry)}));
    pages->addWidget(new QWidget(pages));
  }
  connect(tree, &QTreeWidget::currentItemChanged, pages,
          [tree, pages](QTreeWidgetItem* item) { pages->setCurrentIndex(tree->indexOfTopLevelItem(item)); });
  // Selecting the first entry after the connection is made fires the handler, so page 0 and the
  // first entry agree from the start.
  tree->setCurrentItem(tree->topLevelItem(0));
  LayOutSelectorDialog(*this, tree, pages);
}

// ---- Find and replace ------------------------------------------------------------------

TFindDialog::TFindDialog(QWidget* parent, bool withReplace) : QDialog(parent) {
  setObjectName(withReplace ? QStringLiteral("dlgReplace") : QStringLiteral("dlgFind"));
  setWindowTitle(withReplace ? QStringLiteral("Replace") : QStringLiteral("Find"));
  // Modeless: the dialog stays open while the user goes on editing, and the editor learns of
  // presses only through the signals.
  setModal(false);
  find_ = new QLineEdit(this);
  find_->setObjectName(QStringLiteral("txtFind"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Fi&nd what:"), find_);
  if (withReplace) {
    replace_ = new QLineEdit(this);
    replace_->setObjectName(QStringLiteral("txtReplace"));
    form->addRow(QStringLiteral("Re&place with:"), replace_);
  }
  match_case_ = new QCheckBox(QStringLiteral("Match &case"), this);
  match_case_->setObjectName(QStringLiteral("chkMatchCase"));
  form->addRow(match_case_);

  auto* buttons = new QVBoxLayout;
  auto* findNext = Button(QStringLiteral("&Find Next"), "btnFindNext", this);
  // Find Next is the only default button, so Enter in either text box searches.
  findNext->setDefault(true);
  buttons->addWidget(findNext);
  // Each press sets replace_all_ before it emits, so a handler reading ReplaceAll sees the option
  // of this press, never one left from an earlier Replace All.
  connect(findNext, &QPushButton::clicked, this, [this] {
    replace_all_ = false;
    emit Find();
  });
  if (withReplace) {
    auto* replace = Button(QStringLiteral("&Replace"), "btnReplace", this);
    auto* replaceAll = Button(QStringLiteral("Replace &All"), "btnReplaceAll", this);
    buttons->addWidget(replace);
    buttons->addWidget(replaceAll);
    connect(replace, &QPushButton::clicked, this, [this] {
      replace_all_ = false;
      emit Replace();
    });
    connect(replaceAll, &QPushButton::clicked, this, [this] {
      replace_all_ = true;
      emit Replace();
    });
  }
  auto* cancel = Button(QStringLiteral("Cancel"), "btnCancel", this);
  // Closing only hides the dialog, so its texts and the match-case choice remain when it is shown
  // again.
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(cancel);
  buttons->addStretch();

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(form, 1);
  layout->addLayout(buttons);
}

// replace_ exists only in the replace dialog; the find dialog answers an empty text.
QString TFindDialog::ReplaceText() const { return replace_ != nullptr ? replace_->text() : QString(); }

// ---- TDialogLayer ----------------------------------------------------------------------

int TDialogLayer::Exec(QDialog& dialog) { return dialog.exec(); }

bool TDialogLayer::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void TDialogLayer::Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
  // The box lives on the stack and is shown through Exec, so an overriding test answers it; its
  // text first gets one break per line.
  QMessageBox box(icon, caption, OneBreakPerLine(text), QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("dlgMessage"));
  Exec(box);
}

bool TDialogLayer::Ask(QWidget* parent, const QString& question) {
  library::dialogs::TfrmAsk ask(parent);
  ask.SetQuestion(OneBreakPerLine(question));
  // Only the library's Yes result counts as true; any other result of Exec gives false.
  return Exec(ask) == library::dialogs::kModalYes;
}

bool TDialogLayer::Choose(QFileDialog& dialog, QString& fileName) {
  toolkit::PresetFileChooser(dialog, fileName);
  // ChosenFile is reached only when the dialog was accepted, and the result is true only if it too
  // returns true.
  return Exec(dialog) == QDialog::Accepted && toolkit::ChosenFile(dialog, fileName);
}

bool TDialogLayer::OpenFileName(QWidget* parent, const QString& objectName, const QString& title,
                                const QString& filter, QString& fileName) {
  QFileDialog dialog(parent, title);
  toolkit::SetUpOpenChooser(dialog, objectName, filter);
  return Choose(dialog, fileName);
}

bool TDialogLayer::SaveFileName(QWidget* parent, const QString& objectName, const QString& title,
                                const QString& filter, const QString& defaultSuffix, QString& fileName) {
  QFileDialog dialog(parent, title);
  dialog.setObjectName(objectName);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(toolkit::QtNameFilters(filter));
  // QFileDialog takes the suffix without its dot, so ".txt" and "txt" both set "txt".
  dialog.setDefaultSuffix(defaultSuffix.startsWith(u'.') ? defaultSuffix.mid(1) : defaultSuffix);
  return Choose(dialog, fileName);
}

bool TDialogLayer::Directory(QWidget* parent, const QString& objectName, QString& folder) {
  QFileDialog dialog(parent, QStringLiteral("Select Directory"));
  dialog.setObjectName(objectName);
  dialog.setFileMode(QFileDialog::Directory);
  // Only folders are listed while choosing.
  dialog.setOption(QFileDialog::ShowDirsOnly);
  return Choose(dialog, folder);
}

// Only std::exception and what derives from it is caught; the box carries the program's caption
// and what() read as UTF-8.
bool TDialogLayer::Guarded(QWidget* parent, const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const std::exception& error) {
    Message(parent, QMessageBox::Critical, QString::fromLatin1(kProgramCaption), QString::fromUtf8(error.what()));
    return false;
  }
}

}  // namespace velmora::ide
