// A scripted stand-in for the agent's registration library in native tests: its interface object, its two
// exports as C functions, and a record of everything they received. One at a time per process: the
// exports find the live instance through `Current()`.
#pragma once

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "reregist/regist_interface.h"
#include "tests/native/support/fake_platform.h"

namespace orvel::testing {

class FakeRegistration final : public reregist::RegistInterface {
 public:
  struct Request {
    std::string code;
    std::string subCode;
    std::string request;
    bool answerWasNull = false;
    int32_t valueOnEntry = -1;
  };

  // Script.
  int32_t status = 0;
  std::optional<std::string> answer;  // null answer pointer when empty
  bool createGivesNull = false;
  int32_t accept = 1;
  // SendRequest returns this long after it recorded the request and handed out the answer (a late answer).
  uint32_t delayMs = 0;

  // What arrived.
  std::vector<std::optional<int32_t>> createArguments;  // empty for a null argument
  std::vector<Request> requests;
  std::vector<std::string> documents;  // the counted bytes of each SendReRegInfo
  std::vector<bool> documentsTerminated;

  FakeRegistration() { current_ = this; }
  ~FakeRegistration() { current_ = nullptr; }
  FakeRegistration(const FakeRegistration&) = delete;
  FakeRegistration& operator=(const FakeRegistration&) = delete;

  // The export table of the library, with or without each export.
  static FakePlatform::LibraryTable Table(bool withCreate = true, bool withSend = true) {
    FakePlatform::LibraryTable table;
    if (withCreate)
      table.exports[reregist::kCreateRegistInterfaceExport] = reinterpret_cast<void*>(&Create);
    if (withSend)
      table.exports[reregist::kSendReRegInfoExport] = reinterpret_cast<void*>(&Send);
    return table;
  }

  void ReservedSlot0() override {}
  void ReservedSlot1() override {}
  void ReservedSlot2() override {}
  int32_t SendRequest(const char* code,
                      const char* subCode,
                      char** answerOut,
                      int32_t* value,
                      const char* request) override {
    requests.push_back({code, subCode, request, *answerOut == nullptr, *value});
    kept_ = answer.value_or(std::string());
    *answerOut = answer ? kept_.data() : nullptr;
    *value = 42;
    if (delayMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return status;
  }

 private:
  static reregist::RegistInterface* ORVEL_CDECL Create(int32_t* argument) {
    current_->createArguments.push_back(argument != nullptr ? std::optional<int32_t>(*argument)
                                                            : std::nullopt);
    return current_->createGivesNull ? nullptr : current_;
  }
  static int32_t ORVEL_CDECL Send(const char* data, int32_t length) {
    current_->documents.emplace_back(data, static_cast<size_t>(length));
    current_->documentsTerminated.push_back(data[length] == '\0');
    return current_->accept;
  }

  static inline FakeRegistration* current_ = nullptr;
  std::string kept_;
};

}  // namespace orvel::testing
