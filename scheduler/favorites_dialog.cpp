/*
 * Loads the "Fav" entries of the schedule file into one TListPage when the dialog is built, and
 * writes them back only on OK. Both file operations run inside Guarded, so a read failure leaves
 * the list empty and a write failure keeps the dialog open with its edits.
 */
#include "scheduler/favorites_dialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "inistore/bigini.h"
#include "scheduler/dialog_layer.h"
#include "scheduler/tray_pictures.h"

namespace velmora::scheduler {

// The page must receive the member context_, not the parameter, because TEntryPage keeps a
// reference to it that would dangle once this constructor returns.
TfrmDLGFav::TfrmDLGFav(std::string scheduleFile, TEditorContext context, QWidget* parent)
    : QDialog(parent), schedule_file_(std::move(scheduleFile)), context_(context) {
  setObjectName(QStringLiteral("frmDLGFav"));
  setWindowTitle(QStringLiteral("Favorite Scripts Configuration"));
  setWindowIcon(TrayIcon(TrayPicture::Normal));
  setSizeGripEnabled(true);
  setWindowFlag(Qt::Window);

  // The favourites' list box carries the name lbFive, and its buttons no suffix.
  page_ = new TListPage(context_, QStringLiteral("Favorite Scripts"), ToolIcon(ToolPicture::Script),
                        QStringLiteral("lbFive"), QString(), TListPage::Warning::None, this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(page_, 1);
  layout->addWidget(MakeOkCancel(*this, [this] { OKButtonClick(); }));

  context_.dialogs.Guarded(
      this, [this] { page_->SetEntries(ReadEntries(inistore::TBigIniFile(schedule_file_), kSectionFav)); });
  resize(520, 360);
}

void TfrmDLGFav::OKButtonClick() {
  const bool written = context_.dialogs.Guarded(this, [this] {
    inistore::TBigIniFile ini(schedule_file_);
    WriteEntries(ini, kSectionFav, page_->Entries());
    ini.UpdateFile();
  });
  if (written) accept();
}

}  // namespace velmora::scheduler
