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
#include "ide/script_runner.h"
#include "ide/source_rules.h"
#include "inistore/bigini.h"
#include "toolkit/core/fileio.h"

namespace velmora::ide {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

constexpr int kUpdateInterval = 500;  // ms
constexpr int kToolPanelMinimumWidth = 265;
constexpr const char* kEditorFilter = "Script and Include Files|*.Velmora;*.Velpart";
constexpr const char* kAnyFileFilter = "Any File (*.*)|*.*";

// Menu and toolbar captions may hold "&"; a file name shown there must not.
QString MenuText(const QString& text) {
  QString escaped = text;
  return escaped.replace(u'&', QStringLiteral("&&"));
}

}  // namespace

// One row of the action list: name, caption, key, icon and what it does.
struct TfrmMain::TActionEntry {
  const char* name;
  const char* caption;
  const char* key;
  QStyle::StandardPixmap icon;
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

  // The tab image list: 0 script, 1 include, 2 modified, 53 project.
  for (int i = 0; i <= kImageProject; ++i) images_ << QIcon();
  images_[kImageScript] = style()->standardIcon(QStyle::SP_FileIcon);
  images_[kImageInclude] = style()->standardIcon(QStyle::SP_FileLinkIcon);
  images_[kImageModified] = style()->standardIcon(QStyle::SP_DialogSaveButton);
  images_[kImageProject] = style()->standardIcon(QStyle::SP_DirIcon);

  BuildActions();
  BuildMenus();
  BuildToolbars();

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("pcMDI"));
  tabs_->setDocumentMode(true);
  tabs_->setMovable(true);
  tabs_->setTabsClosable(true);
  connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int index) {
    tabs_->setCurrentIndex(index);
    RunGuarded([this] { CloseActiveTab(); });
  });
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    UpdateStep();
    if (!project_file_name_.empty()) project_modified_ = true;  // the active tab is part of the project's desktop
  });

  BuildToolPanel();
  auto* splitter = new QSplitter(this);
  splitter->setObjectName(QStringLiteral("splitMain"));
  splitter->addWidget(findChild<QWidget*>(QStringLiteral("pnlProjectAndTools")));
  // The editors' side keeps its place while no tab is open.
  auto* editors = new QWidget(splitter);
  editors->setObjectName(QStringLiteral("pnlEditors"));
  auto* editorsLayout = new QVBoxLayout(editors);
  editorsLayout->setContentsMargins(0, 0, 0, 0);
  editorsLayout->addWidget(tabs_);
  splitter->addWidget(editors);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({kToolPanelMinimumWidth, 735});
  setCentralWidget(splitter);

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
  UpdateStep();
}

TfrmMain::~TfrmMain() = default;

// ---- Actions, menus, toolbars ------------------------------------------------------------

