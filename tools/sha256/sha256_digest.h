// SHA-256 through the system's CNG provider (bcrypt.dll, Windows Vista and later), so that the kit needs
// no hashing code of its own and no certutil (which Wine does not carry).
#pragma once

#include <optional>
#include <string>

namespace orvel::sha256 {

// The digest of `bytes` in lower-case hexadecimal, as SHA256SUMS writes it; nothing when the provider
// cannot be used.
std::optional<std::string> HexDigest(const std::string& bytes);

}  // namespace orvel::sha256
