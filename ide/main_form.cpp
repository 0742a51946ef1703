/*
 * The IDE's main window. The constructor builds the actions from a table, then menus and toolbars
 * that fetch them by object name, the tab area for editor frames and the tool panel holding the
 * project manager and the snippet manager. A half-second timer and every guarded command call
 * UpdateStep, which recomputes the title and which actions are enabled from the project and the
 * current tab. Commands run through the dialog layer's Guarded, which reports whether they
 * finished. Closing asks about the project first, then about each tab, and the window stays if
 * either keeps changes.
 */
#include "ide/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ide/dialogs.h"
#include "ide/project_manager.h"
#include "ide/script_runner.h"
#include "ide/snipet_manager.h"
#include "ide/snipets.h"
#include "ide/source_rules.h"
#include "inistore/bigini.h"
#include "toolkit/core/fileio.h"

namespace velmora::ide {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// UpdateStep runs at this interval to keep the title and the enabled states current.
constexpr int kUpdateInterval = 500;  // ms
// The smallest width of the tool panel: its minimum width, its first splitter size and the floor
// SetToolPanelWidth applies.
constexpr int kToolPanelMinimumWidth = 265;
// Filters are written as "caption|patterns" and handed to the dialog layer's OpenFileName.
constexpr const char* kEditorFilter = "Script and Include Files|*.Velmora;*.Velpart";
constexpr const char* kAnyFileFilter = "Any File (*.*)|*.*";

// Menu and toolbar captions may hold "&"; a file name shown there must not.
QString MenuText(const QString& text) {
  QString escaped = text;
  // Doubling each "&" keeps a name such as "A&B.Velmora" from turning B into an accelerator; the
  // menu text becomes "A&&B.Velmora".
  return escaped.replace(u'&', QStringLiteral("&&"));
}

}  // namespace

// One row of the action list: name, caption, key, icon and what it does.
struct TfrmMain::TActionEntry {
  const char* name;
  const char* caption;
  // An empty key means the action gets no shortcut.
  const char* key;
  // SP_CustomBase marks an entry that gets no icon.
  QStyle::StandardPixmap icon;
  // Run with the form, inside RunGuarded, whenever the action is triggered.
  std::function<void(TfrmMain&)> execute;
};

TfrmMain::TfrmMain(TMainContext context, QWidget* parent)
    : QMainWindow(parent),
      context_(std::move(context)),
      recent_(context_.settingsFile),
      frame_context_{context_.dialogs, context_.runner, search_, recent_, context_.templateFile, {}, {}, {}} {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Velpad"));
  resize(1000, 700);

  // The window's image list, by the numbers the tabs, the project tree and the lists use.
  const std::pair<int, QStyle::StandardPixmap> pictures[] = {
      {kImageScript, QStyle::SP_FileIcon},
      {kImageInclude, QStyle::SP_FileLinkIcon},
      {kImageModified, QStyle::SP_DialogSaveButton},
      {kImageProjectOther, QStyle::SP_FileIcon},
      {kImageCategory, QStyle::SP_DirClosedIcon},
      {kImageCategoryOpen, QStyle::SP_DirOpenIcon},
      {kImageProjectPicture, QStyle::SP_DesktopIcon},
      {kImageSnipet, QStyle::SP_FileDialogContentsView},
      {kImageToDo, QStyle::SP_FileDialogDetailedView},
      {kImageProjectScript, QStyle::SP_FileIcon},
      {kImageProjectInclude, QStyle::SP_FileLinkIcon},
      {kImageProject, QStyle::SP_DirIcon},
  };
  // One empty icon per number from 0 to kImageProject is added first, so the pictures below can be
  // set by index.
  for (int i = 0; i <= kImageProject; ++i) images_ << QIcon();
  for (const auto& [number, picture] : pictures) images_[number] = style()->standardIcon(picture);

  // Actions come first because menus and toolbars look them up by name; menus come before toolbars
  // because the toolbars reuse file_mru_, windows_ and help_dropdown_.
  BuildActions();
  BuildMenus();
  BuildToolbars();

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("pcMDI"));
  tabs_->setDocumentMode(true);
  tabs_->setMovable(true);
  tabs_->setTabsClosable(true);
  // Making the pressed tab current first lets CloseActiveTab act on it rather than on the tab that
  // was shown.
  connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int index) {
    tabs_->setCurrentIndex(index);
    RunGuarded([this] { CloseActiveTab(); });
  });
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    UpdateStep();
    // The active tab is part of the project's desktop.
    if (project_ != nullptr && project_->IsOpen()) project_->SetModified(true);
  });

  BuildToolPanel();
  splitter_ = new QSplitter(this);
  splitter_->setObjectName(QStringLiteral("splitMain"));
  // BuildToolPanel made the panel a child of the form under this name, and it is found here by
  // that name.
  splitter_->addWidget(findChild<QWidget*>(QStringLiteral("pnlProjectAndTools")));
  // The editors' side keeps its place while no tab is open.
  auto* editors = new QWidget(splitter_);
  editors->setObjectName(QStringLiteral("pnlEditors"));
  auto* editorsLayout = new QVBoxLayout(editors);
  editorsLayout->setContentsMargins(0, 0, 0, 0);
  editorsLayout->addWidget(tabs_);
  splitter_->addWidget(editors);
  splitter_->setStretchFactor(1, 1);
  splitter_->setChildrenCollapsible(false);
  splitter_->setSizes({kToolPanelMinimumWidth, 735});
  // The user's width is kept so ApplyToolPanelWidth can restore it when the window is shown again.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { panel_width_ = splitter_->sizes().value(0); });
  setCentralWidget(splitter_);

  // Action returns null for a name it doesn't know, so these lists can only be built after
  // BuildActions.
  frame_context_.insertActions = {Action("actEditInsertDate"), Action("actEditInsertDir"),
                                  Action("actEditInsertFilename"), Action("actEditInsertFile")};
  frame_context_.editActions = {Action("actEditCut"),  Action("actEditCopy"),    Action("actEditPaste"),
                                Action("actEditFind"), Action("actEditReplace"), Action("actEditGoto")};
  frame_context_.tabImages = images_;

  update_timer_ = new QTimer(this);
  update_timer_->setObjectName(QStringLiteral("tmrUpdate"));
  update_timer_->setInterval(kUpdateInterval);
  connect(update_timer_, &QTimer::timeout, this, &TfrmMain::UpdateStep);
  update_timer_->start();
  // The first call sets the title and enabled states before the window is first shown.
  UpdateStep();
}

