#include "main/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orlune {
namespace {

bool sodiumReady() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::string_view trimEol(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    lines.push_back(trimEol(text.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::optional<std::vector<unsigned char>> fromBase64(std::string_view b64) {
  if (!sodiumReady()) return std::nullopt;
  std::vector<unsigned char> out(b64.size());
  size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

}  // namespace

std::optional<MinisignKey> parseMinisignKey(std::string_view text) {
  for (auto line : linesOf(text)) {
    if (line.empty() || line.starts_with("untrusted comment:")) continue;
    const auto raw = fromBase64(line);
    if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
    MinisignKey key;
    std::copy_n(raw->begin() + 2, 8, key.keyId.begin());
    std::copy_n(raw->begin() + 10, 32, key.publicKey.begin());
    return key;
  }
  return std::nullopt;
}

std::optional<std::string> verifyMinisign(std::string_view message, std::string_view signature,
                                          const MinisignKey& key) {
  if (!sodiumReady()) return "the crypto library could not start";
  const auto lines = linesOf(signature);
  // untrusted comment, signature, trusted comment, global signature
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with("trusted comment: "))
    return "no signature";
  const auto sig = fromBase64(lines[1]);
  const auto global = fromBase64(lines[3]);
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return "the signature is malformed";
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool plain = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !plain) return "unknown signature algorithm";
  if (!std::equal(key.keyId.begin(), key.keyId.end(), sig->begin() + 2))
    return "signed with another key";
  const unsigned char* sigBytes = sig->data() + 10;

  std::vector<unsigned char> signedBytes;
  if (prehashed) {
    signedBytes.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(signedBytes.data(), signedBytes.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
  } else {
    signedBytes.assign(message.begin(), message.end());
  }
  if (crypto_sign_verify_detached(sigBytes, signedBytes.data(), signedBytes.size(),
                                  key.publicKey.data()) != 0)
    return "signature does not match";

  const auto comment = lines[2].substr(std::strlen("trusted comment: "));
  std::vector<unsigned char> globalMsg(sigBytes, sigBytes + crypto_sign_BYTES);
  globalMsg.insert(globalMsg.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), globalMsg.data(), globalMsg.size(),
                                  key.publicKey.data()) != 0)
    return "trusted comment signature does not match";
  return std::nullopt;
}

}  // namespace orlune
