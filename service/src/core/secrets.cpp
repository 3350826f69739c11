/*
 * Wraps libsodium for tokens, ids and password hashes. `hash`, `verify` and `verifyNothing` each
 * hold a `Slot` while they work, which bounds the memory in use; the slots are counted in `free_`
 * under `mutex_`, and waiting callers sleep on `freed_`.
 */
#include "core/secrets.hpp"

#include <sodium.h>

namespace orlune {

std::string randomToken(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                    raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The encoded length includes a final NUL, which must not stay in the token.
  out.resize(std::char_traits<char>::length(out.c_str()));
  sodium_memzero(raw.data(), raw.size());
  return out;
}

std::string randomIdText(std::size_t length) {
  std::string out;
  out.reserve(length);
  // `randombytes_uniform` avoids the bias that a plain remainder can bring.
  for (std::size_t i = 0; i < length; ++i)
    out += kIdAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kIdAlphabet.size()))];
  return out;
}

bool isAnonId(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (kIdAlphabet.find(c) == std::string_view::npos) return false;
  return true;
}

std::string sha256Hex(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

class PasswordHasher::Slot {
 public:
  // Blocks until a slot is free; the destructor gives it back on each way out, exceptions
  // included.
  explicit Slot(PasswordHasher& h) : h_(h) {
    std::unique_lock lock(h_.mutex_);
    h_.freed_.wait(lock, [&] { return h_.free_ > 0; });
    --h_.free_;
  }
  ~Slot() {
    {
      std::lock_guard lock(h_.mutex_);
      ++h_.free_;
    }
    h_.freed_.notify_one();
  }

 private:
  PasswordHasher& h_;
};

// With 0 slots the hash made in this constructor would wait forever, so 0 becomes 1.
PasswordHasher::PasswordHasher(unsigned maxAtOnce) : free_(maxAtOnce == 0 ? 1 : maxAtOnce) {
  dummyHash_ = hash(randomToken(16));
}

std::string PasswordHasher::hash(std::string_view password) {
  Slot slot(*this);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return out;
}

bool PasswordHasher::verify(const std::string& encodedHash, std::string_view password) {
  // No slot may be held yet: `verifyNothing` takes its own, and with a single slot a second one
  // here would never come free.
  if (encodedHash.empty()) {
    verifyNothing(password);
    return false;
  }
  Slot slot(*this);
  return crypto_pwhash_str_verify(encodedHash.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verifyNothing(std::string_view password) {
  Slot slot(*this);
  // The outcome is of no interest: the work is done so that an unknown user costs as
  // much time as a wrong password.
  [[maybe_unused]] const int outcome =
      crypto_pwhash_str_verify(dummyHash_.c_str(), password.data(), password.size());
}

}  // namespace orlune
