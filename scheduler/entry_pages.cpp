/*
 * Builds the editor pages on one base, TEntryPage, which lays out the heading and toolbar and
 * wires the buttons to five pure virtual hooks. TListPage keeps plain paths in a list widget.
 * TLinePage keeps three-column rows in a tree widget, which TWatchPage and TExactPage add and edit
 * through TfrmDLGFile and TfrmDLGExact. Every dialog runs through the context's TDialogLayer,
 * entries start through its launcher, and UpdateButtons makes the toolbar follow the selection.
 */
#include "scheduler/entry_pages.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "scheduler/dialog_layer.h"
#include "scheduler/entry_dialogs.h"
#include "scheduler/tray_pictures.h"
#include "scheduler/triggers.h"

namespace velmora::scheduler {

namespace {

QToolButton* AddToolButton(QHBoxLayout& bar, QWidget* parent, const QString& name, const QString& text,
                           ToolPicture picture) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setToolTip(text);
  button->setIcon(ToolIcon(picture));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  bar.addWidget(button);
  return button;
}

// Drops the two-letter prefix; e.g. "lvFile" gives "File", and so the buttons btnAddFile and
// btnRunFile.
QString Suffix(const QString& controlName) { return controlName.mid(2); }

}  // namespace

TEntryPage::TEntryPage(TEditorContext& context, const QString& heading, const QIcon& icon,
                       const QString& buttonSuffix, QWidget* parent)
    : QWidget(parent), context_(context) {
  auto* layout = new QVBoxLayout(this);

  auto* title = new QHBoxLayout;
  auto* picture = new QLabel(this);
  picture->setPixmap(icon.pixmap(32, 32));
  auto* text = new QLabel(heading, this);
  text->setObjectName(QStringLiteral("lblHeading") + buttonSuffix);
  QFont font = text->font();
  font.setBold(true);
  // The heading is bold at 1.4 times the default size; e.g. 9 pt becomes 12.6 pt.
  font.setPointSizeF(font.pointSizeF() * 1.4);
  text->setFont(font);
  title->addWidget(picture);
  title->addWidget(text, 1);
  layout->addLayout(title);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(2);
  QToolButton* add = AddToolButton(*bar, this, QStringLiteral("btnAdd") + buttonSuffix, QStringLiteral("Add"), ToolPicture::Add);
  btnDelete_ = AddToolButton(*bar, this, QStringLiteral("btnDelete") + buttonSuffix, QStringLiteral("Delete"), ToolPicture::Delete);
  btnEdit_ = AddToolButton(*bar, this, QStringLiteral("btnEdit") + buttonSuffix, QStringLiteral("Edit"), ToolPicture::Edit);
  btnRun_ = AddToolButton(*bar, this, QStringLiteral("btnRun") + buttonSuffix, QStringLiteral("Run"), ToolPicture::Run);
  bar->addStretch(1);
  layout->addLayout(bar);

  connect(add, &QToolButton::clicked, this, [this] {
    AddEntry();
    UpdateButtons();
  });
  connect(btnDelete_, &QToolButton::clicked, this, [this] {
    // The selection is checked here as well as through the disabled button, so DeleteEntry only
    // runs with a current entry. Afterwards the buttons follow whatever selection remains.
    if (HasSelection()) DeleteEntry();
    UpdateButtons();
  });
  connect(btnEdit_, &QToolButton::clicked, this, [this] {
    if (HasSelection()) EditEntry();
  });
  connect(btnRun_, &QToolButton::clicked, this, [this] {
    if (HasSelection()) RunEntry();
  });
}

void TEntryPage::SetContent(QWidget* content) {
  // The constructor created this QVBoxLayout, so the cast holds. SetContent must be called from a
  // derived constructor, after its widget exists, because UpdateButtons calls the pure virtual
  // HasSelection, which cannot be dispatched from TEntryPage's own constructor.
  static_cast<QVBoxLayout*>(layout())->addWidget(content, 1);
  UpdateButtons();
}

