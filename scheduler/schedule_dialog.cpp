/*
 * Builds the schedule editor from a selector tree and a stacked widget whose page order follows
 * the Page enum; each tree item carries its page index as Qt::UserRole data. The constructor makes
 * the seven plain list pages from kPlainPages plus the file-watch and exact-time pages, then
 * FormCreate fills them from the schedule file inside the dialog layer's Guarded call.
 * tvSelectorClick turns the tree's current item into a stack index. Lists gathers the pages back
 * into a ScheduleLists, which OKButtonClick saves, closing the dialog only when the write went
 * through.
 */
#include "scheduler/schedule_dialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "inistore/bigini.h"
#include "scheduler/dialog_layer.h"
#include "scheduler/tray_pictures.h"

namespace velmora::scheduler {

namespace {

// The plain lists: page, heading, list box, where the list lives in ScheduleLists.
struct PlainPage {
  // Page enum value; it is both the slot in plain_ and the page's position in nbSched_.
  int page;
  const char* heading;
  // Object name of the list box; the constructor also passes plain.control + 2, the same text
  // without its first two characters, so "lbHour" yields "Hour".
  const char* control;
  // Member pointer, so FormCreate and Lists can fill and read every plain list by looping over the
  // table.
  EntryList ScheduleLists::*list;
  ToolPicture picture;
};

// One row per plain list; the file and exact pages hold three-field lines and are built
// separately. Row order does not matter because each row names its own page.
constexpr PlainPage kPlainPages[] = {
    {TfrmDLGSchedule::kPageHour, "Every 60 Minutes", "lbHour", &ScheduleLists::hour, ToolPicture::Clock},
    {TfrmDLGSchedule::kPageQuarter, "Every 15 Minutes", "lbQuarter", &ScheduleLists::quarter, ToolPicture::Clock},
    {TfrmDLGSchedule::kPageFive, "Every 5 Minutes", "lbFive", &ScheduleLists::fiveMinute, ToolPicture::Clock},
    {TfrmDLGSchedule::kPageAppStart, "On Application Startup", "lbApp", &ScheduleLists::appStart, ToolPicture::Start},
    {TfrmDLGSchedule::kPageAppStop, "On Application Shut Down", "lbAppStop", &ScheduleLists::appStop, ToolPicture::Stop},
    {TfrmDLGSchedule::kPageNewDay, "On New Day", "lbNewDay", &ScheduleLists::newDay, ToolPicture::NewDay},
    {TfrmDLGSchedule::kPageHalf, "Every 30 Minutes", "lbHalf", &ScheduleLists::half, ToolPicture::Clock},
};

}  // namespace

TfrmDLGSchedule::TfrmDLGSchedule(std::string scheduleFile, TEditorContext context, QWidget* parent)
    : QDialog(parent), schedule_file_(std::move(scheduleFile)), context_(context) {
  setObjectName(QStringLiteral("frmDLGSchedule"));
  setWindowTitle(QStringLiteral("Veltimer - Schedule"));
  setWindowIcon(TrayIcon(TrayPicture::Normal));
  setSizeGripEnabled(true);
  // A window of its own in the task bar, though it opens from the tray.
  setWindowFlag(Qt::Window);

  tvSelector_ = new QTreeWidget(this);
  tvSelector_->setObjectName(QStringLiteral("tvSelector"));
  tvSelector_->setHeaderHidden(true);
  tvSelector_->setRootIsDecorated(true);
  tvSelector_->setIconSize(QSize(20, 20));
  // The "By Minutes" parent also carries kPageHour, but tvSelectorClick never shows a parent's
  // page and moves on to its first child.
  QTreeWidgetItem* minutes = AddSelectorItem(nullptr, QStringLiteral("By Minutes"), kPageHour, ToolIcon(ToolPicture::Clock));
  AddSelectorItem(minutes, QStringLiteral("Every 60 Minutes"), kPageHour, ToolIcon(ToolPicture::Clock));
  AddSelectorItem(minutes, QStringLiteral("Every 30 Minutes"), kPageHalf, ToolIcon(ToolPicture::Clock));
  AddSelectorItem(minutes, QStringLiteral("Every 15 Minutes"), kPageQuarter, ToolIcon(ToolPicture::Clock));
  AddSelectorItem(minutes, QStringLiteral("Every 5 Minutes"), kPageFive, ToolIcon(ToolPicture::Clock));
  AddSelectorItem(nullptr, QStringLiteral("On App Startup"), kPageAppStart, ToolIcon(ToolPicture::Start));
  AddSelectorItem(nullptr, QStringLiteral("On App Shut Down"), kPageAppStop, ToolIcon(ToolPicture::Stop));
  AddSelectorItem(nullptr, QStringLiteral("On File Change"), kPageFile, ToolIcon(ToolPicture::FileWatch));
  AddSelectorItem(nullptr, QStringLiteral("On New Day"), kPageNewDay, ToolIcon(ToolPicture::NewDay));
  AddSelectorItem(nullptr, QStringLiteral("On Exact Time"), kPageExact, ToolIcon(ToolPicture::Clock));
  tvSelector_->expandAll();
  tvSelector_->setMinimumWidth(190);

  nbSched_ = new QStackedWidget(this);
  nbSched_->setObjectName(QStringLiteral("nbSched"));
  // Indexed by Page so that adding in index order makes stack index equal the enum value; the
  // seven table rows plus the file and exact pages fill all nine slots.
  QWidget* pages[kPageCount] = {};
  for (const PlainPage& plain : kPlainPages) {
    // Only the hourly list is built with the NonScript warning; every other plain page gets None.
    const auto warning = plain.page == kPageHour ? TListPage::Warning::NonScript : TListPage::Warning::None;
    plain_[plain.page] = new TListPage(context_, QString::fromLatin1(plain.heading), ToolIcon(plain.picture),
                                       QString::fromLatin1(plain.control), QString::fromLatin1(plain.control + 2),
                                       warning, nbSched_);
    pages[plain.page] = plain_[plain.page];
  }
  file_page_ = new TWatchPage(context_, QStringLiteral("On File Change"), ToolIcon(ToolPicture::FileWatch), nbSched_);
  exact_page_ = new TExactPage(context_, QStringLiteral("On Exact Time"), ToolIcon(ToolPicture::Clock), nbSched_);
  pages[kPageFile] = file_page_;
  pages[kPageExact] = exact_page_;
  // Adds in index order, which is what lets tvSelectorClick use the stored page number directly as
  // the stack index.
  for (QWidget* page : pages) nbSched_->addWidget(page);

  auto* splitter = new QSplitter(this);
  splitter->addWidget(tvSelector_);
  splitter->addWidget(nbSched_);
  splitter->setStretchFactor(1, 1);
  splitter->setChildrenCollapsible(false);
  splitter->setSizes({200, 560});

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addWidget(MakeOkCancel(*this, [this] { OKButtonClick(); }));

  // Connected before FormCreate, so the setCurrentItem call there already runs tvSelectorClick
  // through this signal.
  connect(tvSelector_, &QTreeWidget::currentItemChanged, this, [this] { tvSelectorClick(); });
  FormCreate();

  resize(760, 460);
  // With no primary screen the dialog keeps its default position.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

QTreeWidgetItem* TfrmDLGSchedule::AddSelectorItem(QTreeWidgetItem* parent, const QString& caption, int page,
                                                  const QIcon& icon) {
  // A null parent makes a top-level item of the tree.
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvSelector_);
  item->setText(0, caption);
  item->setIcon(0, icon);
  item->setData(0, Qt::UserRole, page);
  return item;
}

void TfrmDLGSchedule::FormCreate() {
  ScheduleLists lists;
  // If the load does not complete, lists stays as constructed, with every list empty, and the
  // pages are filled from that.
  context_.dialogs.Guarded(this, [&] { lists = ScheduleLists::Load(inistore::TBigIniFile(schedule_file_)); });
  for (const PlainPage& plain : kPlainPages) plain_[plain.page]->SetEntries(lists.*plain.list);
  file_page_->SetLines(lists.file);
  exact_page_->SetLines(lists.exact);
  // Top-level item 0 is "By Minutes" and its child 0 is "Every 60 Minutes", so the editor opens on
  // the hourly page.
  tvSelector_->setCurrentItem(tvSelector_->topLevelItem(0)->child(0));
  tvSelectorClick();
}

void TfrmDLGSchedule::tvSelectorClick() {
  QTreeWidgetItem* item = tvSelector_->currentItem();
  if (item == nullptr) return;
  if (item->childCount() > 0) {
    // Returning here keeps the parent's own page index from being shown after the child has been
    // handled.
    tvSelector_->setCurrentItem(item->child(0));  // comes back here with the child
    return;
  }
  nbSched_->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
}

ScheduleLists TfrmDLGSchedule::Lists() const {
  ScheduleLists lists;
  for (const PlainPage& plain : kPlainPages) lists.*plain.list = plain_[plain.page]->Entries();
  lists.file = file_page_->Lines();
  lists.exact = exact_page_->Lines();
  return lists;
}

void TfrmDLGSchedule::OKButtonClick() {
  // Guarded reports whether the write ran through; only then is the dialog accepted, otherwise it
  // stays open with the edits intact.
  const bool written = context_.dialogs.Guarded(this, [this] {
    inistore::TBigIniFile ini(schedule_file_);
    Lists().Save(ini);
    ini.UpdateFile();
  });
  if (written) accept();
}

}  // namespace velmora::scheduler
