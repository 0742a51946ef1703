/*
 * Drives Veltimer from a tray icon, or from a small window where there is no tray. Its menu opens
 * the schedule and favourites editors, lists the favourites, suspends scheduling and exits. Three
 * timers call the trigger object's ticks; they are built here but run only between Start and
 * Close. The file timer also pauses while a file tick or the schedule editor holds it. The
 * triggers call back through hooks that change the icon, let events through during long work and
 * report each problem once.
 */
#include "scheduler/main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <iostream>

#include "inistore/bigini.h"
#include "scheduler/dialog_layer.h"
#include "scheduler/favorites_dialog.h"
#include "scheduler/schedule_dialog.h"
#include "scheduler/tray_pictures.h"
#include "toolkit/core/fileio.h"

namespace velmora::scheduler {

namespace {

constexpr int kScheduleInterval = 750;
constexpr int kExactInterval = 850;
constexpr int kFileInterval = 2000;

constexpr const char* kNoTrayText =
    "Veltimer is running, but this desktop has no system tray to show its icon in.\n"
    "The schedule runs as usual. Use the menu below to configure the schedule and your "
    "favourites, to suspend scheduling or to exit.\nClosing this window exits Veltimer.";

// The window shown where there is no tray: its close button exits Veltimer.
class TfrmNoTray final : public QWidget {
 public:
  explicit TfrmNoTray(std::function<void()> onClose) : on_close_(std::move(onClose)) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (on_close_) on_close_();
  }

 private:
  std::function<void()> on_close_;
};

QString MenuCaption(const QString& fileName) {
  QString caption = QFileInfo(fileName).completeBaseName();
  // Doubling "&" keeps it literal in a menu, where a single one marks a shortcut; e.g.
  // "/s/A&B.Velmora" gives "A&&B", shown as A&B.
  return caption.replace(u'&', QStringLiteral("&&"));
}

}  // namespace

// Members initialize in declaration order, so schedule_file_ must be declared before triggers_,
// which takes scheduleFile by move.
TfrmMain::TfrmMain(std::string scheduleFile, TClock& clock, TLauncher& launcher, TDialogLayer& dialogs,
                   QObject* parent)
    : QObject(parent),
      schedule_file_(scheduleFile),
      dialogs_(dialogs),
      launcher_(launcher),
      context_{dialogs, launcher, clock},
      triggers_(std::move(scheduleFile), clock, launcher,
                TriggerHooks{[this](TrayPicture picture) { ShowPicture(picture); },
                             [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); },
                             [this](const std::string& problem) { ReportProblem(problem); }}) {
  setObjectName(QStringLiteral("frmMain"));
  BuildMenu();

  sysTray_ = new QSystemTrayIcon(TrayIcon(TrayPicture::Normal), this);
  sysTray_->setObjectName(QStringLiteral("sysTray"));
  sysTray_->setToolTip(QStringLiteral("Right click icon for options"));
  sysTray_->setContextMenu(popTray_);
  connect(sysTray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) mnuScheduleClick();
  });

  const auto makeTimer = [this](const char* name, int interval, void (TfrmMain::*handler)()) {
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, handler);
    return timer;
  };
  tmrSchedule_ = makeTimer("tmrSchedule", kScheduleInterval, &TfrmMain::tmrScheduleTimer);
  tmrExact_ = makeTimer("tmrExact", kExactInterval, &TfrmMain::tmrExactTimer);
  tmrFile_ = makeTimer("tmrFile", kFileInterval, &TfrmMain::tmrFileTimer);
}

TfrmMain::~TfrmMain() {
  no_tray_window_.reset();  // its menu button refers to the menu
  // popTray_ was created without a parent, so nothing else deletes it.
  delete popTray_;
}

