// An integrator's own builds of the agent's two libraries, as orvel-host runs them behind its recording
// proxy ([server] library_path, [user] library_path): not the doubles, nothing scripted. The registration
// library answers each request with a holder made from the request's employee number, and takes every
// RegInfo document; the user-lookup library reports one fixed employee number.
//
//   INTEGRATOR_USER_LOOKUP   the user-lookup library (nax_get_current_user2) instead
//   INTEGRATOR_CRASH         SendRequest writes through a null pointer
//   INTEGRATOR_NO_REREG      no SendReRegInfo export
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#if defined(INTEGRATOR_USER_LOOKUP)

extern "C" __declspec(dllexport) int32_t __cdecl nax_get_current_user2(char* buffer) {
  std::strcpy(buffer, "W7781");
  return 0;
}

#else

namespace {

// The value of "workId" in the request's JSON text; empty without one.
std::string WorkId(const char* request) {
  const std::string text = request != nullptr ? request : "";
  const std::string key = "\"workId\":\"";
  const size_t start = text.find(key);
  if (start == std::string::npos)
    return {};
  const size_t end = text.find('"', start + key.size());
  return text.substr(start + key.size(), end - start - key.size());
}

// The integrator's interface class: its fourth operation sends a request. Nothing deletes it through the
// table (the agent's interfaces have no virtual destructor), so the one object is never destroyed at all.
class Registration final {
 public:
  virtual void Connect() {}
  virtual void Disconnect() {}
  virtual int32_t State() { return 1; }
  virtual int32_t SendRequest(const char* code,
                              const char* subCode,
                              char** answer,
                              int32_t* value,
                              const char* request) {
#if defined(INTEGRATOR_CRASH)
    *static_cast<volatile int*>(nullptr) = 1;
#endif
    if (std::strcmp(code, "00FFEE00") != 0 || std::strcmp(subCode, "1") != 0)
      return 404;
    answer_ =
        "{\"user\":{\"name\":\"王芳\",\"orgPath\":\"集成部/测试组\",\"tel\":\"0571-8800\",\"workId\":\"" +
        WorkId(request) + "\"}}";
    *answer = answer_.data();
    *value = static_cast<int32_t>(answer_.size());
    return 0;
  }

 private:
  std::string answer_;
};

Registration& TheRegistration() {
  static Registration* const registration = new Registration;
  return *registration;
}

}  // namespace

extern "C" {

__declspec(dllexport) void* __cdecl CreateRegistInterface(int32_t*) {
  return &TheRegistration();
}

#if !defined(INTEGRATOR_NO_REREG)
__declspec(dllexport) int32_t __cdecl SendReRegInfo(const char* data, int32_t length) {
  return data != nullptr && length > 0 ? 1 : 0;
}
#endif
}

#endif
