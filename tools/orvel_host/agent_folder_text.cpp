#include "tools/orvel_host/agent_folder_text.h"

namespace orvel::sim {
namespace {

template <typename Char>
Char Lower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Whether `c` may continue a file name: then the folder's name is only the start of another one.
template <typename Char>
bool ContinuesName(Char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
         c == '.';
}

template <typename Text>
Text Hidden(const Text& text, const Text& folder, const Text& mark) {
  if (folder.empty() || text.size() < folder.size())
    return text;
  Text out;
  size_t i = 0;
  while (i < text.size()) {
    bool here = i + folder.size() <= text.size();
    for (size_t j = 0; here && j < folder.size(); ++j)
      here = Lower(text[i + j]) == Lower(folder[j]);
    if (here && i + folder.size() < text.size() && ContinuesName(text[i + folder.size()]))
      here = false;
    if (here) {
      out += mark;
      i += folder.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

std::u16string HideFolder(const std::u16string& text, const std::u16string& folder) {
  const std::string mark = kAgentFolderMark;
  return Hidden(text, folder, std::u16string(mark.begin(), mark.end()));
}

std::string HideFolder(const std::string& text, const std::string& folder) {
  return Hidden(text, folder, std::string(kAgentFolderMark));
}

void HideFolder(std::vector<BusEvent>& events, const std::u16string& folder) {
  for (BusEvent& event : events)
    event.text = HideFolder(event.text, folder);
}

void HideFolder(std::vector<std::pair<std::string, std::string>>& record, const std::string& folder) {
  for (auto& entry : record)
    entry.second = HideFolder(entry.second, folder);
}

}  // namespace orvel::sim
