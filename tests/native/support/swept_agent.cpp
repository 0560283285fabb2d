/*
 * Exports static functions that reach the live SweptAgent through current_, so an instance must
 * exist before an export is called. Each entry point first calls Enter on the plan. A call the
 * plan fails returns its failure value without Leave; the others do their work, then call Leave.
 * Requests and documents are recorded before that check, so a failed call still shows what it was
 * given.
 */
#include "tests/native/support/swept_agent.h"

#include <cstring>

namespace orvel::testing {
namespace {

constexpr char kFailureText[] = "connect: connection refused";

}  // namespace

SweptAgent::SweptAgent(CallPlan& plan) : plan_(plan) {
  current_ = this;
}

SweptAgent::~SweptAgent() {
  current_ = nullptr;
}

FakePlatform::LibraryTable SweptAgent::UserLookupTable() {
  FakePlatform::LibraryTable table;
  table.exports["nax_get_current_user2"] = reinterpret_cast<void*>(&GetCurrentUser);
  return table;
}

FakePlatform::LibraryTable SweptAgent::RegistrationTable() {
  FakePlatform::LibraryTable table;
  table.exports[reregist::kCreateRegistInterfaceExport] = reinterpret_cast<void*>(&CreateRegistInterface);
  table.exports[reregist::kSendReRegInfoExport] = reinterpret_cast<void*>(&SendReRegInfo);
  return table;
}

int ORVEL_CDECL SweptAgent::GetCurrentUser(char* buffer) {
  SweptAgent& agent = *current_;
  const CallPlan::Entered call = agent.plan_.Enter("nax_get_current_user2()", CallKind::kOther);
  if (call.fails)
    return -1;  // the buffer stays as it came: no number
  // Only the number's own bytes are copied, with no terminating zero: the buffer needs room for
  // them, and what follows them stays as the caller left it.
  std::memcpy(buffer, agent.employeeNumber.data(), agent.employeeNumber.size());
  agent.plan_.Leave(call);
  return 0;
}

reregist::RegistInterface* ORVEL_CDECL SweptAgent::CreateRegistInterface(int32_t*) {
  SweptAgent& agent = *current_;
  const CallPlan::Entered call = agent.plan_.Enter("CreateRegistInterface()", CallKind::kOther);
  if (call.fails)
    return nullptr;
  agent.plan_.Leave(call);
  return &agent;
}

int32_t SweptAgent::SendRequest(const char*,
                                const char*,
                                char** answerOut,
                                int32_t* value,
                                const char* request) {
  const CallPlan::Entered call = plan_.Enter("SendRequest()", CallKind::kOther);
  requests.emplace_back(request);
  if (call.fails) {
    // The caller gets a bare pointer into kept_, so it holds only until the next SendRequest
    // replaces the text. On this path *value is left alone.
    kept_ = kFailureText;
    *answerOut = kept_.data();
    return 1;
  }
  kept_ = answer;
  *answerOut = kept_.data();
  *value = 0;
  ++requestsAnswered;
  plan_.Leave(call);
  return 0;
}

int32_t ORVEL_CDECL SweptAgent::SendReRegInfo(const char* data, int32_t length) {
  SweptAgent& agent = *current_;
  const CallPlan::Entered call = agent.plan_.Enter("SendReRegInfo()", CallKind::kOther);
  agent.documents.emplace_back(data, static_cast<size_t>(length));
  if (call.fails)
    return 0;  // refused
  agent.plan_.Leave(call);
  return 1;
}

}  // namespace orvel::testing
