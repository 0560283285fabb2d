// Documents with a known verdict, run through the well-formedness checker before a fuzz target starts: a
// checker that accepted everything would make the target's check worthless.
#pragma once

namespace orvel::fuzzing {

// Aborts the process, naming the case, when the checker misjudges one of them.
void VerifyXmlCheckerOrAbort();

}  // namespace orvel::fuzzing
