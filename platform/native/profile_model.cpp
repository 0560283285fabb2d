#include "platform/native/profile_model.h"

#include <algorithm>

namespace orvel::platform::native {
namespace {

char16_t UpperAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

ProfileFile::iterator FirstSectionNamed(ProfileFile& file, const std::u16string& section) {
  return std::find_if(file.begin(), file.end(),
                      [&](const auto& entry) { return SameProfileName(entry.first, section); });
}

ProfileSection& FirstSectionOrNew(ProfileFile& file, const std::u16string& section) {
  auto found = FirstSectionNamed(file, section);
  if (found == file.end())
    found = file.insert(file.end(), {section, {}});
  return found->second;
}

// Blanks are the controls tab to carriage return, ^Z and the space.
std::u16string AsProfileReadingGivesIt(const std::u16string& stored) {
  const std::u16string blanks(u"\t\n\v\f\r\x1A ");
  const size_t first = stored.find_first_not_of(blanks);
  if (first == std::u16string::npos)
    return {};
  std::u16string value = stored.substr(first, stored.find_last_not_of(blanks) - first + 1);
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

bool SameProfileName(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return UpperAscii(x) == UpperAscii(y);
         });
}

std::optional<std::u16string> StoredProfileValue(const ProfileFile& file,
                                                 const std::u16string& section,
                                                 const std::u16string& key) {
  const auto found = std::find_if(file.begin(), file.end(),
                                  [&](const auto& entry) { return SameProfileName(entry.first, section); });
  if (found == file.end())
    return std::nullopt;
  for (const auto& [name, value] : found->second) {
    if (SameProfileName(name, key))
      return value;
  }
  return std::nullopt;
}

std::u16string ReadProfileValue(const ProfileFile& file,
                                const std::u16string& section,
                                const std::u16string& key,
                                uint32_t capacity) {
  if (capacity == 0)
    return {};
  const std::optional<std::u16string> stored = StoredProfileValue(file, section, key);
  return stored ? AsProfileReadingGivesIt(*stored).substr(0, capacity - 1) : std::u16string();
}

void WriteProfileValue(ProfileFile& file,
                       const std::u16string& section,
                       const std::u16string& key,
                       const std::u16string& value) {
  ProfileSection& keys = FirstSectionOrNew(file, section);
  const auto found = std::find_if(keys.begin(), keys.end(),
                                  [&](const auto& entry) { return SameProfileName(entry.first, key); });
  if (found == keys.end())
    keys.emplace_back(key, value);
  else
    found->second = value;
}

void ReplaceProfileSection(ProfileFile& file,
                           const std::u16string& section,
                           const std::vector<ProfileEntry>& entries) {
  ProfileSection& keys = FirstSectionOrNew(file, section);
  keys.clear();
  for (const ProfileEntry& entry : entries)
    keys.emplace_back(entry.key, entry.value);
}

void RemoveFirstProfileSection(ProfileFile& file, const std::u16string& section) {
  const auto found = FirstSectionNamed(file, section);
  if (found != file.end())
    file.erase(found);
}

std::vector<std::u16string> ProfileSectionNamesOf(const ProfileFile& file) {
  std::vector<std::u16string> names;
  for (const auto& entry : file)
    names.push_back(entry.first);
  return names;
}

}  // namespace orvel::platform::native