TfrmMain::~TfrmMain() = default;

// ---- Actions, menus, toolbars ------------------------------------------------------------

void TfrmMain::BuildActions() {
  using M = TfrmMain;
  // editor() wraps a TframeSource member so it runs on the active editor, and does nothing when
  // the current tab holds none.
  auto editor = [](void (TframeSource::*command)()) { return [command](M& form) { form.WithEditor(command); }; };
  // Commands marked later only show the not-yet-implemented message.
  auto later = [](M& form) { form.ShowNotYetImplemented(); };
  // project() wraps a TProjectManager member so it runs on the form's project manager.
  auto project = [](void (TProjectManager::*command)()) {
    return [command](M& form) { (form.Project().*command)(); };
  };
  const TActionEntry entries[] = {
      {"actFileNewBlank", "New &Blank Script", "Ctrl+N", QStyle::SP_FileIcon, &M::actFileNewBlankExecute},
      {"actFileOpen", "&Open", "Ctrl+O", QStyle::SP_DialogOpenButton, &M::actFileOpenExecute},
      {"actFileSave", "&Save", "Ctrl+S", QStyle::SP_DialogSaveButton, editor(&TframeSource::Save)},
      {"actFileSaveAs", "Save &As...", "F12", QStyle::SP_CustomBase, editor(&TframeSource::SaveAs)},
      {"actFileClose", "&Close", "Ctrl+F4", QStyle::SP_DialogCloseButton, &M::actFileCloseExecute},
      {"actFileExportHTML", "Export to &Html", "", QStyle::SP_CustomBase, editor(&TframeSource::ExportHTML)},
      {"actFileExit", "&Exit", "", QStyle::SP_CustomBase, [](M& form) { form.close(); }},
      {"actProjectNew", "&New", "Ctrl+Shift+N", QStyle::SP_FileDialogNewFolder,
       project(&TProjectManager::New)},
      {"actProjectOpen", "&Open", "Ctrl+Shift+0", QStyle::SP_DirOpenIcon,
       project(&TProjectManager::OpenChosen)},
      {"actProjectSave", "&Save", "Ctrl+Shift+S", QStyle::SP_CustomBase,
       project(&TProjectManager::Save)},
      {"actProjectSaveAs", "Save &As...", "Shift+F12", QStyle::SP_CustomBase,
       project(&TProjectManager::SaveAs)},
      {"actProjectAddScript", "Add &Script", "Ctrl+1", QStyle::SP_CustomBase,
       project(&TProjectManager::AddScript)},
      {"actProjectAddInclude", "Add &Include", "Ctrl+2", QStyle::SP_CustomBase,
       project(&TProjectManager::AddInclude)},
      {"actProjectAddFile", "Add from &File", "Ctrl+3", QStyle::SP_CustomBase,
       project(&TProjectManager::AddFile)},
      {"actProjectEdit", "&Edit", "", QStyle::SP_DialogOpenButton,
       project(&TProjectManager::EditSelected)},
      {"actProjectDelete", "&Delete", "", QStyle::SP_TrashIcon,
       project(&TProjectManager::DeleteSelected)},
      {"actProjectSettings", "&Settings", "Ctrl+F11", QStyle::SP_CustomBase,
       project(&TProjectManager::Settings)},
      {"actEditCut", "Cu&t", "Ctrl+X", QStyle::SP_CustomBase, editor(&TframeSource::Cut)},
      {"actEditCopy", "&Copy", "Ctrl+C", QStyle::SP_CustomBase, editor(&TframeSource::Copy)},
      {"actEditPaste", "&Paste", "Ctrl+V", QStyle::SP_CustomBase, editor(&TframeSource::Paste)},
      {"actEditFind", "&Find", "Ctrl+F", QStyle::SP_FileDialogContentsView, editor(&TframeSource::ShowFind)},
      {"actEditReplace", "&Replace", "Ctrl+H", QStyle::SP_CustomBase, editor(&TframeSource::ShowReplace)},
      {"actEditGoto", "&Goto Line", "F5", QStyle::SP_ArrowDown, editor(&TframeSource::GotoLine)},
      {"actEditInsertDate", "Insert &Date", "Alt+D", QStyle::SP_CustomBase, &M::actEditInsertDateExecute},
      {"actEditInsertDir", "Insert D&irectory", "Alt+I", QStyle::SP_CustomBase, &M::actEditInsertDirExecute},
      {"actEditInsertFilename", "Insert &Filename", "Alt+F", QStyle::SP_CustomBase,
       &M::actEditInsertFilenameExecute},
      {"actEditInsertFile", "Insert From F&ile", "Shift+Alt+F", QStyle::SP_CustomBase, &M::actEditInsertFileExecute},
      {"actEditSettings", "&Settings", "F11", QStyle::SP_CustomBase, &M::actEditSettingsExecute},
      {"actExecuteRun", "&Run", "F9", QStyle::SP_MediaPlay, editor(&TframeSource::Run)},
      {"actExecuteSyntax", "&Syntax Check", "Ctrl+F9", QStyle::SP_DialogApplyButton,
       editor(&TframeSource::SyntaxCheck)},
      {"actExecuteStep", "&Step", "Shift+F9", QStyle::SP_MediaSeekForward, later},
      {"actExecuteStop", "S&top Execution", "Ctrl+Shift+F9", QStyle::SP_MediaStop, later},
      {"actExecuteBind", "&Bind", "F10", QStyle::SP_CustomBase, later},
      {"actWindowCloseAll", "Close &All", "Ctrl+Shift+F4", QStyle::SP_CustomBase,
       [](M& form) { form.CloseAllTabs(); }},
      {"actWindowSaveAll", "&Save All", "Ctrl+Shift+Alt+F4", QStyle::SP_CustomBase, [](M& form) { form.SaveAll(); }},
      {"actHelpContents", "&Contents", "F1", QStyle::SP_DialogHelpButton,
       [](M& form) { form.OpenHelp("Welcome.html"); }},
      {"actHelpLanguageReference", "Language &Reference", "Shift+F1", QStyle::SP_CustomBase,
       [](M& form) { form.OpenHelp("Language Reference.html"); }},
      {"actHelpAbout", "&About", "Ctrl+F1", QStyle::SP_CustomBase, [](M& form) { form.OpenHelp("About.html"); }},
      {"actLinksHalvorn", "Velmora &Web Site", "", QStyle::SP_CustomBase,
       [](M& form) { form.OpenLink(kMakerSiteKey, kDefaultMakerSite); }},
      {"actLinksMicroSite", "Velpad &Micro Site", "", QStyle::SP_CustomBase,
       [](M& form) { form.OpenLink(kMakerSiteKey, kDefaultMakerSite); }},
      {"actLinksTorvane", "Script &Engine Site", "", QStyle::SP_CustomBase,
       [](M& form) { form.OpenLink(kEngineSiteKey, kDefaultEngineSite); }},
  };
  // Step, Stop, Settings: shown in no menu, their keys work all the same.
  const char* keyOnly[] = {"actExecuteStep", "actExecuteStop", "actEditSettings"};
  // Each entry becomes a QAction owned by the form and named by entry.name, which is how Action()
  // finds it.
  for (const TActionEntry& entry : entries) {
    auto* action = new QAction(QString::fromLatin1(entry.caption), this);
    action->setObjectName(QString::fromLatin1(entry.name));
    if (entry.key[0] != '\0') action->setShortcut(QKeySequence(QString::fromLatin1(entry.key)));
    if (entry.icon != QStyle::SP_CustomBase) action->setIcon(style()->standardIcon(entry.icon));
    // execute is copied into the connected lambda; the guarded inner lambda takes it by reference,
    // which holds while the outer call runs.
    connect(action, &QAction::triggered, this, [this, execute = entry.execute] {
      RunGuarded([this, &execute] { execute(*this); });
    });
    actions_.emplace(entry.name, action);
    for (const char* name : keyOnly) {
      // An action added to the window itself keeps its shortcut live although no menu or toolbar
      // shows it.
      if (std::string_view(name) == entry.name) addAction(action);
    }
  }
}

