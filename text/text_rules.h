// The plug-in's rules for comparing text and reading whole numbers out of text.
//
// Comparisons are exact (same length, same units, case counts) unless a caller says otherwise: use ==.
#pragma once

#include <cstdint>
#include <string>

namespace orvel::text {

// Leading white space (blank, tab, LF, VT, FF, CR) is skipped, then one optional "+" or "-", then decimal
// digits up to the first other character; no digits give 0; a value beyond the signed 32-bit range gives the
// nearer limit.
[[nodiscard]] int32_t ReadWholeNumber(const std::u16string& text);

}  // namespace orvel::text
