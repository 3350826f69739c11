// Random tokens, their stored hashes, and password hashing (Argon2id, libsodium's
// interactive preset). libsodium must have been started (sodium_init) before use.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace orlune {

// `bytes` random bytes as unpadded URL-safe base64 (32 bytes: 43 characters).
std::string randomToken(std::size_t bytes = 32);

// The alphabet of anonymous ids and captcha answers: no I, O, 0 or 1.
inline constexpr std::string_view kIdAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// `length` characters drawn uniformly from kIdAlphabet.
std::string randomIdText(std::size_t length);
bool isAnonId(std::string_view text);  // 8 characters of kIdAlphabet

// SHA-256 as lower-case hex: how tokens, tickets and codes are kept in the database.
std::string sha256Hex(std::string_view text);

// Argon2id hashing with a bounded number of hashes at once: each takes 64 MiB, so a burst
// of sign-ins waits for a slot instead of taking the memory of the machine.
class PasswordHasher {
 public:
  explicit PasswordHasher(unsigned maxAtOnce);
  // The encoded hash (algorithm, parameters and salt included); empty when out of memory.
  std::string hash(std::string_view password);
  bool verify(const std::string& encodedHash, std::string_view password);
  // Takes the time of a verification without a stored hash, so an unknown user name
  // answers as slowly as a wrong password.
  void verifyNothing(std::string_view password);

 private:
  class Slot;
  std::mutex mutex_;
  std::condition_variable freed_;
  unsigned free_;
  std::string dummyHash_;
};

}  // namespace orlune
