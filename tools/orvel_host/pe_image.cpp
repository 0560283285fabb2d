#include "tools/orvel_host/pe_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace orvel::sim {
namespace {

constexpr unsigned kMachineX86 = 0x14C;
constexpr unsigned kFileDll = 0x2000;
constexpr unsigned kOptional32 = 0x10B;
constexpr unsigned kOptional64 = 0x20B;

uint32_t Read(const std::string& bytes, size_t offset, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size && offset + i < bytes.size(); ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  return value;
}

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string MachineName(unsigned machine) {
  switch (machine) {
    case 0x8664:
      return "64-bit x64";
    case 0xAA64:
      return "64-bit ARM";
    case 0x1C4:
      return "32-bit ARM";
    default:
      return "machine " + Hex(machine);
  }
}

}  // namespace

std::optional<PeImage> ReadPeImage(const std::string& bytes, std::string& error) {
  if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') {
    error = "not a Windows program (no MZ header)";
    return std::nullopt;
  }
  const size_t pe = Read(bytes, 0x3C, 4);
  if (pe + 24 > bytes.size() || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    error = "not a Windows program (no PE header)";
    return std::nullopt;
  }
  PeImage image;
  image.machine = Read(bytes, pe + 4, 2);
  const unsigned sections = Read(bytes, pe + 6, 2);
  const size_t optionalSize = Read(bytes, pe + 20, 2);
  image.dll = (Read(bytes, pe + 22, 2) & kFileDll) != 0;
  const size_t optional = pe + 24;
  const unsigned magic = Read(bytes, optional, 2);
  if (magic != kOptional32 && magic != kOptional64)
    return image;  // no directories to read the exports from
  const size_t directories = optional + (magic == kOptional32 ? 96 : 112);
  const uint32_t exportRva = Read(bytes, directories, 4);
  const size_t sectionTable = optional + optionalSize;
  // A virtual address as a file offset, through the section that holds it.
  const auto offsetOf = [&](uint32_t rva) -> std::optional<size_t> {
    for (unsigned i = 0; i < sections; ++i) {
      const size_t header = sectionTable + 40 * i;
      const uint32_t address = Read(bytes, header + 12, 4);
      const uint32_t size = std::max(Read(bytes, header + 8, 4), Read(bytes, header + 16, 4));
      if (rva >= address && rva < address + size)
        return rva - address + Read(bytes, header + 20, 4);
    }
    return std::nullopt;
  };
  const std::optional<size_t> exportTable = exportRva != 0 ? offsetOf(exportRva) : std::nullopt;
  if (!exportTable)
    return image;
  const uint32_t names = Read(bytes, *exportTable + 24, 4);
  const std::optional<size_t> nameTable = offsetOf(Read(bytes, *exportTable + 32, 4));
  for (uint32_t i = 0; nameTable && i < names && i < 65536; ++i) {
    const std::optional<size_t> name = offsetOf(Read(bytes, *nameTable + 4 * i, 4));
    if (!name || *name >= bytes.size())
      break;
    const size_t end = bytes.find('\0', *name);
    image.exports.push_back(bytes.substr(*name, end == std::string::npos ? std::string::npos : end - *name));
  }
  return image;
}

std::string LibraryMismatch(const std::string& bytes, const std::vector<std::string>& exports) {
  std::string error;
  const std::optional<PeImage> image = ReadPeImage(bytes, error);
  if (!image)
    return "is " + error;
  if (image->machine != kMachineX86)
    return "is not a 32-bit x86 DLL but " + MachineName(image->machine) +
           ", which a 32-bit agent cannot load";
  if (!image->dll)
    return "is a program, not a DLL";
  std::string missing;
  for (const std::string& name : exports)
    if (std::find(image->exports.begin(), image->exports.end(), name) == image->exports.end())
      missing += (missing.empty() ? "" : ", ") + name;
  return missing.empty() ? std::string() : "has no export " + missing;
}

}  // namespace orvel::sim
