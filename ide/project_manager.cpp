/*
 * Keeps an open project in two widgets: a tree of four fixed category nodes whose children are
 * TMyTreeNode file entries, and a to-do list whose rows hold the date, title and notes. Open reads
 * a TProjectContents through ReadProject, rebuilds both widgets and reopens the saved editor tabs.
 * Save gathers the same structure back through Contents() and writes it with WriteProject. The
 * flag modified_ records changes not yet saved, and SaveIfWanted offers to save before New or Open
 * replaces the project. The flag filling_ is set whenever the code itself changes a to-do row, so
 * the itemChanged handler reacts only to the user's clicks.
 */
#include "ide/project_manager.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTabWidget>
#include <map>

#include "ide/dialogs.h"
#include "ide/main_form.h"
#include "ide/project_dialogs.h"
#include "ide/recent_lists.h"
#include "ide/source_frame.h"
#include "toolkit/core/fileio.h"
#include "toolkit/core/stringlist.h"

namespace velmora::ide {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// Set only on category nodes, so a file node reads as -1 in StateIndex.
constexpr int kStateIndexRole = Qt::UserRole;
// itemChanged also fires for text changes in the date column; comparing against this stored state
// lets only a real toggle of the box count.
constexpr int kDoneRole = Qt::UserRole + 1;  // the check box as last seen, to tell a user's click

constexpr const char* kProjectFilter = "Velpad Project Files (*.Velbook)|*.Velbook";

enum TToDoColumn { kColumnDate, kColumnTitle, kColumnNotes };
constexpr int kDateColumnWidth = 90;

// Reads a row back into a TToDo: the mark comes from the check box and the three fields from the
// column texts.
TToDo ToDoOf(const QTreeWidgetItem& item) {
  return {item.checkState(kColumnDate) == Qt::Checked, ToUtf8(item.text(kColumnDate)), ToUtf8(item.text(kColumnTitle)),
          ToUtf8(item.text(kColumnNotes))};
}

}  // namespace

// ---- TMyTreeNode -----------------------------------------------------------------------------

TMyTreeNode::TMyTreeNode(QTreeWidget* tree, TProjectCategory category)
    : QTreeWidgetItem(tree, {QString::fromLatin1(CategoryInfo(category).text)}) {
  // The category's number is the state index. Category() and DeleteSelected use it to tell
  // category nodes from file nodes.
  setData(0, kStateIndexRole, static_cast<int>(category));
}

// The caption is only the file name; the tooltip carries the full path. filePath is the stored
// entry, which may be relative, and fullPath is where it points.
TMyTreeNode::TMyTreeNode(QTreeWidgetItem* category, std::string filePath, std::string fullPath)
    : QTreeWidgetItem(category, {QFileInfo(FromUtf8(fullPath)).fileName()}),
      file_path_(std::move(filePath)),
      full_path_(std::move(fullPath)) {
  setToolTip(0, FromUtf8(full_path_));
  // An entry whose file has gone stays in the project, greyed, so nothing is lost by
  // opening a project while a drive or folder is away.
  if (!QFileInfo(FromUtf8(full_path_)).isFile()) {
    setForeground(0, QBrush(Qt::gray));
    setToolTip(0, FromUtf8(full_path_) + QStringLiteral(" (not found)"));
  }
}

int TMyTreeNode::StateIndex() const {
  const QVariant index = data(0, kStateIndexRole);
  return index.isValid() ? index.toInt() : -1;
}

// Rebuilds the stored entry from the full path against the given project file. A node with an
// empty full path keeps its stored entry as it is.
void TMyTreeNode::Relocate(const std::string& projectFile) {
  if (!full_path_.empty()) file_path_ = RelativeToProject(projectFile, full_path_);
}

// ---- TProjectManager -------------------------------------------------------------------------

