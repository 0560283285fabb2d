// A plug-in with nothing in it, built as orvel.dll is (the same toolchain, options, static runtime, start-up
// code, hardening and export table): the baseline that the host's cost of the plug-in is set against.
extern "C" void* __cdecl CreateFunPlugin(unsigned int) {
  return nullptr;
}
