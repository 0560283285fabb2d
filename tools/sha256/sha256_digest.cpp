#include "tools/sha256/sha256_digest.h"

#include <windows.h>

#include <bcrypt.h>

#include "platform/win32/unique_resource.h"

namespace orvel::sha256 {
namespace {

struct AlgorithmPolicy {
  using Type = BCRYPT_ALG_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashPolicy {
  using Type = BCRYPT_HASH_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { BCryptDestroyHash(h); }
};
using UniqueAlgorithm = platform::win32::UniqueResource<AlgorithmPolicy>;
using UniqueHash = platform::win32::UniqueResource<HashPolicy>;

constexpr ULONG kDigestBytes = 32;
// BCryptHashData takes a ULONG length: larger inputs go in pieces.
constexpr size_t kPiece = 1 << 20;

}  // namespace

std::optional<std::string> HexDigest(const std::string& bytes) {
  UniqueAlgorithm algorithm;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
    return std::nullopt;
  UniqueHash hash;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0)))
    return std::nullopt;
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    const size_t length = bytes.size() - at < kPiece ? bytes.size() - at : kPiece;
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at));
    if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), data, static_cast<ULONG>(length), 0)))
      return std::nullopt;
  }
  UCHAR digest[kDigestBytes] = {};
  if (!BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest, kDigestBytes, 0)))
    return std::nullopt;
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (UCHAR byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

}  // namespace orvel::sha256