TProjectManager::TProjectManager(TfrmMain& main, QTreeWidget* tree, QTreeWidget* toDos)
    : QObject(&main), main_(main), tree_(tree), to_dos_(toDos) {
  // The categories are created in numeric order, so the tree's top-level order is scripts,
  // includes, images, then other. FileEntries relies on this order when it writes the files.
  for (int number = 0; number < kProjectCategoryCount; ++number) {
    auto* category = new TMyTreeNode(tree_, static_cast<TProjectCategory>(number));
    category->setIcon(0, main_.Image(kImageCategory));
  }
  // The category's picture shows whether it is open.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (item->parent() == nullptr) item->setIcon(0, main_.Image(kImageCategoryOpen));
  });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    if (item->parent() == nullptr) item->setIcon(0, main_.Image(kImageCategory));
  });
  // The expand and collapse handlers are connected before this call, so the open picture is
  // managed from the start.
  tree_->expandAll();
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // Only file nodes react to a double click, because a category node has no parent.
    if (item->parent() != nullptr) main_.RunGuarded([this] { EditSelected(); });
  });

  to_dos_->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("To Do"), QStringLiteral("Notes")});
  to_dos_->setColumnWidth(kColumnDate, kDateColumnWidth);
  to_dos_->setColumnWidth(kColumnTitle, 255);
  to_dos_->setColumnWidth(kColumnNotes, 255);
  to_dos_->setAllColumnsShowFocus(true);
  connect(to_dos_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // A toggle that the code makes itself (filling_) and changes in the title or notes column are
    // ignored.
    if (filling_ || column != kColumnDate) return;
    const bool done = item->checkState(kColumnDate) == Qt::Checked;
    if (item->data(kColumnDate, kDoneRole).toBool() == done) return;
    // Storing the role fires itemChanged again; filling_ makes that nested call return at once.
    filling_ = true;
    item->setData(kColumnDate, kDoneRole, done);
    filling_ = false;
    // A ticked to-do is a change like any other: closing the window asks to keep it.
    modified_ = true;
    main_.UpdateStep();
  });
  connect(to_dos_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (IsOpen()) main_.RunGuarded([this] { EditToDo(); });
  });
}

// A linear search by state index; it returns null when no category has that index.
TMyTreeNode* TProjectManager::Category(TProjectCategory category) const {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    auto* node = static_cast<TMyTreeNode*>(tree_->topLevelItem(i));
    if (node->StateIndex() == static_cast<int>(category)) return node;
  }
  return nullptr;
}

void TProjectManager::Clear() {
  // Only the file nodes are removed, so the four categories survive for the next AddNode.
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) qDeleteAll(tree_->topLevelItem(i)->takeChildren());
  to_dos_->clear();
}

void TProjectManager::SetFileName(const std::string& fileName) {
  file_name_ = fileName;
  main_.UpdateStep();
}

// The entries come category by category, each in its tree order, and are returned as they are
// stored, which may be relative.
std::vector<std::string> TProjectManager::FileEntries() const {
  std::vector<std::string> entries;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* category = tree_->topLevelItem(i);
    for (int j = 0; j < category->childCount(); ++j) {
      entries.push_back(static_cast<const TMyTreeNode*>(category->child(j))->FilePath());
    }
  }
  return entries;
}

std::vector<TToDo> TProjectManager::ToDos() const {
  std::vector<TToDo> toDos;
  for (int i = 0; i < to_dos_->topLevelItemCount(); ++i) toDos.push_back(ToDoOf(*to_dos_->topLevelItem(i)));
  return toDos;
}

TMyTreeNode* TProjectManager::AddNode(const std::string& fullPath) {
  const TProjectCategory category = CategoryOf(fullPath);
  TMyTreeNode* parent = Category(category);
  // With a project file, the stored entry is relative to it where RelativeToProject allows. Save
  // later calls Relocate, so a path stored in full before a file was chosen is made relative then.
  auto* node = new TMyTreeNode(parent, IsOpen() ? RelativeToProject(file_name_, fullPath) : fullPath, fullPath);
  node->setIcon(0, main_.Image(CategoryInfo(category).fileImage));
  // Expands the category so a newly added file is visible at once.
  parent->setExpanded(true);
  return node;
}