void TEntryPage::UpdateButtons() {
  const bool selected = HasSelection();
  for (QToolButton* button : {btnDelete_, btnEdit_, btnRun_}) button->setEnabled(selected);
}

void TEntryPage::Run(const std::string& entry) { context_.launcher.Start(entry); }

bool TEntryPage::ChooseEntryFile(QString& fileName) {
  return context_.dialogs.OpenFileName(this, QStringLiteral("dlgAddScript"), QStringLiteral("Add Script to Schedule"),
                                       QString::fromLatin1(kEntryFileFilter), fileName);
}

TListPage::TListPage(TEditorContext& context, const QString& heading, const QIcon& icon, const QString& controlName,
                     const QString& buttonSuffix, Warning warning, QWidget* parent)
    : TEntryPage(context, heading, icon, buttonSuffix, parent), list_(new QListWidget(this)), warning_(warning) {
  list_->setObjectName(controlName);
  SetContent(list_);
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  // A double click edits without the toolbar's HasSelection check, so EditEntry itself returns
  // when there is no current item.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { EditEntry(); });
}

EntryList TListPage::Entries() const {
  EntryList entries;
  for (int i = 0; i < list_->count(); ++i) entries.push_back(list_->item(i)->text().toStdString());
  return entries;
}

void TListPage::SetEntries(const EntryList& entries) {
  list_->clear();
  for (const std::string& entry : entries) list_->addItem(QString::fromStdString(entry));
  UpdateButtons();
}

// A current item can exist while nothing is selected, e.g. after the user clears the selection, so
// both conditions must hold.
bool TListPage::HasSelection() const { return list_->currentItem() != nullptr && list_->currentItem()->isSelected(); }

void TListPage::AddEntry() {
  QString fileName;
  if (!ChooseEntryFile(fileName)) return;
  // The test ignores case, so "job.VELMORA" passes while "job.sh" gets the warning. The file is
  // added either way.
  if (warning_ == Warning::NonScript && QFileInfo(fileName).suffix().toLower() != u"velmora") {
    context_.dialogs.ShowMessage(this, QString::fromLatin1(kOtherExecutableWarning));
  }
  list_->addItem(fileName);
}

void TListPage::EditEntry() {
  QListWidgetItem* item = list_->currentItem();
  if (item == nullptr) return;
  QString fileName = item->text();
  if (ChooseEntryFile(fileName)) item->setText(fileName);
}

// takeItem removes the row and hands it back, so it is deleted here. With no current row it
// returns null and nothing happens.
void TListPage::DeleteEntry() { delete list_->takeItem(list_->currentRow()); }

// Relies on the caller's HasSelection check, since a missing current item is not tested here.
void TListPage::RunEntry() { Run(list_->currentItem()->text().toStdString()); }

