// The pages of the schedule and favourites editors: a heading, a toolbar of add, delete,
// edit and run, and the entries. Plain lists hold full paths (TListPage); "On File Change"
// and "On Exact Time" hold rows of three columns (TWatchPage, TExactPage).
//
// Object names: the list is the control name given (lbHour, lvFile ...); the buttons are
// btnAdd, btnDelete, btnEdit and btnRun followed by that name without its two-letter
// prefix (btnAddHour, btnRunFile); the favourites' buttons have no suffix.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include "scheduler/schedule_file.h"

class QListWidget;
class QToolButton;
class QTreeWidget;

namespace velmora::scheduler {

class TClock;
class TDialogLayer;
class TLauncher;

// What the editors need from around them.
struct TEditorContext {
  TDialogLayer& dialogs;
  TLauncher& launcher;
  const TClock& clock;
};

// Shown before a non-script file joins the hourly list.
inline constexpr const char* kOtherExecutableWarning =
    "Warning!\n\rOther executable types will cause an error unless you are using external mode";

class TEntryPage : public QWidget {
 public:
  TEntryPage(TEditorContext& context, const QString& heading, const QIcon& icon, const QString& buttonSuffix,
             QWidget* parent = nullptr);

  // Delete, edit and run are enabled only while an entry is selected.
  void UpdateButtons();

 protected:
  virtual bool HasSelection() const = 0;
  virtual void AddEntry() = 0;
  virtual void EditEntry() = 0;
  virtual void DeleteEntry() = 0;
  virtual void RunEntry() = 0;

  // Places the entries' widget under the toolbar.
  void SetContent(QWidget* content);
  void Run(const std::string& entry);
  // The entry file chooser ("Add Script to Schedule"); on OK fileName is a full path.
  bool ChooseEntryFile(QString& fileName);

  TEditorContext& context_;

 private:
  QToolButton* btnDelete_;
  QToolButton* btnEdit_;
  QToolButton* btnRun_;
};

class TListPage final : public TEntryPage {
 public:
  enum class Warning { None, NonScript };

  TListPage(TEditorContext& context, const QString& heading, const QIcon& icon, const QString& controlName,
            const QString& buttonSuffix, Warning warning = Warning::None, QWidget* parent = nullptr);

  EntryList Entries() const;
  void SetEntries(const EntryList& entries);

 private:
  bool HasSelection() const override;
  void AddEntry() override;
  void EditEntry() override;
  void DeleteEntry() override;
  void RunEntry() override;

  QListWidget* list_;
  Warning warning_;
};

// Rows of three columns: a caption and two sub-items.
class TLinePage : public TEntryPage {
 public:
  TLinePage(TEditorContext& context, const QString& heading, const QIcon& icon, const QString& controlName,
            const QStringList& columns, QWidget* parent = nullptr);

  std::vector<ScheduleLine> Lines() const;
  void SetLines(const std::vector<ScheduleLine>& lines);

 protected:
  bool HasSelection() const override;
  void DeleteEntry() override;
  void RunEntry() override;

  ScheduleLine SelectedLine() const;
  void AppendLine(const ScheduleLine& line);
  void ReplaceSelectedLine(const ScheduleLine& line);

 private:
  QTreeWidget* rows_;
};

class TWatchPage final : public TLinePage {
 public:
  TWatchPage(TEditorContext& context, const QString& heading, const QIcon& icon, QWidget* parent = nullptr);

 private:
  void AddEntry() override;
  void EditEntry() override;
};

class TExactPage final : public TLinePage {
 public:
  TExactPage(TEditorContext& context, const QString& heading, const QIcon& icon, QWidget* parent = nullptr);

 private:
  void AddEntry() override;
  void EditEntry() override;
};

}  // namespace velmora::scheduler