void TfrmMain::BuildMenu() {
  popTray_ = new QMenu;
  popTray_->setObjectName(QStringLiteral("popTray"));
  const auto addAction = [this](QMenu* menu, const char* name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };

  mnuFavScripts_ = popTray_->addMenu(ToolIcon(ToolPicture::Script), QStringLiteral("Favorite Scripts"));
  mnuFavScripts_->setObjectName(QStringLiteral("mnuFavScripts"));
  mnuFavScripts_->menuAction()->setObjectName(QStringLiteral("mnuFavScriptsItem"));
  mnuFavSeparator_ = popTray_->addSeparator();
  mnuFavSeparator_->setObjectName(QStringLiteral("mnuFavSeparator"));
  mnuSchedule_ = addAction(popTray_, "mnuSchedule", QStringLiteral("Configure Schedule"));
  mnuFavorites_ = addAction(popTray_, "mnuFavorites", QStringLiteral("Configure Favorites"));
  popTray_->addSeparator();
  // Kept only so that "Options"/"External" is stored as before; never shown.
  QMenu* options = popTray_->addMenu(QStringLiteral("Options"));
  options->menuAction()->setObjectName(QStringLiteral("mnuOptions"));
  // The hidden Options menu still carries mnuExternal_, whose checked state (true unless changed)
  // is handed to the triggers at Close.
  options->menuAction()->setVisible(false);
  mnuExternal_ = addAction(options, "mnuExternal", QStringLiteral("Use External Runtime"));
  mnuExternal_->setCheckable(true);
  mnuExternal_->setChecked(true);
  popTray_->addSeparator()->setVisible(false);
  mnuSuspend_ = addAction(popTray_, "mnuSuspend", QStringLiteral("Suspend"));
  mnuSuspend_->setCheckable(true);
  popTray_->addSeparator();
  mnuExit_ = addAction(popTray_, "mnuExit", QStringLiteral("Exit Veltimer"));

  connect(popTray_, &QMenu::aboutToShow, this, [this] { popTrayPopup(); });
  connect(mnuSchedule_, &QAction::triggered, this, [this] { mnuScheduleClick(); });
  connect(mnuFavorites_, &QAction::triggered, this, [this] { mnuFavoritesClick(); });
  // Toggling, by click or through mnuSuspendClick, passes the new state straight to the triggers.
  connect(mnuSuspend_, &QAction::toggled, this, [this](bool suspended) { triggers_.SetSuspended(suspended); });
  connect(mnuExit_, &QAction::triggered, this, [this] { mnuExitClick(); });
  // Hidden until the first popup finds a favourite.
  mnuFavScripts_->menuAction()->setVisible(false);
  mnuFavSeparator_->setVisible(false);
}

void TfrmMain::Start() {
  if (started_) return;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    sysTray_->show();
  } else {
    ShowNoTrayWindow();
  }
  triggers_.Startup();
  {
    const QSignalBlocker quiet(mnuSuspend_);  // the triggers read the state themselves
    mnuSuspend_->setChecked(triggers_.Suspended());
  }
  ShowPicture(triggers_.IdlePicture());
  started_ = true;
  tmrSchedule_->start();
  tmrExact_->start();
  // If an editor already holds the file timer, it is left stopped, and ReleaseFileTimer starts it
  // when the last hold ends.
  if (file_timer_holds_ == 0) tmrFile_->start();
}

void TfrmMain::Close() {
  if (closed_) return;
  closed_ = true;
  // The timers stop first, so no tick runs during or after Shutdown. closed_ makes any later call
  // return at once.
  for (QTimer* timer : {tmrSchedule_, tmrExact_, tmrFile_}) timer->stop();
  // The External switch is handed over before Shutdown, so Shutdown sees the menu's final state.
  triggers_.SetUseExternalRuntime(mnuExternal_->isChecked());
  triggers_.Shutdown();
  sysTray_->hide();
  if (no_tray_window_) no_tray_window_->hide();
}

void TfrmMain::ShowNoTrayWindow() {
  std::cerr << "veltimer: this desktop has no system tray; the schedule runs and Veltimer shows a small window "
               "with its menu instead.\n";
  // Closing this window exits Veltimer by the same path as the menu's Exit item.
  auto window = std::make_unique<TfrmNoTray>([this] { mnuExitClick(); });
  window->setObjectName(QStringLiteral("frmNoTray"));
  window->setWindowTitle(QStringLiteral("Veltimer"));
  window->setWindowIcon(TrayIcon(picture_));
  auto* text = new QLabel(QString::fromLatin1(kNoTrayText), window.get());
  text->setObjectName(QStringLiteral("lblNoTray"));
  text->setWordWrap(true);
  no_tray_problem_ = new QLabel(window.get());
  no_tray_problem_->setObjectName(QStringLiteral("lblProblem"));
  no_tray_problem_->setWordWrap(true);
  no_tray_problem_->setStyleSheet(QStringLiteral("color: #b02020"));
  no_tray_problem_->hide();
  auto* menu = new QPushButton(TrayIcon(TrayPicture::Normal), QStringLiteral("Veltimer Menu"), window.get());
  menu->setObjectName(QStringLiteral("btnMenu"));
  menu->setMenu(popTray_);
  auto* layout = new QVBoxLayout(window.get());
  layout->addWidget(text);
  layout->addWidget(no_tray_problem_);
  layout->addWidget(menu, 0, Qt::AlignLeft);
  text->setMinimumWidth(420);  // wrapped text needs a width before its height is known
  window->adjustSize();
  window->show();
  no_tray_window_ = std::move(window);
}

