#pragma once
// Verification of detached minisign signatures (Ed25519), the trust check for installers
// that the update command downloads.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

struct MinisignKey {
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, 32> publicKey{};
};

// Reads a public key: the base64 key line ("RWQ...") or a whole minisign.pub file.
std::optional<MinisignKey> parseMinisignKey(std::string_view text);

// Checks a .minisig file against the signed bytes. Returns nullopt when the signature is
// valid, otherwise the reason (e.g. "signature does not match"). Both the plain ("Ed") and
// the pre-hashed ("ED", BLAKE2b-512) forms are accepted; the trusted comment's signature is
// checked too, and the comment is handed back for the caller to read.
std::optional<std::string> verifyMinisign(std::string_view message, std::string_view signature,
                                          const MinisignKey& key,
                                          std::string* trustedComment = nullptr);

// The same for a file on disk, read in pieces (the pre-hashed form never holds it in memory).
std::optional<std::string> verifyMinisignFile(const std::filesystem::path& file,
                                              std::string_view signature, const MinisignKey& key,
                                              std::string* trustedComment = nullptr);

}  // namespace orlune
