// TfrmMain: Veltimer's never-shown main window. It owns the tray icon and its menu, the
// three timers that drive TScheduleTriggers, and the two editors (at most one of each).
//
// Where the desktop has no system tray, it says so once on stderr and shows a small window
// with the same menu instead, so the schedule keeps running in plain sight.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "scheduler/entry_pages.h"
#include "scheduler/triggers.h"

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace velmora::scheduler {

class TfrmMain : public QObject {
 public:
  TfrmMain(std::string scheduleFile, TClock& clock, TLauncher& launcher, TDialogLayer& dialogs,
           QObject* parent = nullptr);
  ~TfrmMain() override;

  // FormCreate: the tray (or the no-tray window), the start-up list, then the timers.
  void Start();
  // FormClose: stores the switches and runs the shut-down list. Runs once.
  void Close();

  // The tray menu's handlers.
  void popTrayPopup();
  void mnuFavItemClick(const QString& fileName);
  void mnuScheduleClick();
  void mnuFavoritesClick();
  void mnuSuspendClick();
  // Asks the application to quit; Close then runs from the application's last moments.
  void mnuExitClick();

  // The timers' handlers; each switches its own timer off while it works.
  void tmrScheduleTimer();
  void tmrExactTimer();
  void tmrFileTimer();

  TScheduleTriggers& Triggers() { return triggers_; }
  QMenu* popTray() const { return popTray_; }
  QSystemTrayIcon* sysTray() const { return sysTray_; }
  QTimer* tmrSchedule() const { return tmrSchedule_; }
  QTimer* tmrExact() const { return tmrExact_; }
  QTimer* tmrFile() const { return tmrFile_; }
  // The small window shown in place of the tray, or null when the tray exists.
  QWidget* frmNoTray() const { return no_tray_window_.get(); }
  // The open editors, or null.
  QDialog* ScheduleEditor() const { return schedule_editor_; }
  QDialog* FavoritesEditor() const { return favorites_editor_; }
  TrayPicture Picture() const { return picture_; }

  // Replaces what mnuExitClick does (the default quits the application).
  void SetOnExit(std::function<void()> onExit) { on_exit_ = std::move(onExit); }

 private:
  void BuildMenu();
  void ShowNoTrayWindow();
  void ShowPicture(TrayPicture picture);
  void ReportProblem(const std::string& problem);
  // Holds the file timer off while an editor is open or a file tick works; nested holds
  // keep it off until the last one ends.
  void HoldFileTimer();
  void ReleaseFileTimer();
  // Brings an open editor to the front; false when it is not open.
  static bool RaiseIfOpen(QDialog* editor);

  std::string schedule_file_;
  TDialogLayer& dialogs_;
  TLauncher& launcher_;
  TEditorContext context_;
  TScheduleTriggers triggers_;

  QMenu* popTray_;
  QMenu* mnuFavScripts_;
  QAction* mnuFavSeparator_;
  QAction* mnuSchedule_;
  QAction* mnuFavorites_;
  QAction* mnuExternal_;
  QAction* mnuSuspend_;
  QAction* mnuExit_;
  QSystemTrayIcon* sysTray_;
  std::unique_ptr<QWidget> no_tray_window_;
  QLabel* no_tray_problem_ = nullptr;
  QTimer* tmrSchedule_;
  QTimer* tmrExact_;
  QTimer* tmrFile_;

  QDialog* schedule_editor_ = nullptr;
  QDialog* favorites_editor_ = nullptr;
  int file_timer_holds_ = 0;
  bool started_ = false;
  bool closed_ = false;
  TrayPicture picture_ = TrayPicture::Normal;
  std::set<std::string> reported_;
  std::function<void()> on_exit_;
};

}  // namespace velmora::scheduler
