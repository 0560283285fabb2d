// The few Windows declarations the MSVC-mode programs use, written out here: these programs are built
// without any SDK, C runtime or C++ library. Every function is __stdcall and imported through the import
// libraries that llvm-dlltool makes from imports/*.def.
#pragma once

namespace msvc_abi {

using DWORD = unsigned long;
using BOOL = int;
using HANDLE = void*;
using HMODULE = void*;

// As the milliseconds of a wait, this means no time limit.
constexpr DWORD kInfinite = 0xFFFFFFFF;
// WaitForSingleObject's result when the object was signalled; running out of time gives a
// different value.
constexpr DWORD kWaitObject0 = 0;
// The handle numbers are negative: -11 as a 32-bit DWORD is 0xFFFFFFF5.
constexpr DWORD kStdOutputHandle = static_cast<DWORD>(-11);
constexpr unsigned kCodePageUtf8 = 65001;

}  // namespace msvc_abi

extern "C" {
// kernel32
__declspec(dllimport) msvc_abi::HMODULE __stdcall LoadLibraryW(const wchar_t* path);
// Pointers obtained from the module, functions and objects alike, are invalid once its last
// reference is gone.
__declspec(dllimport) msvc_abi::BOOL __stdcall FreeLibrary(msvc_abi::HMODULE module);
// The name is narrow and case-sensitive, and a missing export gives null. The cast at the call
// site has to match the export's real signature and calling convention.
__declspec(dllimport) void* __stdcall GetProcAddress(msvc_abi::HMODULE module, const char* name);
// Takes no reference, so the result must not go to FreeLibrary. A null name gives the running
// program itself, which is how the doubles find the control blocks the host exports.
__declspec(dllimport) msvc_abi::HMODULE __stdcall GetModuleHandleW(const wchar_t* name);
// `capacity` counts wchar_t units, not bytes.
__declspec(dllimport) msvc_abi::DWORD
    __stdcall GetModuleFileNameW(msvc_abi::HMODULE module, wchar_t* path, msvc_abi::DWORD capacity);
__declspec(dllimport) msvc_abi::HANDLE __stdcall GetStdHandle(msvc_abi::DWORD which);
// `size` is in bytes, so wide text has to be converted or its length multiplied first.
__declspec(dllimport) msvc_abi::BOOL __stdcall WriteFile(msvc_abi::HANDLE file,
                                                         const void* data,
                                                         msvc_abi::DWORD size,
                                                         msvc_abi::DWORD* written,
                                                         void* overlapped);
// Ends the other threads too, wherever they are.
__declspec(dllimport) __attribute__((noreturn)) void __stdcall ExitProcess(unsigned code);
__declspec(dllimport) const wchar_t* __stdcall GetCommandLineW();
// Wraps to 0 after 2^32 ms, about 49.7 days. Unsigned subtraction still gives the right interval:
// 0x10 - 0xFFFFFFF0 is 0x20, or 32 ms.
__declspec(dllimport) msvc_abi::DWORD __stdcall GetTickCount();
__declspec(dllimport) void __stdcall Sleep(msvc_abi::DWORD milliseconds);
// With `manualReset` true the event stays set until ResetEvent; with false, one satisfied wait
// resets it.
__declspec(dllimport) msvc_abi::HANDLE __stdcall CreateEventW(void* attributes,
                                                              msvc_abi::BOOL manualReset,
                                                              msvc_abi::BOOL initialState,
                                                              const wchar_t* name);
__declspec(dllimport) msvc_abi::BOOL __stdcall SetEvent(msvc_abi::HANDLE event);
__declspec(dllimport) msvc_abi::BOOL __stdcall ResetEvent(msvc_abi::HANDLE event);
__declspec(dllimport) msvc_abi::DWORD
    __stdcall WaitForSingleObject(msvc_abi::HANDLE object, msvc_abi::DWORD milliseconds);
// A null `value` deletes the key, and a null `key` deletes the whole section. `file` needs a full
// path, or the Windows directory is used.
__declspec(dllimport) msvc_abi::BOOL __stdcall WritePrivateProfileStringW(const wchar_t* section,
                                                                          const wchar_t* key,
                                                                          const wchar_t* value,
                                                                          const wchar_t* file);
// A value that does not fit is cut, and the result is then `capacity` - 1.
__declspec(dllimport) msvc_abi::DWORD __stdcall GetPrivateProfileStringW(const wchar_t* section,
                                                                         const wchar_t* key,
                                                                         const wchar_t* fallback,
                                                                         wchar_t* value,
                                                                         msvc_abi::DWORD capacity,
                                                                         const wchar_t* file);
// With a `length` of -1 the terminator is converted and counted as well. For UTF-8 both `fallback`
// and `usedFallback` have to be null, or the call fails.
__declspec(dllimport) int __stdcall WideCharToMultiByte(unsigned codePage,
                                                        msvc_abi::DWORD flags,
                                                        const wchar_t* text,
                                                        int length,
                                                        char* out,
                                                        int capacity,
                                                        const char* fallback,
                                                        msvc_abi::BOOL* usedFallback);
// advapi32
__declspec(dllimport) msvc_abi::BOOL __stdcall GetUserNameW(wchar_t* name, msvc_abi::DWORD* capacity);
// user32
__declspec(dllimport) void* __stdcall GetDesktopWindow();
}
