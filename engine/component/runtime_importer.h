// The run-time class importer a compilation creates and the plug-ins fill: it binds the
// "class:" host procedures of a container to host classes. The class import machinery
// extends it; without it no class procedure binds.
#pragma once

namespace velmora::engine {

class TPSExec;
struct TPSExternalProcRec;

class TPSRuntimeClassImporter {
 public:
  virtual ~TPSRuntimeClassImporter() = default;
  // Binds one class member procedure; false when no imported class answers it.
  virtual bool BindClassProc(TPSExec& /*exec*/, TPSExternalProcRec& /*proc*/) { return false; }
};

}  // namespace velmora::engine