// Returns null for an unknown name; the callers in this file use the result directly, so each name
// they pass must be in the table.
QAction* TfrmMain::Action(const char* name) const {
  const auto found = actions_.find(name);
  return found == actions_.end() ? nullptr : found->second;
}

void TfrmMain::AddItems(QMenu* menu, std::initializer_list<const char*> actions) {
  for (const char* name : actions) {
    // A name beginning with "-" stands for a separator.
    if (name[0] == '-') {
      menu->addSeparator();
    } else {
      menu->addAction(Action(name));
    }
  }
}

QMenu* TfrmMain::Menu(const QString& title, const char* objectName, std::initializer_list<const char*> actions) {
  QMenu* menu = menuBar()->addMenu(title);
  menu->setObjectName(QString::fromLatin1(objectName));
  AddItems(menu, actions);
  return menu;
}

void TfrmMain::BuildMenus() {
  // Alt+D, Alt+I and Alt+F insert text, so no menu takes those letters.
  QMenu* file = Menu(QStringLiteral("Fi&le"), "mnuFile", {"actFileNewBlank", "actFileOpen"});
  // The Reopen list is rebuilt from recent_ each time it is about to show, so it always reflects
  // the current recent files.
  file_mru_ = new QMenu(QStringLiteral("&Reopen"), this);
  file_mru_->setObjectName(QStringLiteral("popFileMRU"));
  connect(file_mru_, &QMenu::aboutToShow, this, [this] { FillRecentMenu(file_mru_, recent_.RecentFiles(), false); });
  file->addMenu(file_mru_);
  AddItems(file, {"actFileSave", "actFileSaveAs", "actFileClose", "-", "actFileExportHTML", "-", "actFileExit"});
  Menu(QStringLiteral("&Edit"), "mnuEdit",
       {"actEditCut", "actEditCopy", "actEditPaste", "-", "actEditFind", "actEditReplace", "actEditGoto", "-",
        "actEditInsertDate", "actEditInsertDir", "actEditInsertFilename", "actEditInsertFile"});
  QMenu* project = Menu(QStringLiteral("&Project"), "mnuProject", {"actProjectNew", "actProjectOpen"});
  project_mru_ = new QMenu(QStringLiteral("&Reopen"), this);
  project_mru_->setObjectName(QStringLiteral("popProjectMRU"));
  connect(project_mru_, &QMenu::aboutToShow, this,
          [this] { FillRecentMenu(project_mru_, recent_.RecentProjects(), true); });
  project->addMenu(project_mru_);
  AddItems(project, {"actProjectSave", "actProjectSaveAs", "-", "actProjectAddScript", "actProjectAddInclude",
                     "actProjectAddFile", "-", "actProjectEdit", "actProjectDelete", "-", "actProjectSettings"});
  Menu(QStringLiteral("E&xecute"), "mnuExecute", {"actExecuteRun", "actExecuteSyntax", "-", "actExecuteBind"});
  // The window menu ends with a separator, and the Tabs list below it is rebuilt from the open
  // tabs each time it shows.
  QMenu* window = Menu(QStringLiteral("&Window"), "mnuWindow", {"actWindowCloseAll", "actWindowSaveAll", "-"});
  windows_ = new QMenu(QStringLiteral("&Tabs"), this);
  windows_->setObjectName(QStringLiteral("popWindows"));
  connect(windows_, &QMenu::aboutToShow, this, &TfrmMain::FillWindowsMenu);
  window->addMenu(windows_);
  Menu(QStringLiteral("&Help"), "mnuHelp", {"actHelpContents", "actHelpLanguageReference", "-", "actHelpAbout"});
  Menu(QStringLiteral("&Links"), "mnuLinks", {"actLinksHalvorn", "actLinksMicroSite", "-", "actLinksTorvane"});

  // These two menus are not in the menu bar; the Help toolbar button and the project page's Add
  // button pop them up.
  help_dropdown_ = new QMenu(this);
  help_dropdown_->setObjectName(QStringLiteral("popHelpDropdown"));
  help_dropdown_->addActions({Action("actHelpContents"), Action("actHelpLanguageReference"), Action("actHelpAbout")});
  project_add_dropdown_ = new QMenu(this);
  project_add_dropdown_->setObjectName(QStringLiteral("popProjectAddDropdown"));
  project_add_dropdown_->addActions(
      {Action("actProjectAddScript"), Action("actProjectAddInclude"), Action("actProjectAddFile")});
}

