// TfrmDLGSchedule, "Veltimer - Schedule": the selector tree on the left, one page per list
// on the right. It reads the schedule file when created; OK writes all nine lists back,
// Cancel discards every change.
#pragma once

#include <QDialog>
#include <string>

#include "scheduler/entry_pages.h"
#include "scheduler/schedule_file.h"

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmora::scheduler {

class TfrmDLGSchedule : public QDialog {
 public:
  // Pages of nbSched, by index.
  enum Page { kPageHour, kPageQuarter, kPageFive, kPageAppStart, kPageAppStop, kPageFile, kPageNewDay, kPageHalf, kPageExact, kPageCount };

  TfrmDLGSchedule(std::string scheduleFile, TEditorContext context, QWidget* parent = nullptr);

  // The lists as they stand in the editor.
  ScheduleLists Lists() const;
  // Shows the page of the tree's current item; "By Minutes" passes on to its first child.
  void tvSelectorClick();
  // Writes every list and closes; if the file cannot be written, says so and stays open.
  void OKButtonClick();

 private:
  void FormCreate();
  QTreeWidgetItem* AddSelectorItem(QTreeWidgetItem* parent, const QString& caption, int page, const QIcon& icon);

  std::string schedule_file_;
  TEditorContext context_;
  QTreeWidget* tvSelector_;
  QStackedWidget* nbSched_;
  TListPage* plain_[kPageCount] = {};
  TWatchPage* file_page_ = nullptr;
  TExactPage* exact_page_ = nullptr;
};

}  // namespace velmora::scheduler
