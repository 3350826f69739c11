#pragma once
// Minisign key pairs and signatures made with libsodium inside a test, in the format the
// host verifies: a key line "Ed" + key id + public key, and a .minisig file whose trusted
// comment is signed together with the signature.
#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace orlune::test {

inline std::string b64(const unsigned char* data, std::size_t n) {
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A minisign key pair made for one test.
struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  unsigned char keyId[8];

  Signer() {
    if (sodium_init() < 0) throw std::runtime_error("sodium_init");
    crypto_sign_keypair(pk, sk);
    randombytes_buf(keyId, sizeof keyId);
  }

  std::string publicKeyFile() const {
    unsigned char raw[42] = {'E', 'd'};
    std::copy(keyId, keyId + 8, raw + 2);
    std::copy(pk, pk + 32, raw + 10);
    return "untrusted comment: minisign public key\n" + b64(raw, sizeof raw) + "\n";
  }

  // The key line alone ("RW..."), the form the build setting takes.
  std::string keyLine() const {
    const std::string file = publicKeyFile();
    const auto start = file.find('\n') + 1;
    return file.substr(start, file.size() - start - 1);
  }

  // A .minisig file; prehashed signs the BLAKE2b-512 digest like current minisign does.
  std::string sign(
      const std::string& message, bool prehashed = true,
      std::string trusted = "timestamp:1700000000\tfile:Orlune-1.3.0.AppImage\thashed") const {
    std::string signedBytes = message;
    if (prehashed) {
      unsigned char h[crypto_generichash_BYTES_MAX];
      crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), nullptr, 0);
      signedBytes.assign(reinterpret_cast<char*>(h), sizeof h);
    }
    unsigned char sig[74] = {'E', static_cast<unsigned char>(prehashed ? 'D' : 'd')};
    std::copy(keyId, keyId + 8, sig + 2);
    crypto_sign_detached(sig + 10, nullptr,
                         reinterpret_cast<const unsigned char*>(signedBytes.data()),
                         signedBytes.size(), sk);
    std::string globalMsg(reinterpret_cast<char*>(sig + 10), 64);
    globalMsg += trusted;
    unsigned char global[64];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(globalMsg.data()),
                         globalMsg.size(), sk);
    return "untrusted comment: signature from minisign secret key\n" + b64(sig, sizeof sig) +
           "\ntrusted comment: " + trusted + "\n" + b64(global, sizeof global) + "\n";
  }
};

}  // namespace orlune::test
