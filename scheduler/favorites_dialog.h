// TfrmDLGFav, "Favorite Scripts Configuration": the "Fav" list of the schedule file.
// OK writes the list back; Cancel discards the changes.
#pragma once

#include <QDialog>
#include <string>

#include "scheduler/entry_pages.h"

namespace velmora::scheduler {

class TfrmDLGFav : public QDialog {
 public:
  TfrmDLGFav(std::string scheduleFile, TEditorContext context, QWidget* parent = nullptr);

  EntryList Favorites() const { return page_->Entries(); }
  // Writes "Fav" and closes; if the file cannot be written, says so and stays open.
  void OKButtonClick();

 private:
  std::string schedule_file_;
  TEditorContext context_;
  TListPage* page_;
};

}  // namespace velmora::scheduler
