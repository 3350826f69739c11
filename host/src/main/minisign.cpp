/*
 * Reads minisign public keys and checks Ed25519 signatures over a buffer or a file. The two public
 * verifiers differ only in how they supply the signed bytes; verifyWith calls them back for those
 * bytes and makes every check. Its answer is nullopt on success and a reason otherwise, and the
 * trusted comment is handed out only after both signatures hold.
 */
#include "main/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

namespace orlune {
namespace {

bool sodiumReady() {
  // sodium_init answers 1 when the library was already started, so only a negative value is a
  // failure.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::string_view trimEol(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Blank lines in the middle are kept, because verifyWith finds its parts by position; a final
// newline adds no extra line. "a\r\nb\n" gives "a" and "b". The views point into text, which must
// outlive them.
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
  // Base64 turns four characters into three bytes, so a buffer as long as the text is always
  // enough.
  std::vector<unsigned char> out(b64.size());
  size_t len = 0;
  // No characters are skipped and no end pointer is given, so a stray space or trailing text makes
  // the whole line fail.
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
    // 42 bytes are the 2-byte algorithm mark, the 8-byte key id and the 32-byte key. The first
    // line that is neither empty nor a comment decides; later ones are not tried.
    if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
    MinisignKey key;
    std::copy_n(raw->begin() + 2, 8, key.keyId.begin());
    std::copy_n(raw->begin() + 10, 32, key.publicKey.begin());
    return key;
  }
  return std::nullopt;
}

namespace {

// The signed bytes: the message itself ("Ed") or its BLAKE2b-512 digest ("ED").
using SignedBytes = std::function<std::optional<std::vector<unsigned char>>(bool prehashed)>;

std::optional<std::string> verifyWith(const SignedBytes& signedBytesOf, std::string_view signature,
                                      const MinisignKey& key, std::string* trustedComment) {
  if (!sodiumReady()) return "the crypto library could not start";
  const auto lines = linesOf(signature);
  // untrusted comment, signature, trusted comment, global signature
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with("trusted comment: "))
    return "no signature";
  const auto sig = fromBase64(lines[1]);
  const auto global = fromBase64(lines[3]);
  // 74 bytes are the 2-byte mark, the 8-byte key id and the 64-byte signature. The global
  // signature carries neither mark nor id, so it is 64.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return "the signature is malformed";
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool plain = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !plain) return "unknown signature algorithm";
  // The id only gives a clearer reason for a wrong key; the proof is the signature check below.
  if (!std::equal(key.keyId.begin(), key.keyId.end(), sig->begin() + 2))
    return "signed with another key";
  const unsigned char* sigBytes = sig->data() + 10;

  // Fetched only after the format and key id checks, so a malformed signature costs no reading or
  // hashing of the file.
  const auto signedBytes = signedBytesOf(prehashed);
  if (!signedBytes) return "the downloaded file cannot be read";
  if (crypto_sign_verify_detached(sigBytes, signedBytes->data(), signedBytes->size(),
                                  key.publicKey.data()) != 0)
    return "signature does not match";

  const auto comment = lines[2].substr(std::strlen("trusted comment: "));
  // The global signature covers the 64 signature bytes followed by the comment text without its
  // prefix. This ties the comment to this very signature, so one taken from another release does
  // not verify.
  std::vector<unsigned char> globalMsg(sigBytes, sigBytes + crypto_sign_BYTES);
  globalMsg.insert(globalMsg.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), globalMsg.data(), globalMsg.size(),
                                  key.publicKey.data()) != 0)
    return "trusted comment signature does not match";
  if (trustedComment) *trustedComment = std::string(comment);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> verifyMinisign(std::string_view message, std::string_view signature,
                                          const MinisignKey& key, std::string* trustedComment) {
  const SignedBytes bytes = [&](bool prehashed) -> std::optional<std::vector<unsigned char>> {
    if (!prehashed) return std::vector<unsigned char>(message.begin(), message.end());
    std::vector<unsigned char> h(crypto_generichash_BYTES_MAX);
    // No key and the full 64-byte length; the file version below must use the same settings to
    // reach the same digest.
    crypto_generichash(h.data(), h.size(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), nullptr, 0);
    return h;
  };
  return verifyWith(bytes, signature, key, trustedComment);
}

// The prehashed form holds one 64 KiB buffer at a time, while the plain form collects the whole
// file in memory.
std::optional<std::string> verifyMinisignFile(const std::filesystem::path& file,
                                              std::string_view signature, const MinisignKey& key,
                                              std::string* trustedComment) {
  const SignedBytes bytes = [&](bool prehashed) -> std::optional<std::vector<unsigned char>> {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> buf(1 << 16);
    std::vector<unsigned char> out;
    crypto_generichash_state state;
    if (prehashed) crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // The last read usually comes up short and ends the loop, yet its bytes still count through
    // gcount: 100,000 bytes arrive as 65,536 and then 34,464.
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      const auto n = static_cast<std::size_t>(in.gcount());
      const auto* p = reinterpret_cast<const unsigned char*>(buf.data());
      if (prehashed)
        crypto_generichash_update(&state, p, n);
      else
        out.insert(out.end(), p, p + n);  // the older form signs the whole file
    }
    // Reaching the end also sets the fail state, so only bad() marks a real read error; without
    // this check a partly read file would be reported as a wrong signature.
    if (in.bad()) return std::nullopt;
    if (prehashed) {
      out.resize(crypto_generichash_BYTES_MAX);
      crypto_generichash_final(&state, out.data(), out.size());
    }
    return out;
  };
  return verifyWith(bytes, signature, key, trustedComment);
}

}  // namespace orlune
