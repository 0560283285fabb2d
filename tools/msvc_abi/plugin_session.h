// One load of orvel.dll by the MSVC-mode host, and the agent's way of driving a policy object through
// it: bus handover through the 0xFF000001 object, a policy object from 0x201C5, messages, Release,
// unload.
#pragma once

#include "tools/msvc_abi/agent_interfaces.h"
#include "tools/msvc_abi/host_message.h"

namespace msvc_abi {

class PluginSession {
 public:
  // Loads the plug-in and takes its CreateFunPlugin; Loaded() is false (with a message) when either fails.
  explicit PluginSession(const wchar_t* path);
  ~PluginSession() { Unload(); }
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  bool Loaded() const { return create_ != nullptr; }
  IVeskObject* Create(unsigned pluginId) { return create_(pluginId); }
  // Hands the agent's bus function over through the process-wide object.
  void HandOverBus();
  // A new policy object (null when the plug-in gives none).
  IPolicyObject* CreatePolicy();
  // Frees the module; later calls do nothing.
  void Unload();

 private:
  HMODULE module_ = nullptr;
  CreateFunPluginFn create_ = nullptr;
};

// A message that carries only an event code.
inline HostMessage EventMessage(int code) {
  return HostMessage(true, code);
}

}  // namespace msvc_abi