void TfrmMain::BuildActions() {
  using M = TfrmMain;
  auto editor = [](void (TframeSource::*command)()) { return [command](M& form) { form.WithEditor(command); }; };
  auto later = [](M& form) { form.ShowNotYetImplemented(); };
  const TActionEntry entries[] = {
      {"actFileNewBlank", "New &Blank Script", "Ctrl+N", QStyle::SP_FileIcon, &M::actFileNewBlankExecute},
      {"actFileOpen", "&Open", "Ctrl+O", QStyle::SP_DialogOpenButton, &M::actFileOpenExecute},
      {"actFileSave", "&Save", "Ctrl+S", QStyle::SP_DialogSaveButton, editor(&TframeSource::Save)},
      {"actFileSaveAs", "Save &As...", "F12", QStyle::SP_CustomBase, editor(&TframeSource::SaveAs)},
      {"actFileClose", "&Close", "Ctrl+F4", QStyle::SP_DialogCloseButton, &M::actFileCloseExecute},
      {"actFileExportHTML", "Export to &Html", "", QStyle::SP_CustomBase, editor(&TframeSource::ExportHTML)},
      {"actFileExit", "&Exit", "", QStyle::SP_CustomBase, [](M& form) { form.close(); }},
      {"actProjectNew", "&New", "Ctrl+Shift+N", QStyle::SP_FileDialogNewFolder, later},
      {"actProjectOpen", "&Open", "Ctrl+Shift+0", QStyle::SP_DirOpenIcon, later},
      {"actProjectSave", "&Save", "Ctrl+Shift+S", QStyle::SP_CustomBase, later},
      {"actProjectSaveAs", "Save &As...", "Shift+F12", QStyle::SP_CustomBase, later},
      {"actProjectAddScript", "Add &Script", "Ctrl+1", QStyle::SP_CustomBase, later},
      {"actProjectAddInclude", "Add &Include", "Ctrl+2", QStyle::SP_CustomBase, later},
      {"actProjectAddFile", "Add from &File", "Ctrl+3", QStyle::SP_CustomBase, later},
      {"actProjectEdit", "&Edit", "", QStyle::SP_CustomBase, later},
      {"actProjectDelete", "&Delete", "", QStyle::SP_TrashIcon, later},
      {"actProjectSettings", "&Settings", "Ctrl+F11", QStyle::SP_CustomBase, later},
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
  for (const TActionEntry& entry : entries) {
    auto* action = new QAction(QString::fromLatin1(entry.caption), this);
    action->setObjectName(QString::fromLatin1(entry.name));
    if (entry.key[0] != '\0') action->setShortcut(QKeySequence(QString::fromLatin1(entry.key)));
    if (entry.icon != QStyle::SP_CustomBase) action->setIcon(style()->standardIcon(entry.icon));
    connect(action, &QAction::triggered, this, [this, execute = entry.execute] {
      RunGuarded([this, &execute] { execute(*this); });
    });
    actions_.emplace(entry.name, action);
    for (const char* name : keyOnly) {
      if (std::string_view(name) == entry.name) addAction(action);
    }
  }
}

QAction* TfrmMain::Action(const char* name) const {
  const auto found = actions_.find(name);
  return found == actions_.end() ? nullptr : found->second;
}

void TfrmMain::AddItems(QMenu* menu, std::initializer_list<const char*> actions) {
  for (const char* name : actions) {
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
  QMenu* window = Menu(QStringLiteral("&Window"), "mnuWindow", {"actWindowCloseAll", "actWindowSaveAll", "-"});
  windows_ = new QMenu(QStringLiteral("&Tabs"), this);
  windows_->setObjectName(QStringLiteral("popWindows"));
  connect(windows_, &QMenu::aboutToShow, this, &TfrmMain::FillWindowsMenu);
  window->addMenu(windows_);
  Menu(QStringLiteral("&Help"), "mnuHelp", {"actHelpContents", "actHelpLanguageReference", "-", "actHelpAbout"});
  Menu(QStringLiteral("&Links"), "mnuLinks", {"actLinksHalvorn", "actLinksMicroSite", "-", "actLinksTorvane"});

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
  open->setMenu(file_mru_);
  open->setPopupMode(QToolButton::MenuButtonPopup);
  files->addWidget(open);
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
  list = new QTreeWidget(page);
  list->setObjectName(QString::fromLatin1(listName));
  list->setRootIsDecorated(false);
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
  QTreeWidget* list = nullptr;
  QWidget* contents = ListPage(project_pages_, "tsContents", "tvProject", {}, bar, list);
  list->setRootIsDecorated(true);
  QToolButton* add = ToolButton("ToolButton19", nullptr);
  add->setText(QStringLiteral("Add"));
  add->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  add->setMenu(project_add_dropdown_);
  add->setPopupMode(QToolButton::InstantPopup);
  bar->addWidget(add);
  bar->addAction(Action("actProjectEdit"));
  bar->addAction(Action("actProjectDelete"));
  project_pages_->addTab(contents, QStringLiteral("Contents"));

  QWidget* todo = ListPage(project_pages_, "TabSheet6", "lvToDo", {QStringLiteral("Done"), QStringLiteral("To Do")},
                           bar, list);
  for (const char* name : {"btnToDoAdd", "btnToDoEdit", "btnToDoDelete"}) {
    QToolButton* button = ToolButton(name, nullptr);
    button->setText(QString::fromLatin1(name + 6));
    bar->addWidget(button);
    todo_buttons_ << button;
  }
  project_pages_->addTab(todo, QStringLiteral("To Do"));
  tools_->addTab(projectPage, images_[kImageProject], QStringLiteral("Project"));

  QWidget* snipets = ListPage(tools_, "tsSnipet", "lvSnipet", {QStringLiteral("Snipet")}, bar, list);
  add_snipet_ = ToolButton("btnSnipetAdd", nullptr);
  add_snipet_->setText(QStringLiteral("Add"));
  bar->addWidget(add_snipet_);
  tools_->addTab(snipets, QStringLiteral("Snipets"));

  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tools_);
}

// ---- Start-up and the update step ------------------------------------------------------

void TfrmMain::FormCreate(const QStringList& arguments) {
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
  tools_->setCurrentIndex(0);
  project_pages_->setCurrentIndex(0);
  UpdateStep();
}

void TfrmMain::UpdateStep() {
  if (!project_file_name_.empty()) {
    const QString name = FromUtf8(project_file_name_);
    setWindowTitle(project_modified_ ? QStringLiteral("[") + name + QStringLiteral("] - (Modified) - Velpad")
                                     : QStringLiteral("[") + name + QStringLiteral("] - Velpad"));
    tools_->setTabIcon(0, images_[project_modified_ ? kImageModified : kImageProject]);
  } else {
    setWindowTitle(QStringLiteral("Velpad"));
  }

  const bool anyTab = tabs_->currentIndex() >= 0;
  big_save_->setEnabled(anyTab);
  Action("actWindowCloseAll")->setEnabled(anyTab);
  Action("actWindowSaveAll")->setEnabled(anyTab);
  Action("actFileClose")->setEnabled(anyTab);
  tabs_->setVisible(anyTab);
  tabs_button_->setEnabled(anyTab);

  const bool projectOpen = !project_file_name_.empty();
  for (const char* name : {"actProjectSave", "actProjectSaveAs", "actProjectAddScript", "actProjectAddInclude",
                           "actProjectAddFile", "actProjectEdit", "actProjectDelete"}) {
    Action(name)->setEnabled(projectOpen);
  }
  for (QWidget* button : todo_buttons_) button->setEnabled(projectOpen);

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
  if (page == nullptr || page->property("tag").toInt() != 0) return nullptr;
  return qobject_cast<TframeSource*>(page);
}

TframeSource* TfrmMain::NewEditorTab() {
  auto* frame = new TframeSource(frame_context_, tabs_);
  const int index = tabs_->addTab(frame, QString());
  frame->SetTab(tabs_);
  tabs_->setCurrentIndex(index);
  return frame;
}

void TfrmMain::OpenFileInEditor(const std::string& fileName) {
  QString name = FromUtf8(fileName);
  if (!project_file_name_.empty()) {
    const QString folder = QFileInfo(FromUtf8(project_file_name_)).absolutePath();
    QDir::setCurrent(folder);
    if (QFileInfo(name).isRelative()) name = QDir(folder).absoluteFilePath(name);
  }
  name = QFileInfo(name).absoluteFilePath();
  if (!QFileInfo(name).isFile()) return;
  if (!project_file_name_.empty()) {
    recent_.Add(kFileList, project_file_name_);
    project_modified_ = true;
  }
  const std::string path = ToUtf8(name);
  switch (OpenActionFor(path)) {
    case TOpenAction::kEditor: NewEditorTab()->LoadFile(path); break;
    case TOpenAction::kDesktop: context_.dialogs.OpenUrl(QUrl::fromLocalFile(name)); break;
    case TOpenAction::kNothing: break;
  }
  UpdateStep();
}

void TfrmMain::OpenProject(const std::string& fileName) {
  if (!QFileInfo(FromUtf8(fileName)).isFile()) {
    context_.dialogs.Message(this, QMessageBox::Warning, QString::fromLatin1(kProgramCaption),
                             QStringLiteral("That file doesn't exist\n\r") + FromUtf8(fileName));
    return;
  }
  ShowNotYetImplemented();
}

bool TfrmMain::CloseActiveTab() {
  QWidget* page = tabs_->currentWidget();
  if (page == nullptr) return true;
  if (TframeSource* frame = ActiveEditor(); frame != nullptr && frame->Modified()) {
    if (context_.dialogs.Ask(this, QStringLiteral("File changed do you wish to save?\n\r") +
                                       FromUtf8(frame->FileName()))) {
      frame->Save();
      // A save the user cancelled keeps the tab, so nothing is lost.
      if (frame->Modified()) return false;
    }
  }
  tabs_->removeTab(tabs_->indexOf(page));
  delete page;
  UpdateStep();
  return true;
}

bool TfrmMain::CloseAllTabs() {
  bool allClosed = true;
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
  const int active = tabs_->currentIndex();
  for (int index = 0; index < tabs_->count(); ++index) {
    tabs_->setCurrentIndex(index);
    if (TframeSource* frame = ActiveEditor()) frame->Save();
  }
  tabs_->setCurrentIndex(active);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!project_file_name_.empty() && project_modified_) {
    if (context_.dialogs.Ask(this, QStringLiteral("Save current project file?\n\r") + FromUtf8(project_file_name_))) {
      ShowNotYetImplemented();
    }
  }
  // Closing goes ahead unless an editor kept changes that the user chose to save.
  if (CloseAllTabs()) {
    update_timer_->stop();
    event->accept();
  } else {
    event->ignore();
  }
}