QToolButton* TfrmMain::ToolButton(const char* objectName, QAction* action) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString::fromLatin1(objectName));
  if (action != nullptr) button->setDefaultAction(action);
  button->setAutoRaise(true);
  return button;
}

void TfrmMain::BuildToolbars() {
  QToolBar* files = addToolBar(QStringLiteral("Files"));
  files->setObjectName(QStringLiteral("tbFiles"));
  files->setMovable(false);
  files->addWidget(ToolButton("SpeedButton1", Action("actFileNewBlank")));
  QToolButton* open = ToolButton("SpeedButton2", Action("actFileOpen"));
  // Clicking the button opens a file; its arrow shows the same Reopen list as the File menu.
  open->setMenu(file_mru_);
  open->setPopupMode(QToolButton::MenuButtonPopup);
  files->addWidget(open);
  // big_save_ has no default action: it triggers actFileSave, and UpdateStep enables it whenever
  // any tab is open.
  big_save_ = ToolButton("btnBigSave", nullptr);
  big_save_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  big_save_->setToolTip(QStringLiteral("Save"));
  connect(big_save_, &QToolButton::clicked, Action("actFileSave"), &QAction::trigger);
  files->addWidget(big_save_);
  files->addAction(Action("actWindowSaveAll"));
  files->addAction(Action("actFileClose"));
  files->addSeparator();
  tabs_button_ = ToolButton("btnTabs", nullptr);
  tabs_button_->setText(QStringLiteral("Tabs"));
  tabs_button_->setMenu(windows_);
  tabs_button_->setPopupMode(QToolButton::InstantPopup);
  files->addWidget(tabs_button_);

  QToolBar* commands = addToolBar(QStringLiteral("Commands"));
  commands->setObjectName(QStringLiteral("tbCommands"));
  commands->setMovable(false);
  for (const char* name : {"actEditFind", "actEditReplace", "actEditGoto"}) commands->addAction(Action(name));
  commands->addSeparator();
  for (const char* name : {"actExecuteRun", "actExecuteSyntax", "actExecuteBind"}) commands->addAction(Action(name));
  commands->addSeparator();
  external_tools_ = ToolButton("btnExternalTools", nullptr);
  external_tools_->setMenu(new QMenu(this));
  external_tools_->menu()->setObjectName(QStringLiteral("popExternalTools"));
  external_tools_->setPopupMode(QToolButton::InstantPopup);
  // addWidget returns the action standing for the button; hiding it keeps the external-tools
  // button out of sight while UpdateStep still enables and disables it.
  commands->addWidget(external_tools_)->setVisible(false);
  QToolButton* help = ToolButton("btnHelpDropdown", nullptr);
  help->setText(QStringLiteral("Help"));
  help->setMenu(help_dropdown_);
  help->setPopupMode(QToolButton::InstantPopup);
  commands->addWidget(help);
}

