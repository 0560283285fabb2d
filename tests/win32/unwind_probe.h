// What the probe build's OrvelProbeUnwindRegistration reports of the module's unwind tables.
#pragma once

extern "C" {

struct OrvelUnwindReport {
  int recordWords;                       // the room the start file gives the unwinder's record
  int foundWhileRegistered;              // 1: the unwinder found the tables of the module's code
  int recordWordsInUse;                  // the record's words up to the last one that is not zero
  int guardWordsChangedWhileRegistered;  // the guard words after the record the unwinder wrote
  int deregisteredAsTheRecord;           // 1: deregistration handed back the start file's record
  int foundAfterDeregistration;          // 1: the unwinder still found them
  int foundAfterRegisteringAgain;
  int guardWordsChangedAtTheEnd;
};

using OrvelProbeUnwindRegistrationFn = void (*)(OrvelUnwindReport*);
}
