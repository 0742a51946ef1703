// TProjectManager: Velpad's open project. It keeps the project file name and the modified
// flag, fills the project tree (tvProject) and the to-do list (lvToDo), and carries out the
// project and to-do commands of the main window: new, open, save, save as, add a script,
// an include or any file, open or remove an entry, the properties, and the to-dos.
#pragma once

#include <QObject>
#include <QTreeWidget>
#include <string>

#include "ide/project.h"

namespace velmora::ide {

class TfrmMain;

// A node of the project tree. Category nodes have an empty file path and carry their
// category number as state index.
class TMyTreeNode final : public QTreeWidgetItem {
 public:
  // A category node.
  TMyTreeNode(QTreeWidget* tree, TProjectCategory category);
  // A file node: its stored path and where that points now.
  TMyTreeNode(QTreeWidgetItem* category, std::string filePath, std::string fullPath);

  const std::string& FilePath() const { return file_path_; }
  const std::string& FullPath() const { return full_path_; }
  // -1 for a file node.
  int StateIndex() const;
  // Stores the path anew against another project file.
  void Relocate(const std::string& projectFile);

 private:
  std::string file_path_;
  std::string full_path_;
};

class TProjectManager final : public QObject {
  Q_OBJECT

 public:
  TProjectManager(TfrmMain& main, QTreeWidget* tree, QTreeWidget* toDos);

  const std::string& FileName() const { return file_name_; }
  bool IsOpen() const { return !file_name_.empty(); }
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

  // The commands, by their action names.
  void New();
  // Shows "That file doesn't exist" for a missing file and keeps the current project.
  void Open(const std::string& fileName);
  void Save();
  void SaveAs();
  void OpenChosen();
  void AddScript();
  void AddInclude();
  void AddFile();
  // Adds an existing file to the tree; nothing for a missing one.
  void AddFileToProject(const std::string& fileName);
  void EditSelected();
  void DeleteSelected();
  void Settings();
  void AddToDo();
  void EditToDo();
  void DeleteToDo();
  // Asks to save a modified project; false when the user chose to save and it was not saved.
  bool SaveIfWanted(const QString& question);

  // The stored file entries in tree order, and the to-dos in list order.
  std::vector<std::string> FileEntries() const;
  std::vector<TToDo> ToDos() const;
  TMyTreeNode* Category(TProjectCategory category) const;

 private:
  void Clear();
  void SetFileName(const std::string& fileName);
  TMyTreeNode* AddNode(const std::string& fullPath);
  QTreeWidgetItem* AddToDoItem(const TToDo& toDo);
  void ShowToDo(QTreeWidgetItem* item, const TToDo& toDo);
  TProjectContents Contents() const;
  void RestoreDesktop(const TProjectContents& contents);
  // Asks for a new project file's name; false when the user cancelled.
  bool ChooseProjectFile(std::string& fileName);
  void WriteNewFile(const std::string& fileName, const std::vector<std::string>& lines);

  TfrmMain& main_;
  QTreeWidget* tree_;
  QTreeWidget* to_dos_;
  std::string file_name_;
  bool modified_ = false;
  // Filling the to-do list changes check boxes without the user.
  bool filling_ = false;
};

}  // namespace velmora::ide
