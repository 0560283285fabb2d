/*
 * Loads the plug-in module, finds its factory and, when a bus function is given, hands it over
 * before the factory is published. Create() therefore answers null after any failed step.
 */
#include "tools/host_support/loaded_plugin.h"

namespace orvel::sim {
namespace {

std::string Narrow(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
  return out;
}

}  // namespace

LoadedPlugin::LoadedPlugin(const std::wstring& path, BusFunction bus) : module_(LoadLibraryW(path.c_str())) {
  if (!module_) {
    // Read before the message is built, since the conversions in Narrow could overwrite the
    // thread's last error.
    const DWORD failure = GetLastError();
    problem_ = "cannot load " + Narrow(path) + ": error " + std::to_string(failure);
    return;
  }
  base_ = module_.get();
  const auto create = reinterpret_cast<hostview::CreateFunPluginFn>(
      reinterpret_cast<void*>(GetProcAddress(module_.get(), "CreateFunPlugin")));
  if (create == nullptr) {
    problem_ = Narrow(path) + " has no export CreateFunPlugin";
    return;
  }
  if (bus != nullptr) {
    void* handover = create(kBusHandoverPluginId);
    if (handover == nullptr) {
      problem_ = "CreateFunPlugin(0xFF000001) gave no bus-handover object";
      return;
    }
    hostview::Call<void>(handover, hostview::kSetMainBusCall, bus);
  }
  // Set last: Ready() tests this pointer, so each early return above leaves it null with problem_
  // filled.
  create_ = create;
}

void LoadedPlugin::Unload() {
  // Cleared first, so Create() answers null instead of calling into an unloaded module.
  create_ = nullptr;
  module_.reset();
}

}  // namespace orvel::sim