namespace {

// A page of the tool panel: a tool bar above a list (or tree) named listName.
QWidget* ListPage(QWidget* parent, const char* pageName, const char* listName, const QStringList& columns,
                  QToolBar*& bar, QTreeWidget*& list) {
  auto* page = new QWidget(parent);
  page->setObjectName(QString::fromLatin1(pageName));
  bar = new QToolBar(page);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  list = new QTreeWidget(page);
  list->setObjectName(QString::fromLatin1(listName));
  list->setRootIsDecorated(false);
  // A list with no columns shows no header at all.
  if (columns.isEmpty()) {
    list->setHeaderHidden(true);
  } else {
    list->setHeaderLabels(columns);
  }
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar);
  layout->addWidget(list);
  return page;
}

}  // namespace

void TfrmMain::BuildToolPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("pnlProjectAndTools"));
  panel->setMinimumWidth(kToolPanelMinimumWidth);
  tools_ = new QTabWidget(panel);
  tools_->setObjectName(QStringLiteral("pcTools"));
  auto* projectPage = new QWidget(tools_);
  projectPage->setObjectName(QStringLiteral("tsProject"));
  project_pages_ = new QTabWidget(projectPage);
  project_pages_->setObjectName(QStringLiteral("pcProject"));
  project_pages_->setTabPosition(QTabWidget::South);
  auto* projectLayout = new QVBoxLayout(projectPage);
  projectLayout->setContentsMargins(0, 0, 0, 0);
  projectLayout->addWidget(project_pages_);

  QToolBar* bar = nullptr;
  QTreeWidget* tree = nullptr;
  // Only the project tree shows the expand markers; the other lists keep them off.
  QWidget* contents = ListPage(project_pages_, "tsContents", "tvProject", {}, bar, tree);
  tree->setRootIsDecorated(true);
  QToolButton* add = ToolButton("ToolButton19", nullptr);
  add->setText(QStringLiteral("Add"));
  add->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  add->setMenu(project_add_dropdown_);
  add->setPopupMode(QToolButton::InstantPopup);
  add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->addWidget(add);
  bar->addAction(Action("actProjectEdit"));
  bar->addAction(Action("actProjectDelete"));
  project_pages_->addTab(contents, QStringLiteral("Contents"));

  QTreeWidget* toDos = nullptr;
  QWidget* toDoPage = ListPage(project_pages_, "TabSheet6", "lvToDo", {QStringLiteral("Date")}, bar, toDos);
  // project_ is null until this line, and UpdateStep uses it, so the constructor must build the
  // tool panel before its first UpdateStep.
  project_ = new TProjectManager(*this, tree, toDos);
  auto panelButton = [this](QToolBar* toolBar, const char* name, const char* caption, QStyle::StandardPixmap icon,
                            const char* hint, std::function<void()> command) {
    QToolButton* button = ToolButton(name, nullptr);
    button->setText(QString::fromLatin1(caption));
    button->setIcon(style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setToolTip(QString::fromLatin1(hint));
    connect(button, &QToolButton::clicked, this, [this, command = std::move(command)] { RunGuarded(command); });
    toolBar->addWidget(button);
    return button;
  };
  // The to-do buttons are kept so UpdateStep can enable them only while a project is open.
  to_do_buttons_ << panelButton(bar, "btnAddToDo", "Add", QStyle::SP_FileDialogNewFolder, "Add To Do entry",
                                [this] { project_->AddToDo(); })
                 << panelButton(bar, "btnEditToDo", "Edit", QStyle::SP_FileDialogDetailedView,
                                "Edit selected To Do entry", [this] { project_->EditToDo(); })
                 << panelButton(bar, "btnDeleteToDo", "Delete", QStyle::SP_TrashIcon, "Delete selected To Do entry",
                                [this] { project_->DeleteToDo(); });
  project_pages_->addTab(toDoPage, QStringLiteral("To Do"));
  tools_->addTab(projectPage, images_[kImageProject], QStringLiteral("Project"));

  QTreeWidget* snipetList = nullptr;
  QWidget* snipetPage = ListPage(tools_, "tsSnipet", "lvSnipet", {QStringLiteral("Snipet Name")}, bar, snipetList);
  // The snippet manager works on the folder given in the context, beside the settings file.
  snipets_ = new TSnipetManager(*this, snipetList, context_.snipetFolder);
  add_snipet_ = panelButton(bar, "btnSnipet_Add", "Add", QStyle::SP_FileDialogNewFolder,
                            "Add snipet using currently selected text in source editor, then fill in the form that "
                            "will appear",
                            [this] { snipets_->Add(); });
  panelButton(bar, "btnSnipet_Edit", "Edit", QStyle::SP_FileDialogDetailedView, "Edit currently selected snipet",
              [this] { snipets_->Edit(); });
  panelButton(bar, "btnSnipet_Delete", "Delete", QStyle::SP_TrashIcon, "Delete currently selected snipet'",
              [this] { snipets_->Delete(); });
  tools_->addTab(snipetPage, QStringLiteral("Snipets"));
  // pcToolsChange: the snippet files may have changed while another page was shown.
  connect(tools_, &QTabWidget::currentChanged, this, [this] { RunGuarded([this] { snipets_->Refresh(); }); });

  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tools_);
}

