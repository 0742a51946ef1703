// The dialogs of projects, snippets and to-dos: the project properties, the snippet editor
// and the to-do editor. Each is filled from a plain value and gives one back, so the
// windows that use them and the tests that answer them share no widget code.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <string>

#include "ide/project.h"
#include "ide/snipets.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QsciScintilla;

namespace velmora::ide {

// The system's short date format, with the year always in four digits so that a stored
// date reads back as the same day.
QString ShortDateFormat();
std::string ShortDate(const QDate& date);
// The current date and time in the short formats.
std::string ShortDateTimeNow();
// The user's login name.
std::string CurrentUserName();

// TfrmDLGProjectProperties: "Project Properties". The selector's entries show the page
// whose number is their state index: 0 "General Properties", 3 "Project Notes".
class TfrmDLGProjectProperties final : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDLGProjectProperties(const TProjectHeader& header, QWidget* parent = nullptr);
  TProjectHeader Header() const;

 private:
  QTreeWidget* selector_;
  QStackedWidget* pages_;
  QLineEdit* name_;
  QLineEdit* description_;
  QLineEdit* created_by_;
  QLineEdit* modified_by_;
  QDateEdit* created_date_;
  QDateEdit* modified_date_;
  QComboBox* category_;
  QComboBox* sub_category_;
  QPlainTextEdit* notes_;
};

// TfrmDLGSnipet: "Snipet Editor". OK needs a name.
class TfrmDLGSnipet final : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDLGSnipet(const TSnipet& snipet, QWidget* parent = nullptr);
  TSnipet Snipet() const;

 private:
  QLineEdit* name_;
  QLineEdit* created_by_;
  QDateEdit* created_on_;
  QsciScintilla* content_;
  QPushButton* ok_;
};

// TfrmDLGToDo: "To Do Edit". The title takes no "|", which would split the stored entry;
// the notes are one line of at most 255 characters, and Enter presses OK.
class TfrmDLGToDo final : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDLGToDo(const TToDo& toDo, QWidget* parent = nullptr);
  // The mark, the title and the notes; the date is the caller's.
  TToDo ToDo() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void KeepNotesOneLine();

  QCheckBox* complete_;
  QLineEdit* title_;
  QPlainTextEdit* notes_;
};

}  // namespace velmora::ide
