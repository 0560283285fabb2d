#include "tools/msvc_abi/plugin_session.h"

#include "tools/msvc_abi/agent_bus.h"
#include "tools/msvc_abi/checks.h"

namespace msvc_abi {

PluginSession::PluginSession(const wchar_t* path) : module_(LoadLibraryW(path)) {
  if (module_ != nullptr)
    create_ = reinterpret_cast<CreateFunPluginFn>(GetProcAddress(module_, "CreateFunPlugin"));
  if (create_ == nullptr) {
    Print("FAIL  no CreateFunPlugin in ");
    PrintWide(path);
    Print("\n");
  }
}

void PluginSession::HandOverBus() {
  if (IVeskObject* handover = Create(kBusHandoverPluginId))
    handover->SetMainBusCall(&AgentBus);
}

IPolicyObject* PluginSession::CreatePolicy() {
  // The policy object's table goes on past IVeskObject; the agent knows it by the identifier it asked for.
  return static_cast<IPolicyObject*>(Create(kPolicyPluginId));
}

void PluginSession::Unload() {
  if (module_ != nullptr)
    FreeLibrary(module_);
  module_ = nullptr;
  create_ = nullptr;
}

}  // namespace msvc_abi