void TProjectManager::ShowToDo(QTreeWidgetItem* item, const TToDo& toDo) {
  // filling_ covers the whole update, so neither the check state nor the texts count as a user's
  // change. kDoneRole is set to match the shown state.
  filling_ = true;
  item->setCheckState(kColumnDate, toDo.done ? Qt::Checked : Qt::Unchecked);
  item->setData(kColumnDate, kDoneRole, toDo.done);
  item->setText(kColumnDate, FromUtf8(toDo.date));
  item->setText(kColumnTitle, FromUtf8(toDo.title));
  item->setText(kColumnNotes, FromUtf8(toDo.notes));
  item->setToolTip(kColumnNotes, FromUtf8(toDo.notes));
  filling_ = false;
}

QTreeWidgetItem* TProjectManager::AddToDoItem(const TToDo& toDo) {
  auto* item = new QTreeWidgetItem;
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setIcon(kColumnDate, main_.Image(kImageToDo));
  ShowToDo(item, toDo);
  // Adding the item to the list can also emit itemChanged; filling_ keeps that from marking the
  // project modified.
  filling_ = true;
  to_dos_->addTopLevelItem(item);
  filling_ = false;
  // The check box and the picture share the date's column; the date stays readable.
  to_dos_->resizeColumnToContents(kColumnDate);
  // The column fits its contents but never drops below kDateColumnWidth.
  to_dos_->setColumnWidth(kColumnDate, std::max(to_dos_->columnWidth(kColumnDate), kDateColumnWidth));
  return item;
}

// ---- New, open, save -------------------------------------------------------------------------

bool TProjectManager::ChooseProjectFile(std::string& fileName) {
  // The dialog starts in the project's folder when a project is open. An empty choice counts as a
  // cancel.
  QString chosen = IsOpen() ? FromUtf8(ProjectFolder(file_name_)) : QString();
  if (!main_.Dialogs().SaveFileName(&main_, QStringLiteral("dlgSaveProject"), QStringLiteral("Save project as..."),
                                    QString::fromLatin1(kProjectFilter), QString::fromLatin1(kProjectExtension),
                                    chosen) ||
      chosen.isEmpty()) {
    return false;
  }
  fileName = ToUtf8(QFileInfo(chosen).absoluteFilePath());
  return true;
}

bool TProjectManager::SaveIfWanted(const QString& question) {
  // Returns true to mean "go on". When nothing needs saving, or the user declines, the unsaved
  // state is simply given up.
  if (!IsOpen() || !modified_) return true;
  if (!main_.Dialogs().Ask(&main_, question + FromUtf8(file_name_))) return true;
  Save();
  // Save may fall through to SaveAs. If the user cancels that, modified_ stays true, so false is
  // returned and the caller stops.
  return !modified_;
}

void TProjectManager::New() {
  if (!SaveIfWanted(QStringLiteral("Would you like to save first?\n\r"))) return;
  // The old project is cleared before the new file is chosen. Cancelling the choice leaves an
  // empty project with no file name.
  Clear();
  file_name_.clear();
  modified_ = false;
  std::string chosen;
  if (ChooseProjectFile(chosen)) {
    SetFileName(chosen);
    main_.Recent().Add(kProjectList, chosen);
  }
  main_.UpdateStep();
}

void TProjectManager::OpenChosen() {
  QString chosen;
  if (main_.Dialogs().OpenFileName(&main_, QStringLiteral("dlgOpenProject"), QStringLiteral("Open Project"),
                                   QString::fromLatin1(kProjectFilter), chosen)) {
    Open(ToUtf8(chosen));
  }
}

