// A library that needs orvel_search_dependency.dll, as an agent library may need one of the agent's DLLs.
extern "C" __declspec(dllimport) int __cdecl SearchProbeDependency();

extern "C" __declspec(dllexport) int __cdecl SearchProbe() {
  return SearchProbeDependency();
}
