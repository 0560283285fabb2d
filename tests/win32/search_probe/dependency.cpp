// A library that another one imports from: where the loader finds it is what the library-search test
// watches.
extern "C" __declspec(dllexport) int __cdecl SearchProbeDependency() {
  return 42;
}
