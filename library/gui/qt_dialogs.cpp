/*
 * Implements the shell's dialogs with Qt widgets and with the library's TfrmAsk and TfrmUserPass.
 * Each method builds its dialog on the stack, with the active window as its owner, and sends it
 * through RunModal so that an answerer can stand in for the user. A rejected result becomes
 * nullopt or false. The file dialogs share the filter conversion of NameFilters and the result
 * reading of ChosenFile.
 */
#include "library/gui/qt_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "library/dialogs/ask.h"
#include "library/dialogs/user_pass.h"
#include "library/gui/dialog_runner.h"

namespace velmora::library::gui {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Dialogs belong to the application; they centre on the window in use when there is one.
QWidget* Owner() { return QApplication::activeWindow(); }

std::optional<std::string> ChosenFile(QFileDialog& dialog) {
  // Cancelling, or accepting with nothing selected, gives nullopt; otherwise the result is the
  // first selected path.
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst().toStdString();
}

void PrepareFileDialog(QFileDialog& dialog, const std::string& filter) {
  const QStringList filters = NameFilters(filter);
  // An empty or malformed filter leaves the dialog with the filters Qt gives it by default.
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
}

}  // namespace

QStringList NameFilters(const std::string& filter) {
  const QStringList parts = Text(filter).split('|');
  QStringList filters;
  // Parts pair up as description and pattern, and an odd last part has no pattern and is skipped.
  // For example, "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log)" and "All (*)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == "*.*") pattern = "*";
    }
    filters << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
  }
  return filters;
}

void QtDialogs::Message(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), Text(text), QMessageBox::Ok, Owner());
  // Plain text, so markup-like characters in the message are shown as typed.
  box.setTextFormat(Qt::PlainText);
  RunModal(box);
}

std::optional<std::string> QtDialogs::Input(const std::string& caption, const std::string& prompt,
                                            const std::string& defaultText) {
  QInputDialog dialog(Owner());
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(Text(caption));
  dialog.setLabelText(Text(prompt));
  dialog.setTextValue(Text(defaultText));
  if (RunModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.textValue().toStdString();
}

int QtDialogs::Ask(const std::string& tipText) {
  dialogs::TfrmAsk form(Owner());
  form.SetQuestion(Text(tipText));
  return RunModal(form);
}

bool QtDialogs::UserPass(std::string& username, std::string& password) {
  dialogs::TfrmUserPass form;
  form.SetUsername(Text(username));
  form.SetPassword(Text(password));
  // Both fields change only when the form closes with kModalOk; otherwise they keep the caller's
  // values.
  if (RunModal(form) != dialogs::kModalOk) return false;
  username = form.Username().toStdString();
  password = form.Password().toStdString();
  return true;
}

std::optional<std::string> QtDialogs::OpenFile(const std::string& title, const std::string& filter) {
  QFileDialog dialog(Owner(), Text(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  PrepareFileDialog(dialog, filter);
  return ChosenFile(dialog);
}

std::optional<std::string> QtDialogs::SaveFile(const std::string& title, const std::string& filter,
                                               const std::string& defaultExtension) {
  QFileDialog dialog(Owner(), Text(title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QString suffix = Text(defaultExtension);
  // Qt's default suffix takes no leading dot, so ".txt" becomes "txt".
  if (suffix.startsWith('.')) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  PrepareFileDialog(dialog, filter);
  return ChosenFile(dialog);
}

std::optional<TColor> QtDialogs::Color(const std::string& title) {
  QColorDialog dialog(Qt::black, Owner());
  dialog.setWindowTitle(Text(title));
  if (RunModal(dialog) != QDialog::Accepted) return std::nullopt;
  // The dialog starts at black. For example, red 0x12, green 0x34 and blue 0x56 pack to 0x563412,
  // with red in the lowest byte.
  const QColor chosen = dialog.currentColor();
  // Colours are $00BBGGRR.
  return static_cast<TColor>(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

}  // namespace velmora::library::gui