void TfrmMain::popTrayPopup() {
  // The submenu is rebuilt at each popup, so changes to the schedule file show the next time the
  // menu opens.
  mnuFavScripts_->clear();
  EntryList favorites;
  try {
    favorites = ReadEntries(inistore::TBigIniFile(schedule_file_), kSectionFav);
  } catch (const toolkit::Exception& error) {
    // A read failure is reported and leaves the list empty; the rest of the menu still shows.
    ReportProblem(error.Message());
  }
  for (const std::string& favorite : favorites) {
    // Favourites whose file is missing are left out of the menu.
    if (!toolkit::FileExists(favorite)) continue;
    const QString fileName = QString::fromStdString(favorite);
    QAction* item = mnuFavScripts_->addAction(ToolIcon(ToolPicture::Script), MenuCaption(fileName));
    item->setData(fileName);
    connect(item, &QAction::triggered, this, [this, fileName] { mnuFavItemClick(fileName); });
  }
  const bool any = !mnuFavScripts_->actions().isEmpty();
  mnuFavScripts_->menuAction()->setVisible(any);
  mnuFavSeparator_->setVisible(any);
}

void TfrmMain::mnuFavItemClick(const QString& fileName) {
  const std::string file = fileName.toStdString();
  // Existence is checked again because the file can vanish between the popup and the click.
  if (toolkit::FileExists(file)) launcher_.Start(file);
}

bool TfrmMain::RaiseIfOpen(QDialog* editor) {
  // The editor pointers are set only while their Exec runs. Exec is a nested event loop, so the
  // tray menu can ask again; the open editor is then brought forward instead of a second one being
  // made.
  if (editor == nullptr) return false;
  editor->raise();
  editor->activateWindow();
  return true;
}

void TfrmMain::mnuScheduleClick() {
  if (RaiseIfOpen(schedule_editor_)) return;
  TfrmDLGSchedule editor(schedule_file_, context_);
  schedule_editor_ = &editor;
  // File ticks pause while the watch rows are edited, and resume when the editor closes.
  HoldFileTimer();
  dialogs_.Exec(editor);
  ReleaseFileTimer();
  schedule_editor_ = nullptr;
}

void TfrmMain::mnuFavoritesClick() {
  if (RaiseIfOpen(favorites_editor_)) return;
  TfrmDLGFav editor(schedule_file_, context_);
  favorites_editor_ = &editor;
  dialogs_.Exec(editor);
  favorites_editor_ = nullptr;
}

// toggle emits toggled, which passes the state on through the connection made in BuildMenu.
void TfrmMain::mnuSuspendClick() { mnuSuspend_->toggle(); }

void TfrmMain::mnuExitClick() {
  if (on_exit_) {
    on_exit_();
  } else {
    // Quitting emits aboutToQuit, which main connects to Close.
    QCoreApplication::quit();
  }
}

void TfrmMain::tmrScheduleTimer() { triggers_.ScheduleTick(); }

void TfrmMain::tmrExactTimer() {
  // The timer is stopped for the length of the tick, so events let through by the hook cannot
  // start another exact tick inside this one. After Close it stays stopped.
  tmrExact_->stop();
  triggers_.ExactTick();
  if (started_ && !closed_) tmrExact_->start();
}

void TfrmMain::tmrFileTimer() {
  HoldFileTimer();
  triggers_.FileTick();
  ReleaseFileTimer();
}

void TfrmMain::HoldFileTimer() {
  // The count lets holds nest: with two holds, the first release leaves 1 and the timer stopped,
  // and the second reaches 0 and restarts it.
  ++file_timer_holds_;
  tmrFile_->stop();
}

void TfrmMain::ReleaseFileTimer() {
  if (--file_timer_holds_ == 0 && started_ && !closed_) tmrFile_->start();
}

void TfrmMain::ShowPicture(TrayPicture picture) {
  // Repeated calls with the same picture change nothing.
  if (picture == picture_) return;
  picture_ = picture;
  const QIcon icon = TrayIcon(picture);
  sysTray_->setIcon(icon);
  if (no_tray_window_) no_tray_window_->setWindowIcon(icon);
}

void TfrmMain::ReportProblem(const std::string& problem) {
  // reported_ keeps every message already shown, so each distinct problem is printed and shown
  // once per run, however often the triggers report it.
  if (!reported_.insert(problem).second) return;
  std::cerr << "veltimer: " << problem << '\n';
  const QString text = QString::fromStdString(problem);
  if (no_tray_problem_ != nullptr) {
    no_tray_problem_->setText(text);
    no_tray_problem_->show();
  } else if (sysTray_->isVisible()) {
    sysTray_->showMessage(QStringLiteral("Veltimer"), text, QSystemTrayIcon::Warning);
  }
}

}  // namespace velmora::scheduler
