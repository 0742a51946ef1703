// Velpad's dialogs and the one layer every modal dialog goes through, so tests answer
// message boxes, questions and file choosers by overriding Exec, and record what the
// desktop was asked to open by overriding OpenUrl. The question dialog is the library's
// TfrmAsk, the one scripts get from dlgAsk.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <functional>

class QDialogButtonBox;
class QFileDialog;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;

namespace velmora::ide {

// OK and Cancel ("OKButton", "CancelButton") that accept and reject the dialog.
QDialogButtonBox* OkCancelButtons(QDialog& dialog);
// Lays a dialog out as a selector tree beside its pages, above OK and Cancel.
void LayOutSelectorDialog(QDialog& dialog, QTreeWidget* selector, QStackedWidget* pages);

// TfrmDLGGoto: "Goto Line" with a number box.
class TfrmDLGGoto final : public QDialog {
  Q_OBJECT

 public:
  TfrmDLGGoto(int line, int lineCount, QWidget* parent = nullptr);
  int Line() const;

 private:
  QSpinBox* line_;
};

// TfrmDLGOptions: "Options", a tree of four entries beside four empty pages. Nothing is
// read or stored yet.
class TfrmDLGOptions final : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDLGOptions(QWidget* parent = nullptr);
};

// The find and replace dialogs stay open beside the editor. Each button press sets the
// options of that press (replace, replace all) and raises its signal.
class TFindDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TFindDialog(QWidget* parent, bool withReplace = false);

  QString FindText() const { return find_->text(); }
  void SetFindText(const QString& text) { find_->setText(text); }
  QString ReplaceText() const;
  bool MatchCase() const { return match_case_->isChecked(); }
  bool ReplaceAll() const { return replace_all_; }

 signals:
  void Find();
  void Replace();

 private:
  QLineEdit* find_;
  QLineEdit* replace_ = nullptr;
  QCheckBox* match_case_;
  bool replace_all_ = false;
};

class TDialogLayer {
 public:
  virtual ~TDialogLayer() = default;

  // Shows the dialog modally and returns its result.
  virtual int Exec(QDialog& dialog);
  // Hands a file or web address to the desktop's default handler.
  virtual bool OpenUrl(const QUrl& url);

  void Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text);
  // The question dialog (TfrmAsk); true when the answer is Yes.
  bool Ask(QWidget* parent, const QString& question);
  // File choosers by object name; fileName presets the choice and receives the full path.
  bool OpenFileName(QWidget* parent, const QString& objectName, const QString& title, const QString& filter,
                    QString& fileName);
  bool SaveFileName(QWidget* parent, const QString& objectName, const QString& title, const QString& filter,
                    const QString& defaultSuffix, QString& fileName);
  bool Directory(QWidget* parent, const QString& objectName, QString& folder);
  // Runs a command; an error that escapes it (a file that cannot be read or written) is
  // shown in an error box and the command stops there. True when the command finished.
  bool Guarded(QWidget* parent, const std::function<void()>& command);

 private:
  // Presets the chooser to fileName, shows it and takes the chosen path.
  bool Choose(QFileDialog& dialog, QString& fileName);
};

// Message boxes that stand for the program itself carry its name.
inline constexpr const char* kProgramCaption = "Velpad";

}  // namespace velmora::ide
