// The plug-in as the agent holds it: its module loaded by full path, its factory CreateFunPlugin and,
// when one is given, the host's bus function handed over through the bus-handover object (0xFF000001).
// The module is unloaded when the object goes, or earlier by Unload().
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "host/host_types.h"
#include "platform/win32/unique_resource.h"
#include "tools/host_support/host_view.h"

namespace orvel::sim {

class LoadedPlugin {
 public:
  // Loads the module at `path`; with `bus`, hands it over (null: the bus is left to the caller).
  explicit LoadedPlugin(const std::wstring& path, BusFunction bus = nullptr);

  // The module, its factory and the bus handover asked for are all there; otherwise Problem() says
  // which step failed.
  bool Ready() const { return create_ != nullptr; }
  const std::string& Problem() const { return problem_; }

  // The factory; null unless Ready().
  hostview::CreateFunPluginFn Factory() const { return create_; }
  // CreateFunPlugin(id); null unless Ready().
  void* Create(uint32_t id) const { return create_ != nullptr ? create_(id) : nullptr; }
  HMODULE Module() const { return module_.get(); }
  // Where the module lay in memory: whether it is still mapped can be asked after Unload() without the
  // loader lock.
  const void* Base() const { return base_; }
  void Unload();

 private:
  platform::win32::UniqueModule module_;
  const void* base_ = nullptr;
  hostview::CreateFunPluginFn create_ = nullptr;
  std::string problem_;
};

}  // namespace orvel::sim