// ---- Start-up and the update step ------------------------------------------------------

void TfrmMain::FormCreate(const QStringList& arguments) {
  // Each argument runs in its own guard, so a file that fails to open doesn't stop the ones after
  // it.
  for (const QString& argument : arguments) {
    const std::string name = ToUtf8(argument);
    RunGuarded([this, &name] {
      if (IsEditorFile(name)) {
        OpenFileInEditor(name);
      } else {
        OpenProject(name);
      }
    });
  }
  // The Project page and its Contents list are shown first, whatever the opened files changed.
  tools_->setCurrentIndex(0);
  project_pages_->setCurrentIndex(0);
  RunGuarded([this] { snipets_->Refresh(); });
}

void TfrmMain::UpdateStep() {
  // The first tab's icon shows the modified picture while the project has unsaved changes.
  const bool projectOpen = project_->IsOpen();
  if (projectOpen) {
    const QString name = FromUtf8(project_->FileName());
    const bool modified = project_->Modified();
    // A modified project "demo" gives the title "[demo] - (Modified) - Velpad".
    setWindowTitle(modified ? QStringLiteral("[") + name + QStringLiteral("] - (Modified) - Velpad")
                            : QStringLiteral("[") + name + QStringLiteral("] - Velpad"));
    tools_->setTabIcon(0, images_[modified ? kImageModified : kImageProject]);
  } else {
    setWindowTitle(QStringLiteral("Velpad"));
    tools_->setTabIcon(0, images_[kImageProject]);
  }

  const bool anyTab = tabs_->currentIndex() >= 0;
  big_save_->setEnabled(anyTab);
  Action("actWindowCloseAll")->setEnabled(anyTab);
  Action("actWindowSaveAll")->setEnabled(anyTab);
  Action("actFileClose")->setEnabled(anyTab);
  // With no tab open the tab widget is hidden; pnlEditors keeps the splitter's right pane in
  // place.
  tabs_->setVisible(anyTab);
  tabs_button_->setEnabled(anyTab);

  for (const char* name : {"actProjectSave", "actProjectSaveAs", "actProjectAddScript", "actProjectAddInclude",
                           "actProjectAddFile", "actProjectEdit", "actProjectDelete", "actProjectSettings"}) {
    Action(name)->setEnabled(projectOpen);
  }
  for (QWidget* button : to_do_buttons_) button->setEnabled(projectOpen);

  // Editor commands need an editor frame as the current tab, not just any tab.
  const bool editorActive = ActiveEditor() != nullptr;
  for (const char* name :
       {"actEditCut", "actEditCopy", "actEditPaste", "actEditFind", "actEditReplace", "actEditGoto",
        "actEditInsertDate", "actEditInsertDir", "actEditInsertFilename", "actEditInsertFile", "actExecuteRun",
        "actExecuteSyntax", "actExecuteStep", "actExecuteStop", "actExecuteBind", "actFileSave", "actFileSaveAs",
        "actFileExportHTML"}) {
    Action(name)->setEnabled(editorActive);
  }
  external_tools_->setEnabled(editorActive);
  add_snipet_->setEnabled(editorActive);
}

// ---- Tabs ------------------------------------------------------------------------------

TframeSource* TfrmMain::ActiveEditor() const {
  QWidget* page = tabs_->currentWidget();
  // A page whose "tag" property is not zero is never taken as an editor; with no tabs the result
  // is null.
  if (page == nullptr || page->property("tag").toInt() != 0) return nullptr;
  return qobject_cast<TframeSource*>(page);
}

// The new tab starts with an empty caption; SetTab gives the frame the tab widget it lives in.
TframeSource* TfrmMain::NewEditorTab() {
  auto* frame = new TframeSource(frame_context_, tabs_);
  const int index = tabs_->addTab(frame, QString());
  frame->SetTab(tabs_);
  tabs_->setCurrentIndex(index);
  return frame;
}