void TProjectManager::Open(const std::string& fileName) {
  const QFileInfo info(FromUtf8(fileName));
  if (!info.isFile()) {
    main_.Dialogs().Message(&main_, QMessageBox::Warning, QString::fromLatin1(kProgramCaption),
                            QStringLiteral("That file doesn't exist\n\r") + FromUtf8(fileName));
    return;
  }
  // Opening another project would drop this one's unsaved entries and to-dos.
  if (!SaveIfWanted(QStringLiteral("Would you like to save first?\n\r"))) return;
  const std::string full = ToUtf8(info.absoluteFilePath());
  // The file is read before any editor closes or the tree changes, so an EInOutError leaves the
  // current project untouched.
  const TProjectContents contents = ReadProject(full);
  if (!main_.CloseAllTabs()) return;  // an editor the user chose to keep

  // The file name is set before the entries are added, so AddNode stores each entry relative to
  // the new project file.
  SetFileName(full);
  Clear();
  for (const std::string& entry : contents.files) {
    // Empty entries are skipped. Each stored entry is resolved against the project file before it
    // becomes a node.
    if (!entry.empty()) AddNode(ResolveInProject(full, entry));
  }
  for (const TToDo& toDo : contents.toDos) AddToDoItem(toDo);
  RestoreDesktop(contents);
  modified_ = false;
  main_.UpdateStep();
  // Last, so a settings file that cannot be written leaves the project fully open.
  main_.Recent().Add(kProjectList, full);
}

void TProjectManager::RestoreDesktop(const TProjectContents& contents) {
  QTabWidget* tabs = main_.Tabs();
  // Maps a saved tab's position to the tab it became. For example, desktop {"a", "", "c"} with
  // activeTab 2 opens "a" as tab 0 and "c" as tab 1, so 2 maps to 1. A missing key, such as the
  // default 1000, falls back to a raw index only when it is in range.
  std::map<int, int> tabOfEntry;
  for (std::size_t i = 0; i < contents.desktop.size(); ++i) {
    const std::string& entry = contents.desktop[i];
    if (entry.empty()) continue;
    const int before = tabs->count();
    // A file that cannot be read says so; the other editors still open.
    main_.Dialogs().Guarded(&main_, [&] { main_.OpenFileInEditor(ResolveInProject(file_name_, entry)); });
    // Only a call that actually added a tab records a mapping; a file that failed to open adds
    // none.
    if (tabs->count() > before) tabOfEntry[static_cast<int>(i)] = tabs->count() - 1;
  }
  // The saved index counts the saved tabs; with some of them gone, it still means the same
  // editor.
  if (const auto found = tabOfEntry.find(contents.activeTab); found != tabOfEntry.end()) {
    tabs->setCurrentIndex(found->second);
  } else if (contents.activeTab >= 0 && contents.activeTab < tabs->count()) {
    tabs->setCurrentIndex(contents.activeTab);
  }
  main_.SetToolPanelWidth(contents.panelWidth);
  // The saved size applies only when both sides are positive and the window is not maximized.
  if (contents.windowWidth > 0 && contents.windowHeight > 0 && !main_.isMaximized()) {
    main_.resize(contents.windowWidth, contents.windowHeight);
  }
}

TProjectContents TProjectManager::Contents() const {
  TProjectContents contents;
  contents.files = FileEntries();
  contents.toDos = ToDos();
  const QTabWidget* tabs = main_.Tabs();
  for (int i = 0; i < tabs->count(); ++i) {
    const auto* frame = qobject_cast<const TframeSource*>(tabs->widget(i));
    const bool named = frame != nullptr && !frame->FileName().empty();
    // Untitled tabs and tabs that are not source frames store "", so every tab keeps its place and
    // activeTab still counts the saved tabs.
    contents.desktop.push_back(named ? RelativeToProject(file_name_, frame->FileName()) : std::string());
  }
  contents.activeTab = tabs->currentIndex();
  contents.panelWidth = main_.ToolPanelWidth();
  // A maximized window stores its normal size, so reopening does not save the full-screen size as
  // the window size.
  const QSize size = main_.isMaximized() ? main_.normalGeometry().size() : main_.size();
  contents.windowWidth = size.width();
  contents.windowHeight = size.height();
  return contents;
}

