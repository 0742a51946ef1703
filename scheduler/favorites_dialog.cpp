#include "scheduler/favorites_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "inistore/bigini.h"
#include "scheduler/dialog_layer.h"
#include "scheduler/tray_pictures.h"

namespace velmora::scheduler {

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

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OKButtonClick(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(page_, 1);
  layout->addWidget(buttons);

  try {
    page_->SetEntries(ReadEntries(inistore::TBigIniFile(schedule_file_), kSectionFav));
  } catch (const toolkit::Exception& error) {
    context_.dialogs.ShowMessage(this, QString::fromStdString(error.Message()));
  }
  resize(520, 360);
}

void TfrmDLGFav::OKButtonClick() {
  try {
    inistore::TBigIniFile ini(schedule_file_);
    WriteEntries(ini, kSectionFav, page_->Entries());
    ini.UpdateFile();
  } catch (const toolkit::Exception& error) {
    context_.dialogs.ShowMessage(this, QString::fromStdString(error.Message()));
    return;
  }
  accept();
}

}  // namespace velmora::scheduler
