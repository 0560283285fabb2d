#include "reregist/cycle.h"

#include <optional>

#include "host/log_lines.h"
#include "reregist/agent_directory.h"
#include "reregist/failure_cause.h"
#include "reregist/record_file.h"
#include "reregist/reg_info.h"
#include "text/conversions.h"
#include "text/json_document.h"

namespace orvel::reregist {
namespace {

std::optional<RegistMode> ChooseMode(const policy::PolicySettings& settings) {
  if (!settings.policyEnabled)
    return std::nullopt;
  if (settings.registType == u"0")
    return RegistMode::kEmployeeNumber;
  if (settings.registType == u"1")
    return RegistMode::kDomainAccount;
  return std::nullopt;
}

// The identity of a run that goes on to the server: as system text for the request, as wide text for the
// log, the comparison and the record.
struct Identity {
  std::string system;
  std::u16string wide;
};

std::u16string ToWide(platform::Platform& platform, const std::string& system) {
  std::u16string wide;
  text::SystemToWide(platform, system, wide);
  return wide;
}

std::string ToSystem(platform::Platform& platform, const std::u16string& wide) {
  std::string system;
  text::WideToSystem(platform, wide, system);
  return system;
}

// Whether the employee number goes to the server: its identity when the run goes on, nothing otherwise.
std::optional<Identity> DecideByEmployeeNumber(const policy::PolicySettings& settings,
                                               CycleServices& services,
                                               RecordFile& record,
                                               bool recordInLine) {
  const std::optional<std::string> number =
      services.state.userLookup.GetEmployeeNumber(services.platform, services.bus);
  if (!number)
    return std::nullopt;
  Identity identity{*number, {}};
  const bool converted = text::SystemToWide(services.platform, identity.system, identity.wide);
  Log(services.bus, ORVEL_HERE, log_lines::kEmployeeNumber, identity.wide);
  if (identity.system.empty()) {
    Log(services.bus, ORVEL_HERE, log_lines::kEmployeeNumberEmpty);
    return std::nullopt;
  }
  // The number comes from outside the plug-in: one with a line break or a NUL could never be recorded as
  // it is, so it would be registered again in every run (or write keys of its own into the record); one
  // that cannot be converted could be neither compared nor recorded.
  if (!converted || !IsRecordable(identity.wide)) {
    Log(services.bus, ORVEL_HERE, log_lines::kEmployeeNumberInvalid);
    return std::nullopt;
  }

  // A record that could not be brought in line with the policy holds nothing to compare with.
  const RecordedIdentity stored =
      recordInLine ? record.ReadIdentity(RegistMode::kEmployeeNumber) : RecordedIdentity{};
  if (!stored.time.empty())
    record.CheckRecordAge(stored.time, settings.forceTime);
  // The values read above decide, also when the age check has just cleared the record: an expiry shows
  // in the next run.
  if (!stored.time.empty() && services.platform.EqualIgnoringCase(identity.wide, stored.identity)) {
    Log(services.bus, ORVEL_HERE, log_lines::kEmployeeNumberUnchanged);
    return std::nullopt;
  }
  Log(services.bus, ORVEL_HERE, log_lines::kEmployeeNumberChanged);
  return identity;
}

// Whether the console user's account goes to the server, decided as for the employee number.
std::optional<Identity> DecideByDomainAccount(const policy::PolicySettings& settings,
                                              CycleServices& services,
                                              RecordFile& record,
                                              bool recordInLine) {
  Identity identity;
  RecordedIdentity stored;
  std::u16string whyNot;
  if (GetConsoleAccountName(services.platform, identity.system, &whyNot)) {
    identity.wide = ToWide(services.platform, identity.system);
    Log(services.bus, ORVEL_HERE, log_lines::kDomainAccount, identity.wide);
    if (recordInLine)
      stored = record.ReadIdentity(RegistMode::kDomainAccount);
    if (!stored.time.empty())
      record.CheckRecordAge(stored.time, settings.forceTime);
  } else {
    Log(services.bus, ORVEL_HERE, log_lines::kDomainAccountNotFound);
    LogFailureCause(services.bus, ORVEL_HERE, whyNot);
  }

  if (identity.wide.empty()) {
    Log(services.bus, ORVEL_HERE, log_lines::kAccountNameEmpty);
    return std::nullopt;
  }
  if (!stored.time.empty() && identity.wide == stored.identity) {
    Log(services.bus, ORVEL_HERE, log_lines::kAccountNameUnchanged);
    return std::nullopt;
  }
  Log(services.bus, ORVEL_HERE, log_lines::kAccountNameChanged);
  return identity;
}

std::string WriteRequestFor(RegistMode mode,
                            const policy::PolicySettings& settings,
                            platform::Platform& platform,
                            const std::string& identity) {
  text::RequestMembers members;
  if (mode == RegistMode::kEmployeeNumber) {
    members["step"] = "checkWorkId";
    members["workId"] = identity;
  } else if (!settings.stepName.empty() && !settings.reValue.empty()) {
    // The step first: a reValue of "step" then leaves the account as the only member.
    members["step"] = ToSystem(platform, settings.stepName);
    members[ToSystem(platform, settings.reValue)] = identity;
  } else {
    members["step"] = "checkWorkId";
    members["adAccount"] = identity;
  }
  return text::WriteRequest(members);
}

void ReadDetails(const text::JsonValue& from, UserDetails& details) {
  details.name = text::Text(text::Member(from, "name"));
  details.tel = text::Text(text::Member(from, "tel"));
  details.email = text::Text(text::Member(from, "email"));
  details.orgPath = text::Text(text::Member(from, "orgPath"));
  details.workId = text::Text(text::Member(from, "workId"));
}

// The details of the answer's "user": one object in the employee-number mode; in the domain-account mode
// an array whose last element stands. Kinds other than these give empty details.
UserDetails DetailsOfAnswer(RegistMode mode, const text::JsonValue& root) {
  UserDetails details;
  const text::JsonValue& user = text::Member(root, "user");
  if (mode == RegistMode::kEmployeeNumber) {
    ReadDetails(user, details);
  } else {
    const size_t count = text::Size(user);
    for (size_t i = 0; i < count; ++i)
      ReadDetails(text::Element(user, i), details);
  }
  return details;
}

// The hand-over after an answer that is a JSON document: its details go to the registration library in
// the RegInfo document, and a document the library accepts is recorded.
void HandOver(RegistMode mode,
              const policy::PolicySettings& settings,
              CycleServices& services,
              RecordFile& record,
              const Identity& identity,
              const ServerAnswer& answer) {
  const UserDetails details = DetailsOfAnswer(mode, answer.document);
  const RegistrationLibrary& registration = services.state.registration;
  const platform::Result<void*> send = registration.library->FindExport(kSendReRegInfoExport);
  if (!send) {
    Log(services.bus, ORVEL_HERE, log_lines::kRegistExportMissing);
    LogFailureCause(services.bus, ORVEL_HERE, services.platform, send.failure());
    return;
  }
  const std::string document = BuildRegInfo(details, settings);
  if (!registration.MayCall())
    return;
  if (DeliverRegInfo(services.platform, services.bus, document, reinterpret_cast<SendReRegInfoFn>(*send)) ==
      0)
    return;
  if (record.MarkRegistered(mode, identity.wide, settings.policyCrc))
    Log(services.bus, ORVEL_HERE, log_lines::kRegistered);
}

// The registration: the request, the details and their hand-over, the record, the notification.
void Register(RegistMode mode,
              const policy::PolicySettings& settings,
              CycleServices& services,
              RecordFile& record,
              const Identity& identity) {
  platform::Platform& platform = services.platform;
  const std::string request = WriteRequestFor(mode, settings, platform, identity.system);

  RegistrationLibrary& registration = services.state.registration;
  const platform::Result<void> loaded =
      LoadRegistInterface(platform, registration, AgentDirectory(platform), 1);
  Log(services.bus, ORVEL_HERE, log_lines::kRegistLibraryLoaded);

  ServerAnswer answer;
  const bool answered = QueryServer(platform, registration, request, answer);
  Log(services.bus, ORVEL_HERE, log_lines::kServerAnswer, ShownText(answer.text, answer.bytes));

  if (!loaded) {
    Log(services.bus, ORVEL_HERE, log_lines::kRegistLibraryMissing);
    LogFailureCause(services.bus, ORVEL_HERE, platform, loaded.failure());
  } else if (!answered) {
    // A failed request brings no details: handing over empty ones would overwrite the holder's details
    // and record the identity as registered. The record stays as it was, so the next run asks again.
    Log(services.bus, ORVEL_HERE, log_lines::kRequestFailed, answer.error);
    LogFailureCause(services.bus, ORVEL_HERE, answer.cause);
  } else {
    HandOver(mode, settings, services, record, identity, answer);
  }

  if (services.bus.Notify(768, 4, nullptr, 0) == 0)
    Log(services.bus, ORVEL_HERE, log_lines::kFrameworkNotified);
}

}  // namespace

void RunReRegistCycle(const policy::PolicySettings& settings, CycleServices& services) {
  const std::optional<RegistMode> mode = ChooseMode(settings);
  if (!mode)
    return;
  Log(services.bus, ORVEL_HERE,
      *mode == RegistMode::kEmployeeNumber ? log_lines::kEmployeeNumberMode : log_lines::kDomainAccountMode);

  // Everything of the run is found from the agent's folder: without one, nothing is looked for anywhere.
  if (AgentDirectory(services.platform).empty()) {
    const platform::Result<std::u16string> executable = services.platform.ExecutablePath();
    Log(services.bus, ORVEL_HERE, log_lines::kNoAgentFolder, executable.value_or(std::u16string()));
    // A path that names no folder is no failed call; a path the system could not give is.
    if (!executable)
      LogFailureCause(services.bus, ORVEL_HERE, services.platform, executable.failure());
    return;
  }

  RecordFile record(services.platform, services.bus, &services.state.recordMemory);
  const bool recordInLine = record.CheckPolicyCrc(settings.policyCrc);

  const std::optional<Identity> identity =
      *mode == RegistMode::kEmployeeNumber ? DecideByEmployeeNumber(settings, services, record, recordInLine)
                                           : DecideByDomainAccount(settings, services, record, recordInLine);
  if (identity)
    Register(*mode, settings, services, record, *identity);
}

}  // namespace orvel::reregist
