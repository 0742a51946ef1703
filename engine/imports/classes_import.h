// TPSImport_Classes: the base classes (TObject, TPersistent, TComponent) always, and with
// EnableClasses the classes unit: string lists, bits, the parser, collections and, with
// EnableStreams, the streams and the stream members of the others.
#pragma once

#include "engine/component/plugin.h"
#include "engine/imports/import_table.h"

namespace velmora::engine::imports {

class TPSImport_Classes : public TPSPlugin {
 public:
  TPSImport_Classes() { Name = "TPSImport_Classes"; }
  void PluginCompImport1(ScriptComponent& sender) override;
  void PluginExecImport1(ScriptComponent& sender, TPSExec& exec, TPSRuntimeClassImporter& importer) override;

  bool EnableStreams = true;
  bool EnableClasses = true;
  // For the classes unit's table; the base classes are always there.
  TableWanted Wanted;

 private:
  TPSRuntimeClassImporter* importer_ = nullptr;  // this compile's, while Wanted waits
};

// The tables, for tests and for plug-ins that build on them.
ImportTable BaseClassesTable();
ImportTable ClassesTable(bool streams);

}  // namespace velmora::engine::imports