void TfrmMain::OpenFileInEditor(const std::string& fileName) {
  QString name = FromUtf8(fileName);
  // While a project is open, the working folder becomes the project's folder and a relative name
  // is resolved against it.
  if (project_->IsOpen()) {
    const QString folder = QFileInfo(FromUtf8(project_->FileName())).absolutePath();
    QDir::setCurrent(folder);
    if (QFileInfo(name).isRelative()) name = QDir(folder).absoluteFilePath(name);
  }
  name = QFileInfo(name).absoluteFilePath();
  // A name that is missing or is a folder is ignored without a message.
  if (!QFileInfo(name).isFile()) return;
  if (project_->IsOpen()) {
    recent_.Add(kFileList, project_->FileName());
    project_->SetModified(true);
  }
  const std::string path = ToUtf8(name);
  // OpenActionFor decides whether the file opens in a tab, goes to the desktop's handler, or is
  // left alone.
  switch (OpenActionFor(path)) {
    case TOpenAction::kEditor: NewEditorTab()->LoadFile(path); break;
    case TOpenAction::kDesktop: context_.dialogs.OpenUrl(QUrl::fromLocalFile(name)); break;
    case TOpenAction::kNothing: break;
  }
  UpdateStep();
}

void TfrmMain::OpenProject(const std::string& fileName) { project_->Open(fileName); }

const std::string& TfrmMain::ProjectFileName() const { return project_->FileName(); }

bool TfrmMain::ProjectModified() const { return project_->Modified(); }

void TfrmMain::SetProjectModified(bool modified) { project_->SetModified(modified); }

int TfrmMain::ToolPanelWidth() const { return panel_width_; }

void TfrmMain::SetToolPanelWidth(int width) {
  // Widths below the minimum are raised to it; 100 becomes 265.
  panel_width_ = std::max(width, kToolPanelMinimumWidth);
  ApplyToolPanelWidth();
}

// A hidden splitter has no sizes of its own yet: the width is applied again when shown.
void TfrmMain::ApplyToolPanelWidth() {
  const QList<int> sizes = splitter_->sizes();
  // A visible splitter shares its current total; a hidden one uses the window width, so in a
  // 1000-wide window a width of 265 gives {265, 735}. The second size never drops below 1.
  const int total = splitter_->isVisible() ? sizes.value(0) + sizes.value(1) : width();
  splitter_->setSizes({panel_width_, std::max(total - panel_width_, 1)});
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Applying again after the base show gives the splitter real sizes to share.
  ApplyToolPanelWidth();
}

bool TfrmMain::CloseActiveTab() {
  QWidget* page = tabs_->currentWidget();
  // With no tab there is nothing to close, which counts as closed.
  if (page == nullptr) return true;
  // Only a modified editor asks; answering no closes the tab without saving.
  if (TframeSource* frame = ActiveEditor(); frame != nullptr && frame->Modified()) {
    if (context_.dialogs.Ask(this, QStringLiteral("File changed do you wish to save?\n\r") +
                                       FromUtf8(frame->FileName()))) {
      frame->Save();
      // A save the user cancelled keeps the tab, so nothing is lost.
      if (frame->Modified()) return false;
    }
  }
  // removeTab leaves the page alive, so it is deleted here.
  tabs_->removeTab(tabs_->indexOf(page));
  delete page;
  UpdateStep();
  return true;
}

bool TfrmMain::CloseAllTabs() {
  bool allClosed = true;
  // Going from the last tab to the first keeps the indexes still to visit valid as tabs are
  // removed; the check below skips an index already gone.
  for (int index = tabs_->count() - 1; index >= 0; --index) {
    if (index >= tabs_->count()) continue;
    tabs_->setCurrentIndex(index);
    // A tab that fails to close says why and stays; the others still close.
    allClosed = RunGuarded([this, &allClosed] {
      if (!CloseActiveTab()) allClosed = false;
    }) && allClosed;
  }
  return allClosed;
}

void TfrmMain::SaveAll() {
  // Each tab is made current so ActiveEditor picks it; non-editor pages are skipped, and the tab
  // shown before is restored at the end.
  const int active = tabs_->currentIndex();
  for (int index = 0; index < tabs_->count(); ++index) {
    tabs_->setCurrentIndex(index);
    if (TframeSource* frame = ActiveEditor()) frame->Save();
  }
  tabs_->setCurrentIndex(active);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // A project save that failed or was cancelled keeps the window, so nothing is lost.
  bool projectKept = true;
  if (!RunGuarded([this, &projectKept] {
        projectKept = project_->SaveIfWanted(QStringLiteral("Save current project file?\n\r"));
      }) ||
      !projectKept) {
    event->ignore();
    return;
  }
  // Closing goes ahead unless an editor kept changes that the user chose to save.
  if (CloseAllTabs()) {
    // The timer stops only when the window really closes; a refused close keeps it running.
    update_timer_->stop();
    event->accept();
  } else {
    event->ignore();
  }
}

// ---- Commands ----------------------------------------------------------------------------

