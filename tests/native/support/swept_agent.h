// The agent's two libraries for the sweeps: the user-lookup library's entry point, and the registration
// library's exports and interface. Each call reports to a CallPlan as the swept platform's calls do; a call
// the plan fails reaches the double and is answered as the library's failure (no employee number, no
// interface, a failure status, a refused document). What they answer is scripted, what reached them kept.
// One at a time per process: the exports find the live instance.
#pragma once

#include <string>
#include <vector>

#include "reregist/regist_interface.h"
#include "tests/native/support/call_plan.h"
#include "tests/native/support/fake_platform.h"

namespace orvel::testing {

class SweptAgent final : public reregist::RegistInterface {
 public:
  explicit SweptAgent(CallPlan& plan);
  ~SweptAgent();
  SweptAgent(const SweptAgent&) = delete;
  SweptAgent& operator=(const SweptAgent&) = delete;

  // Script.
  std::string employeeNumber;
  std::string answer;  // the server's answer to every request, UTF-8

  // What arrived.
  std::vector<std::string> requests;
  int requestsAnswered = 0;  // requests answered with success
  std::vector<std::string> documents;

  // The libraries' export tables, for the fake platform's `libraries`.
  static FakePlatform::LibraryTable UserLookupTable();
  static FakePlatform::LibraryTable RegistrationTable();

  void ReservedSlot0() override {}
  void ReservedSlot1() override {}
  void ReservedSlot2() override {}
  int32_t SendRequest(const char* code,
                      const char* subCode,
                      char** answerOut,
                      int32_t* value,
                      const char* request) override;

 private:
  static int ORVEL_CDECL GetCurrentUser(char* buffer);
  static reregist::RegistInterface* ORVEL_CDECL CreateRegistInterface(int32_t* argument);
  static int32_t ORVEL_CDECL SendReRegInfo(const char* data, int32_t length);

  static inline SweptAgent* current_ = nullptr;
  CallPlan& plan_;
  std::string kept_;  // the answer text handed out, owned here as the library owns it
};

}  // namespace orvel::testing
