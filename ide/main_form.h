// TfrmMain: Velpad's main window. Editor tabs (pcMDI), the left tool panel with the project
// tree, the to-do list and the snippet list, the menus and toolbars, and one action list
// through which every command runs. A 500 ms update step keeps the title and the enabled
// commands in step with the open project and the active tab.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <map>
#include <string>

#include "ide/recent_lists.h"
#include "ide/source_frame.h"

class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;

namespace velmora::ide {

class TDialogLayer;
class TProjectManager;
class TScriptRunner;
class TSnipetManager;

struct TMainContext {
  TDialogLayer& dialogs;
  TScriptRunner& runner;
  std::string settingsFile;  // the recent lists and the link addresses
  std::string templateFile;  // the default script of a new blank editor
  std::string helpFolder;    // holds Welcome.html, Language Reference.html and About.html
  std::string snipetFolder;  // the ".Velbit" files; empty: no snippets
};

// Where the link commands go unless the settings file's [Links] section says otherwise.
inline constexpr const char* kLinksSection = "Links";
inline constexpr const char* kMakerSiteKey = "MakerSite";
inline constexpr const char* kEngineSiteKey = "EngineSite";
inline constexpr const char* kDefaultMakerSite = "https://velmora.example.org/";
inline constexpr const char* kDefaultEngineSite = "https://velmora.example.org/engine/";

inline constexpr const char* kNotYetImplementedText =
    "Not Yet Implemented In Current Version\n\rPlease keep a regular eye on the website,\n\r"
    "available from the Help/Links Menu";

class TfrmMain final : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmMain(TMainContext context, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Start-up: opens the command line's files (scripts and includes in tabs, anything else
  // as a project), then shows the first tool pages.
  void FormCreate(const QStringList& arguments);
  // The 500 ms step; also run on every tab change.
  void UpdateStep();

  // Opens a file from the command line, the project or the file list: scripts and includes
  // in a new tab, pictures and other files with the desktop, HTML pages not at all.
  void OpenFileInEditor(const std::string& fileName);
  void OpenProject(const std::string& fileName);
  // A new tab with a new editor, made active.
  TframeSource* NewEditorTab();
  // The editor of the active tab, or null when the active tab holds none.
  TframeSource* ActiveEditor() const;

  // Closes the active tab, asking to save a modified editor; false when the editor still
  // holds changes (the user chose to save and the save did not happen).
  bool CloseActiveTab();
  // Closes every tab from the last to the first; false when one could not be closed.
  bool CloseAllTabs();
  void SaveAll();

  QAction* Action(const char* name) const;
  QTabWidget* Tabs() const { return tabs_; }
  TSearchState& SearchState() { return search_; }
  const TRecentLists& Recent() const { return recent_; }

  const std::string& ProjectFileName() const;
  bool ProjectModified() const;
  void SetProjectModified(bool modified);
  TProjectManager& Project() const { return *project_; }
  TSnipetManager& Snipets() const { return *snipets_; }

  TDialogLayer& Dialogs() const { return context_.dialogs; }
  const std::string& TemplateFile() const { return context_.templateFile; }
  // The picture of the window's image list with that number (an empty one when none).
  QIcon Image(int number) const { return images_.value(number); }
  // The left panel's width, part of a project's desktop.
  int ToolPanelWidth() const;
  void SetToolPanelWidth(int width);
  // Runs a command through the dialog layer's guard, then the update step; false when the
  // command stopped with an error.
  bool RunGuarded(const std::function<void()>& command);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct TActionEntry;
  void BuildActions();
  void BuildMenus();
  void BuildToolbars();
  void BuildToolPanel();
  // Menu items by action name; "-" is a separator.
  void AddItems(QMenu* menu, std::initializer_list<const char*> actions);
  QMenu* Menu(const QString& title, const char* objectName, std::initializer_list<const char*> actions);
  QToolButton* ToolButton(const char* objectName, QAction* action);
  void ShowNotYetImplemented();
  void ApplyToolPanelWidth();
  // Runs a command on the active editor; does nothing without one.
  void WithEditor(void (TframeSource::*command)());
  void FillRecentMenu(QMenu* menu, const std::vector<std::string>& names, bool projects);
  void FillWindowsMenu();
  void OpenHelp(const char* page);
  void OpenLink(const char* key, const char* defaultAddress);
  void InsertInEditor(const std::string& text);

  // Command handlers, by action name.
  void actFileNewBlankExecute();
  void actFileOpenExecute();
  void actFileCloseExecute();
  void actEditInsertDateExecute();
  void actEditInsertDirExecute();
  void actEditInsertFilenameExecute();
  void actEditInsertFileExecute();
  void actEditSettingsExecute();

  TMainContext context_;
  TRecentLists recent_;
  TSearchState search_;
  TFrameContext frame_context_;
  std::map<std::string, QAction*> actions_;
  QList<QIcon> images_;

  TProjectManager* project_ = nullptr;
  TSnipetManager* snipets_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QSplitter* splitter_ = nullptr;
  int panel_width_ = 265;  // what the user last chose, kept while the window is hidden
  QTabWidget* tools_ = nullptr;
  QTabWidget* project_pages_ = nullptr;
  QTimer* update_timer_ = nullptr;
  QToolButton* big_save_ = nullptr;
  QToolButton* tabs_button_ = nullptr;
  QToolButton* external_tools_ = nullptr;
  QToolButton* add_snipet_ = nullptr;
  QList<QWidget*> to_do_buttons_;
  QMenu* file_mru_ = nullptr;
  QMenu* project_mru_ = nullptr;
  QMenu* windows_ = nullptr;
  QMenu* help_dropdown_ = nullptr;
  QMenu* project_add_dropdown_ = nullptr;
};

}  // namespace velmora::ide