TLinePage::TLinePage(TEditorContext& context, const QString& heading, const QIcon& icon, const QString& controlName,
                     const QStringList& columns, QWidget* parent)
    : TEntryPage(context, heading, icon, Suffix(controlName), parent), rows_(new QTreeWidget(this)) {
  rows_->setObjectName(controlName);
  rows_->setRootIsDecorated(false);
  rows_->setUniformRowHeights(true);
  rows_->setAllColumnsShowFocus(true);
  rows_->setHeaderLabels(columns);
  rows_->header()->setStretchLastSection(true);
  SetContent(rows_);
  connect(rows_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(rows_, &QTreeWidget::itemDoubleClicked, this, [this] { EditEntry(); });
}

std::vector<ScheduleLine> TLinePage::Lines() const {
  std::vector<ScheduleLine> lines;
  for (int i = 0; i < rows_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = rows_->topLevelItem(i);
    // Columns 0, 1 and 2 map to first, second and entry, the same order AppendLine writes them in.
    lines.push_back({row->text(0).toStdString(), row->text(1).toStdString(), row->text(2).toStdString()});
  }
  return lines;
}

void TLinePage::SetLines(const std::vector<ScheduleLine>& lines) {
  rows_->clear();
  for (const ScheduleLine& line : lines) AppendLine(line);
  UpdateButtons();
}

bool TLinePage::HasSelection() const {
  return rows_->currentItem() != nullptr && rows_->currentItem()->isSelected();
}

// Deleting a QTreeWidgetItem also removes it from its tree.
void TLinePage::DeleteEntry() { delete rows_->currentItem(); }

void TLinePage::RunEntry() { Run(SelectedLine().entry); }

ScheduleLine TLinePage::SelectedLine() const {
  const QTreeWidgetItem* row = rows_->currentItem();
  return {row->text(0).toStdString(), row->text(1).toStdString(), row->text(2).toStdString()};
}

void TLinePage::AppendLine(const ScheduleLine& line) {
  rows_->addTopLevelItem(new QTreeWidgetItem(
      {QString::fromStdString(line.first), QString::fromStdString(line.second), QString::fromStdString(line.entry)}));
  // Only the first two columns are fitted; the third, the script, stretches as the header's last
  // section.
  for (int column = 0; column < 2; ++column) rows_->resizeColumnToContents(column);
}

void TLinePage::ReplaceSelectedLine(const ScheduleLine& line) {
  // Callers reach this only after HasSelection, so the current row exists. The row is selected
  // again so the toolbar stays enabled.
  QTreeWidgetItem* row = rows_->currentItem();
  row->setText(0, QString::fromStdString(line.first));
  row->setText(1, QString::fromStdString(line.second));
  row->setText(2, QString::fromStdString(line.entry));
  row->setSelected(true);
}

TWatchPage::TWatchPage(TEditorContext& context, const QString& heading, const QIcon& icon, QWidget* parent)
    : TLinePage(context, heading, icon, QStringLiteral("lvFile"),
                {QStringLiteral("File to monitor"), QStringLiteral("CheckSum"), QStringLiteral("Script to Run")},
                parent) {}

void TWatchPage::AddEntry() {
  TfrmDLGFile dialog(context_.dialogs, this);
  // The dialog is parented to the page and run through the layer's Exec, so tests can answer it.
  // Only Accepted appends the row.
  if (context_.dialogs.Exec(dialog) == QDialog::Accepted) AppendLine(dialog.Line());
}

void TWatchPage::EditEntry() {
  if (!HasSelection()) return;
  TfrmDLGFile dialog(context_.dialogs, this);
  // Preset with the selected row; on Accepted the row is replaced in place, with its stamp
  // computed again by Line.
  dialog.SetLine(SelectedLine());
  if (context_.dialogs.Exec(dialog) == QDialog::Accepted) ReplaceSelectedLine(dialog.Line());
}

TExactPage::TExactPage(TEditorContext& context, const QString& heading, const QIcon& icon, QWidget* parent)
    : TLinePage(context, heading, icon, QStringLiteral("lvTime"),
                {QStringLiteral("Hour"), QStringLiteral("Minute"), QStringLiteral("Script to Run")}, parent) {}

void TExactPage::AddEntry() {
  TfrmDLGExact dialog(context_.dialogs, this);
  const LocalTime now = context_.clock.Now();
  // A new exact-time entry starts at the current hour and minute from the context's clock.
  dialog.SetTime(now.hour, now.minute);
  if (context_.dialogs.Exec(dialog) == QDialog::Accepted) AppendLine(dialog.Line());
}

void TExactPage::EditEntry() {
  if (!HasSelection()) return;
  TfrmDLGExact dialog(context_.dialogs, this);
  dialog.SetLine(SelectedLine());
  if (context_.dialogs.Exec(dialog) == QDialog::Accepted) ReplaceSelectedLine(dialog.Line());
}

}  // namespace velmora::scheduler