// ---- Commands ----------------------------------------------------------------------------

bool TfrmMain::RunGuarded(const std::function<void()>& command) {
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
  TframeSource* frame = NewEditorTab();
  recent_.Add(kFileList, name);
  frame->LoadFile(name);
}

void TfrmMain::actFileCloseExecute() { CloseActiveTab(); }

void TfrmMain::InsertInEditor(const std::string& text) {
  if (TframeSource* frame = ActiveEditor()) frame->InsertText(text);
}

void TfrmMain::actEditInsertDateExecute() {
  InsertInEditor(ToUtf8(QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)));
}

void TfrmMain::actEditInsertDirExecute() {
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
      if (index < tabs_->count()) tabs_->setCurrentIndex(index);
    });
  }
}

void TfrmMain::OpenHelp(const char* page) {
  context_.dialogs.OpenUrl(QUrl::fromLocalFile(QDir(FromUtf8(context_.helpFolder)).filePath(QString::fromLatin1(page))));
}

void TfrmMain::OpenLink(const char* key, const char* defaultAddress) {
  const inistore::TBigIniFile settings(context_.settingsFile);
  const std::string address = settings.ReadString(kLinksSection, key, defaultAddress);
  context_.dialogs.OpenUrl(QUrl(FromUtf8(address)));
}

}  // namespace velmora::ide
