// TPSImport_DateUtils: the date and time routines (EncodeDate ... FormatDateTime) and the
// type TDateTime, in the uses stage.
#pragma once

#include "engine/component/plugin.h"
#include "engine/imports/import_table.h"

namespace velmora::engine::imports {

class TPSImport_DateUtils : public TPSPlugin {
 public:
  TPSImport_DateUtils() { Name = "TPSImport_DateUtils"; }
  void PluginCompUses(ScriptComponent& sender) override;
  void PluginExecUses(ScriptComponent& sender) override;

  // A host whose own functions include a DateToStr of the same meaning turns this off:
  // two declarations of one name would fail every compilation as a duplicate.
  bool EnableDateToStr = true;
  TableWanted Wanted;
};

ImportTable DateUtilsTable(bool dateToStr);

}  // namespace velmora::engine::imports
