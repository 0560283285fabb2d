// Reading the host executable's path whole: the buffer grows until the path fits, and a path the system
// cannot give whole is no path at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/whole_path.h"

namespace orvel::platform {
namespace {

// GetModuleFileNameW as Windows gives it since Vista: a path that does not fit is cut to the buffer with a
// terminator in its last unit, and the answer is the buffer's size.
struct ModuleFileName {
  std::u16string path;
  bool fails = false;
  std::vector<uint32_t> capacities;

  uint32_t operator()(char16_t* buffer, uint32_t capacity) {
    capacities.push_back(capacity);
    if (fails)
      return 0;
    if (path.size() < capacity) {
      std::copy(path.begin(), path.end(), buffer);
      buffer[path.size()] = u'\0';
      return static_cast<uint32_t>(path.size());
    }
    std::copy(path.begin(), path.begin() + (capacity - 1), buffer);
    buffer[capacity - 1] = u'\0';
    return capacity;
  }
};

std::u16string PathOfLength(size_t length) {
  std::u16string path = u"C:\\Agent";
  while (path.size() < length)
    path += u"\\folder";
  path.resize(length - 10);
  return path + u"\\agent.exe";
}

TEST(WholePath, GrowsTheBufferUntilThePathFits) {
  const std::vector<uint32_t> untilLongest = {260, 520, 1040, 2080, 4160, 8320, 16640, 32768};
  const struct {
    const char* what;
    size_t length;
    bool whole;
    std::vector<uint32_t> capacities;
  } cases[] = {
      {"short", 19, true, {260}},
      {"one unit short of the first buffer", 259, true, {260}},
      {"as long as the first buffer", 260, true, {260, 520}},
      {"beyond the former cut at 519 units", 600, true, {260, 520, 1040}},
      {"the longest Windows gives", 32767, true, untilLongest},
      {"longer than Windows gives", 32768, false, untilLongest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleFileName fill;
    fill.path = PathOfLength(c.length);
    const std::optional<std::u16string> path =
        ReadWholePath([&](char16_t* buffer, uint32_t capacity) { return fill(buffer, capacity); });
    EXPECT_EQ(path, c.whole ? std::optional<std::u16string>(fill.path) : std::nullopt);
    EXPECT_EQ(fill.capacities, c.capacities);
  }
}

TEST(WholePath, AFailedCallGivesNoPath) {
  ModuleFileName fill;
  fill.path = u"C:\\Agent\\agent.exe";
  fill.fails = true;
  EXPECT_EQ(ReadWholePath([&](char16_t* buffer, uint32_t capacity) { return fill(buffer, capacity); }),
            std::nullopt);
  EXPECT_EQ(fill.capacities, (std::vector<uint32_t>{260}));
}

}  // namespace
}  // namespace orvel::platform
