// Plug-ins of the script component: objects asked, at fixed stages of every compilation,
// to add compile-time declarations and run-time bindings (the class imports). The base
// class's stages do nothing; TPSCustomPlugin turns each stage into an event.
//
// A plug-in belongs to its host; the component's Plugins list refers to it weakly, so an
// item whose plug-in has been freed drops out of the list by itself.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::engine {

class ScriptComponent;
class TPSExec;
class TPSRuntimeClassImporter;

class TPSPlugin {
 public:
  virtual ~TPSPlugin() = default;

  // The six stages, in the order of their slots.
  virtual void PluginCompUses(ScriptComponent& /*sender*/) {}
  virtual void PluginExecUses(ScriptComponent& /*sender*/) {}
  virtual void PluginCompImport1(ScriptComponent& /*sender*/) {}
  virtual void PluginCompImport2(ScriptComponent& /*sender*/) {}
  virtual void PluginExecImport1(ScriptComponent& /*sender*/, TPSExec& /*exec*/, TPSRuntimeClassImporter& /*importer*/) {}
  virtual void PluginExecImport2(ScriptComponent& /*sender*/, TPSExec& /*exec*/, TPSRuntimeClassImporter& /*importer*/) {}

  std::string Name;
};

// A plug-in whose stages are events the host assigns.
class TPSCustomPlugin : public TPSPlugin {
 public:
  using Stage = std::function<void(ScriptComponent&)>;
  using ExecStage = std::function<void(ScriptComponent&, TPSExec&, TPSRuntimeClassImporter&)>;

  void PluginCompUses(ScriptComponent& sender) override { Fire(OnCompOnUses, sender); }
  void PluginExecUses(ScriptComponent& sender) override { Fire(OnExecOnUses, sender); }
  void PluginCompImport1(ScriptComponent& sender) override { Fire(OnCompileImport1, sender); }
  void PluginCompImport2(ScriptComponent& sender) override { Fire(OnCompileImport2, sender); }
  void PluginExecImport1(ScriptComponent& sender, TPSExec& exec, TPSRuntimeClassImporter& importer) override {
    if (OnExecImport1) OnExecImport1(sender, exec, importer);
  }
  void PluginExecImport2(ScriptComponent& sender, TPSExec& exec, TPSRuntimeClassImporter& importer) override {
    if (OnExecImport2) OnExecImport2(sender, exec, importer);
  }

  Stage OnCompOnUses;
  Stage OnExecOnUses;
  Stage OnCompileImport1;
  Stage OnCompileImport2;
  ExecStage OnExecImport1;
  ExecStage OnExecImport2;

 private:
  static void Fire(const Stage& stage, ScriptComponent& sender) {
    if (stage) stage(sender);
  }
};

// One entry of the Plugins list.
class TPSPluginItem {
 public:
  std::shared_ptr<TPSPlugin> Plugin() const { return plugin_.lock(); }
  void SetPlugin(const std::shared_ptr<TPSPlugin>& plugin) {
    plugin_ = plugin;
    assigned_ = plugin != nullptr;
  }
  // The plug-in's name, or "<nil>" without a plug-in.
  std::string DisplayName() const {
    const std::shared_ptr<TPSPlugin> plugin = Plugin();
    return plugin != nullptr ? plugin->Name : std::string("<nil>");
  }
  // It pointed to a plug-in that has been freed since.
  bool Orphaned() const { return assigned_ && plugin_.expired(); }

 private:
  std::weak_ptr<TPSPlugin> plugin_;
  bool assigned_ = false;
};

class TPSPlugins {
 public:
  TPSPluginItem& Add(const std::shared_ptr<TPSPlugin>& plugin = nullptr) {
    Purge();
    items_.emplace_back().SetPlugin(plugin);
    return items_.back();
  }
  std::size_t Count() {
    Purge();
    return items_.size();
  }
  TPSPluginItem& Item(std::size_t index) {
    Purge();
    return items_.at(index);
  }
  void Delete(std::size_t index) {
    Purge();
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  void Clear() { items_.clear(); }
  // The live plug-ins, in item order.
  std::vector<std::shared_ptr<TPSPlugin>> Live() {
    Purge();
    std::vector<std::shared_ptr<TPSPlugin>> live;
    for (const TPSPluginItem& item : items_) {
      if (auto plugin = item.Plugin()) live.push_back(std::move(plugin));
    }
    return live;
  }

 private:
  void Purge() {
    std::erase_if(items_, [](const TPSPluginItem& item) { return item.Orphaned(); });
  }
  std::vector<TPSPluginItem> items_;
};

}  // namespace velmora::engine
