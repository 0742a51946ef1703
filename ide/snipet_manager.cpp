/*
 * Drives the snippet list widget: Refresh rebuilds its rows from the snippet folder and keeps the
 * selection by file path, and each command takes the selected row's file path, acts on that file
 * through the snippet functions and refreshes. The active editor is the source of a new snippet's
 * text and the target of an insert. Exceptions from the file functions are not caught here and
 * leave the command unfinished.
 */
#include "ide/snipet_manager.h"

#include <Qsci/qsciscintilla.h>

#include <QDate>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "ide/dialogs.h"
#include "ide/main_form.h"
#include "ide/project_dialogs.h"
#include "ide/snipets.h"
#include "ide/source_frame.h"
#include "toolkit/core/exceptions.h"

namespace velmora::ide {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

enum TSnipetColumn { kColumnName, kColumnFile, kColumnAuthor };

}  // namespace

TSnipetManager::TSnipetManager(TfrmMain& main, QTreeWidget* list, std::string folder)
    : QObject(&main), main_(main), list_(list), folder_(std::move(folder)) {
  list_->setHeaderLabels({QStringLiteral("Snipet Name"), QStringLiteral("Filename"), QStringLiteral("Author")});
  list_->setColumnWidth(kColumnName, 125);
  list_->setColumnWidth(kColumnFile, 255);
  list_->setColumnWidth(kColumnAuthor, 150);
  list_->setAllColumnsShowFocus(true);
  // A double-click runs Insert inside main_.RunGuarded.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { main_.RunGuarded([this] { Insert(); }); });
}

std::string TSnipetManager::SelectedFile() const {
  const QTreeWidgetItem* item = list_->currentItem();
  return item == nullptr ? std::string() : ToUtf8(item->text(kColumnFile));
}

// Every row is checked, so when two rows hold the same path the last one becomes current; no match
// leaves the current item as it is.
void TSnipetManager::Select(const std::string& fileName) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (ToUtf8(list_->topLevelItem(i)->text(kColumnFile)) == fileName) list_->setCurrentItem(list_->topLevelItem(i));
  }
}

// The selection is remembered by file path before clear() drops the rows, then looked up again
// among the new ones.
void TSnipetManager::Refresh() {
  const std::string selected = SelectedFile();
  list_->clear();
  for (const TSnipetEntry& entry : ListSnipets(folder_, CurrentUserName())) {
    auto* item = new QTreeWidgetItem(list_, {FromUtf8(entry.caption), FromUtf8(entry.fileName), FromUtf8(entry.author)});
    item->setIcon(kColumnName, main_.Image(kImageSnipet));
    item->setToolTip(kColumnFile, FromUtf8(entry.fileName));
  }
  Select(selected);
}

void TSnipetManager::Add() {
  TframeSource* editor = main_.ActiveEditor();
  // Without an active editor or a snippet folder there is nowhere to take the text from or to
  // store it.
  if (editor == nullptr || folder_.empty()) return;
  TSnipet snipet;
  snipet.createdBy = CurrentUserName();
  snipet.createdOn = ShortDate(QDate::currentDate());
  snipet.content = SnipetLines(ToUtf8(editor->Editor()->selectedText()));
  TfrmDLGSnipet dialog(snipet, &main_);
  if (main_.Dialogs().Exec(dialog) != QDialog::Accepted) return;
  snipet = dialog.Snipet();
  // Raises for a name with "/" before anything is written; the name of an existing snippet writes
  // into that snippet's file.
  const std::string fileName = SnipetFileName(folder_, snipet.name);
  WriteSnipet(fileName, snipet);
  Refresh();
  // The new snippet is selected after Refresh restored the previous selection.
  Select(fileName);
}

void TSnipetManager::Edit() {
  const std::string fileName = SelectedFile();
  if (fileName.empty()) return;
  TSnipet defaults;
  const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Used only when the file stores no Name; the tick is milliseconds of the steady clock, e.g.
  // "Untitled_123456".
  defaults.name = "Untitled_" + std::to_string(tick.count());
  defaults.createdBy = CurrentUserName();
  defaults.createdOn = ShortDate(QDate::currentDate());
  TfrmDLGSnipet dialog(ReadSnipet(fileName, defaults), &main_);
  if (main_.Dialogs().Exec(dialog) != QDialog::Accepted) return;
  // A changed name stays inside the file; the file keeps its name.
  WriteSnipet(fileName, dialog.Snipet());
  Refresh();
}

void TSnipetManager::Delete() {
  const std::string fileName = SelectedFile();
  if (fileName.empty() || !main_.Dialogs().Ask(&main_, QStringLiteral("Are you sure?"))) return;
  std::error_code error;
  // remove gives false without an error for a file that is already gone, which then simply
  // disappears from the list.
  if (!std::filesystem::remove(fileName, error) && error) {
    throw toolkit::EInOutError("Cannot delete " + fileName + ": " + error.message(), error.value());
  }
  Refresh();
}

void TSnipetManager::Insert() {
  TframeSource* editor = main_.ActiveEditor();
  const std::string fileName = SelectedFile();
  if (editor == nullptr || fileName.empty()) return;
  // With empty defaults, missing header keys stay empty; only the content is inserted, replacing
  // the editor's selection or going in at the caret.
  editor->InsertText(SnipetText(ReadSnipet(fileName, TSnipet{})));
}

}  // namespace velmora::ide