bool TfrmMain::RunGuarded(const std::function<void()>& command) {
  // UpdateStep runs after every command, whether it finished or not, so the enabled states match
  // what the command changed.
  const bool finished = context_.dialogs.Guarded(this, command);
  UpdateStep();
  return finished;
}

void TfrmMain::WithEditor(void (TframeSource::*command)()) {
  if (TframeSource* frame = ActiveEditor()) (frame->*command)();
}

void TfrmMain::ShowNotYetImplemented() {
  context_.dialogs.Message(this, QMessageBox::Information, QString::fromLatin1(kProgramCaption),
                           QString::fromLatin1(kNotYetImplementedText));
}

void TfrmMain::actFileNewBlankExecute() { NewEditorTab()->NewBlank(); }

void TfrmMain::actFileOpenExecute() {
  QString chosen;
  if (!context_.dialogs.OpenFileName(this, QStringLiteral("dlgOpen"), QStringLiteral("Open"),
                                     QString::fromLatin1(kEditorFilter), chosen)) {
    return;
  }
  const std::string name = ToUtf8(chosen);
  // Unlike OpenFileInEditor, this opens a tab without resolving against the project folder, and
  // the name goes into the recent files before it is loaded.
  TframeSource* frame = NewEditorTab();
  recent_.Add(kFileList, name);
  frame->LoadFile(name);
}

void TfrmMain::actFileCloseExecute() { CloseActiveTab(); }

void TfrmMain::InsertInEditor(const std::string& text) {
  if (TframeSource* frame = ActiveEditor()) frame->InsertText(text);
}

void TfrmMain::actEditInsertDateExecute() {
  // The date is written in the system locale's short format.
  InsertInEditor(ToUtf8(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)));
}

void TfrmMain::actEditInsertDirExecute() {
  // Without an editor no dialog is shown.
  if (ActiveEditor() == nullptr) return;
  QString folder;
  if (context_.dialogs.Directory(this, QStringLiteral("dlgDir"), folder)) InsertInEditor(ToUtf8(folder));
}

void TfrmMain::actEditInsertFilenameExecute() {
  if (ActiveEditor() == nullptr) return;
  QString chosen;
  if (context_.dialogs.OpenFileName(this, QStringLiteral("dlgFile"), QStringLiteral("Insert Filename"),
                                    QString::fromLatin1(kAnyFileFilter), chosen)) {
    InsertInEditor(ToUtf8(chosen));
  }
}

void TfrmMain::actEditInsertFileExecute() {
  if (ActiveEditor() == nullptr) return;
  QString chosen;
  if (!context_.dialogs.OpenFileName(this, QStringLiteral("dlgFile"), QStringLiteral("Insert From File"),
                                     QString::fromLatin1(kAnyFileFilter), chosen)) {
    return;
  }
  std::string contents;
  const toolkit::FileResult result = toolkit::ReadWholeFile(ToUtf8(chosen), contents);
  // A failed read is thrown with the file name and reason, so nothing is inserted.
  if (!result.Ok()) {
    throw toolkit::EInOutError("Cannot read " + ToUtf8(chosen) + ": " + result.reason, result.error);
  }
  InsertInEditor(contents);
}

void TfrmMain::actEditSettingsExecute() {
  TfrmDLGOptions options(this);
  context_.dialogs.Exec(options);
}

void TfrmMain::FillRecentMenu(QMenu* menu, const std::vector<std::string>& names, bool projects) {
  menu->clear();
  for (const std::string& name : names) {
    const QString path = FromUtf8(name);
    QAction* item = menu->addAction(MenuText(QFileInfo(path).fileName()));
    item->setData(path);
    item->setToolTip(path);
    // name is copied into the lambda, since the list it came from may change before the item is
    // clicked.
    connect(item, &QAction::triggered, this, [this, name, projects] {
      RunGuarded([this, &name, projects] {
        if (projects) {
          OpenProject(name);
        } else {
          OpenFileInEditor(name);
        }
      });
    });
  }
}

void TfrmMain::FillWindowsMenu() {
  windows_->clear();
  for (int index = 0; index < tabs_->count(); ++index) {
    QAction* item = windows_->addAction(MenuText(tabs_->tabText(index)));
    connect(item, &QAction::triggered, this, [this, index] {
      // The index is checked again, since tabs may have closed between filling the menu and the
      // click.
      if (index < tabs_->count()) tabs_->setCurrentIndex(index);
    });
  }
}

void TfrmMain::OpenHelp(const char* page) {
  // Help pages are opened as local files from the help folder given at start-up.
  context_.dialogs.OpenUrl(QUrl::fromLocalFile(QDir(FromUtf8(context_.helpFolder)).filePath(QString::fromLatin1(page))));
}

void TfrmMain::OpenLink(const char* key, const char* defaultAddress) {
  // The address is read from the settings file on each use; defaultAddress is used when the key is
  // absent.
  const inistore::TBigIniFile settings(context_.settingsFile);
  const std::string address = settings.ReadString(kLinksSection, key, defaultAddress);
  context_.dialogs.OpenUrl(QUrl(FromUtf8(address)));
}

}  // namespace velmora::ide
