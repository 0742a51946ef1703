// TPSImport_DB: the data-set classes, declared and bound as the data-set table has them.
// Scripts get no concrete data set: TDataSet's members are bound, and each raises a clear
// error; fields, definitions, parameters and their lists work as plain objects.
#pragma once

#include "engine/component/plugin.h"
#include "engine/imports/import_table.h"

namespace velmora::engine::imports {

class TPSImport_DB : public TPSPlugin {
 public:
  TPSImport_DB() { Name = "TPSImport_DB"; }
  void PluginCompImport1(ScriptComponent& sender) override;
  void PluginExecImport1(ScriptComponent& sender, TPSExec& exec, TPSRuntimeClassImporter& importer) override;

  TableWanted Wanted;

 private:
  TPSRuntimeClassImporter* importer_ = nullptr;  // this compile's, while Wanted waits
};

ImportTable DataSetsTable();

}  // namespace velmora::engine::imports