void TProjectManager::Save() {
  if (!IsOpen()) {
    SaveAs();
    return;
  }
  // Entries are stored against the project's folder as it is now (a save as may have moved it).
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* category = tree_->topLevelItem(i);
    for (int j = 0; j < category->childCount(); ++j) static_cast<TMyTreeNode*>(category->child(j))->Relocate(file_name_);
  }
  // modified_ is cleared only after WriteProject returns; if it raises EInOutError, the project
  // stays marked as modified.
  WriteProject(file_name_, Contents());
  modified_ = false;
  main_.UpdateStep();
}

void TProjectManager::SaveAs() {
  std::string chosen;
  // A cancelled choice keeps the current file name and leaves the project unsaved.
  if (!ChooseProjectFile(chosen)) return;
  SetFileName(chosen);
  Save();
}

// ---- Entries ---------------------------------------------------------------------------------

void TProjectManager::WriteNewFile(const std::string& fileName, const std::vector<std::string>& lines) {
  toolkit::TStringList list;
  for (const std::string& line : lines) list.Add(line);
  // Each given line becomes one line of the new file.
  list.SaveToFile(fileName);
}

void TProjectManager::AddScript() {
  QString chosen = IsOpen() ? FromUtf8(ProjectFolder(file_name_)) : QString();
  if (!main_.Dialogs().SaveFileName(&main_, QStringLiteral("dlgAddNew"), QStringLiteral("Add New Script"),
                                    QStringLiteral("Velmora Files|*.Velmora"), QStringLiteral(".Velmora"), chosen) ||
      chosen.isEmpty()) {
    return;
  }
  const std::string target = ToUtf8(chosen);
  std::string text;
  // The new script is a copy of the template file. If reading the template or writing the copy
  // fails, the user sees "Failed" and nothing is added or opened.
  if (!toolkit::ReadWholeFile(main_.TemplateFile(), text).Ok() || !toolkit::WriteWholeFile(target, text).Ok()) {
    main_.Dialogs().Message(&main_, QMessageBox::Warning, QString::fromLatin1(kProgramCaption),
                            QStringLiteral("Failed"));
    return;
  }
  AddFileToProject(target);
  main_.OpenFileInEditor(target);
}

void TProjectManager::AddInclude() {
  QString chosen = IsOpen() ? FromUtf8(ProjectFolder(file_name_)) : QString();
  if (!main_.Dialogs().SaveFileName(&main_, QStringLiteral("dlgAddNew"), QStringLiteral("Add New Include"),
                                    QStringLiteral("Velmora Include Files|*.Velpart"), QStringLiteral(".Velpart"),
                                    chosen) ||
      chosen.isEmpty()) {
    return;
  }
  const std::string target = ToUtf8(chosen);
  // The include's header is stamped with its own path, the current date and time, and the user's
  // login name.
  WriteNewFile(target, NewIncludeLines(target, ShortDateTimeNow(), CurrentUserName()));
  AddFileToProject(target);
  main_.OpenFileInEditor(target);
}

void TProjectManager::AddFile() {
  QString chosen = IsOpen() ? FromUtf8(ProjectFolder(file_name_)) : QString();
  if (main_.Dialogs().OpenFileName(&main_, QStringLiteral("dlgFile"), QStringLiteral("Add File to Project"),
                                   QStringLiteral("Any File (*.*)|*.*"), chosen)) {
    AddFileToProject(ToUtf8(chosen));
  }
}

