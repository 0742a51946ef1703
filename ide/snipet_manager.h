// TSnipetManager: the snippet list (lvSnipet) on the "Snipets" page and its commands:
// refresh, add from the active editor's selection, edit, delete, and insert into the
// active editor by double-click.
#pragma once

#include <QObject>
#include <string>

class QTreeWidget;

namespace velmora::ide {

class TfrmMain;

class TSnipetManager final : public QObject {
  Q_OBJECT

 public:
  // folder: where the snippet files are; empty when this Velpad keeps none.
  TSnipetManager(TfrmMain& main, QTreeWidget* list, std::string folder);

  const std::string& Folder() const { return folder_; }

  // pcToolsChange.
  void Refresh();
  // btnSnipet_AddClick: a new snippet holding the active editor's selection.
  void Add();
  // btnSnipet_EditClick.
  void Edit();
  // btnSnipet_DeleteClick: asks first; the file is deleted.
  void Delete();
  // lvSnipetDblClick: the selected snippet replaces the active editor's selection.
  void Insert();

 private:
  // The selected row's file, or "" without a selection.
  std::string SelectedFile() const;
  void Select(const std::string& fileName);

  TfrmMain& main_;
  QTreeWidget* list_;
  std::string folder_;
};

}  // namespace velmora::ide
