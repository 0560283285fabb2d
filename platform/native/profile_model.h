// INI profile files held in memory, read and written by the rules of Windows' profile functions. The
// native lane's models of the profile interface (the tests' fake platform, fleet-sim's simulated machine)
// keep their files in this form, so they follow one set of rules, the one the Windows platform's contract
// cases pin (tests/contracts/profile_contract.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace orvel::platform::native {

// A section's "key=value" lines in file order, values as the file stores them.
using ProfileSection = std::vector<std::pair<std::u16string, std::u16string>>;
// A file's sections in file order; a name may stand twice, as in a file edited by hand.
using ProfileFile = std::vector<std::pair<std::u16string, ProfileSection>>;

// Whether two section or key names are the same name: the profile functions compare them ignoring case.
bool SameProfileName(const std::u16string& a, const std::u16string& b);

// The value of `key` as the file stores it. Only the first section of the name counts, and in it the first
// key of the name, as the profile functions read.
std::optional<std::u16string> StoredProfileValue(const ProfileFile& file,
                                                 const std::u16string& section,
                                                 const std::u16string& key);

// What GetPrivateProfileStringW gives for `key`: the stored value with blanks trimmed at both ends and one
// pair of matching quotation marks around it taken away, at most `capacity` - 1 units; empty text when the
// section or key is missing.
std::u16string ReadProfileValue(const ProfileFile& file,
                                const std::u16string& section,
                                const std::u16string& key,
                                uint32_t capacity);

// Sets `key` in the first section of the name, adding the section at the end and the key at the end of the
// section where they are missing.
void WriteProfileValue(ProfileFile& file,
                       const std::u16string& section,
                       const std::u16string& key,
                       const std::u16string& value);

// Replaces every key of the first section of the name with `entries`, in their order.
void ReplaceProfileSection(ProfileFile& file,
                           const std::u16string& section,
                           const std::vector<ProfileEntry>& entries);

// Removes the first section of the name with its keys; nothing when there is none.
void RemoveFirstProfileSection(ProfileFile& file, const std::u16string& section);

// The section names in file order, a name that stands twice listed twice.
std::vector<std::u16string> ProfileSectionNamesOf(const ProfileFile& file);

}  // namespace orvel::platform::native