void TProjectManager::AddFileToProject(const std::string& fileName) {
  QString name = FromUtf8(fileName);
  if (IsOpen()) {
    const QString folder = FromUtf8(ProjectFolder(file_name_));
    // With a project open, a relative name counts from the project's folder. This also changes the
    // process's working directory to that folder.
    QDir::setCurrent(folder);
    if (QFileInfo(name).isRelative()) name = QDir(folder).absoluteFilePath(name);
  }
  const QFileInfo file(name);
  // A name that is not an existing file is ignored and leaves the project unmodified.
  if (!file.isFile()) return;
  modified_ = true;
  // cleanPath removes "." and ".." parts before the path is categorised and stored.
  AddNode(ToUtf8(QDir::cleanPath(file.absoluteFilePath())));
}

void TProjectManager::EditSelected() {
  const auto* node = dynamic_cast<const TMyTreeNode*>(tree_->currentItem());
  if (node == nullptr || node->FullPath().empty()) return;
  main_.OpenFileInEditor(node->FullPath());
  modified_ = true;
}

void TProjectManager::DeleteSelected() {
  const auto* node = dynamic_cast<const TMyTreeNode*>(tree_->currentItem());
  // Category nodes have a state index of 0 or more, so only file entries can be deleted.
  if (node == nullptr || node->StateIndex() >= 0) return;  // category nodes stay
  if (!main_.Dialogs().Ask(&main_, QStringLiteral("Are you sure?"))) return;
  modified_ = true;
  delete node;
}

void TProjectManager::Settings() {
  if (!IsOpen()) return;
  const std::string user = CurrentUserName();
  const std::string today = ShortDate(QDate::currentDate());
  TProjectHeader defaults;
  // The default name is the project file's name without its last extension; for example,
  // "Demo.Velbook" gives "Demo".
  defaults.name = ToUtf8(QFileInfo(FromUtf8(file_name_)).completeBaseName());
  defaults.createdBy = user;
  defaults.modifiedBy = user;
  defaults.createdDate = today;
  defaults.modifiedDate = today;
  defaults.category = "General";
  defaults.subCategory = "General";
  // Keys missing from the file take these defaults; the notes come from the file as stored.
  TfrmDLGProjectProperties dialog(ReadProjectHeader(file_name_, defaults), &main_);
  modified_ = true;
  // The header is written straight to the project file when the dialog is accepted, apart from
  // Save and Contents.
  if (main_.Dialogs().Exec(dialog) == QDialog::Accepted) WriteProjectHeader(file_name_, dialog.Header());
}

// ---- To-dos ----------------------------------------------------------------------------------

void TProjectManager::AddToDo() {
  if (!IsOpen()) return;
  TfrmDLGToDo dialog(TToDo{}, &main_);
  if (main_.Dialogs().Exec(dialog) != QDialog::Accepted) return;
  TToDo toDo = dialog.ToDo();
  // The date is stamped here because the dialog returns only the mark, the title and the notes.
  toDo.date = ShortDate(QDate::currentDate());
  to_dos_->setCurrentItem(AddToDoItem(toDo));
  modified_ = true;
}

void TProjectManager::EditToDo() {
  QTreeWidgetItem* item = to_dos_->currentItem();
  if (!IsOpen() || item == nullptr) return;
  TfrmDLGToDo dialog(ToDoOf(*item), &main_);
  if (main_.Dialogs().Exec(dialog) != QDialog::Accepted) return;
  TToDo toDo = dialog.ToDo();
  // An edit replaces the original date with today's.
  toDo.date = ShortDate(QDate::currentDate());
  ShowToDo(item, toDo);
  to_dos_->setCurrentItem(item);
  modified_ = true;
}

void TProjectManager::DeleteToDo() {
  QTreeWidgetItem* item = to_dos_->currentItem();
  if (!IsOpen() || item == nullptr) return;
  // Deleting the item also removes it from the list widget.
  modified_ = true;
  delete item;
}

}  // namespace velmora::ide
