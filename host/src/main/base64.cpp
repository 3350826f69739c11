/*
 * Decodes base64 by collecting six bits per letter and emitting a byte whenever eight are there.
 */
#include "main/base64.hpp"

namespace orlune {

std::string decodeBase64Lenient(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z')
      v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z')
      v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9')
      v = ch - '0' + 52;
    else if (ch == '+')
      v = 62;
    else if (ch == '/')
      v = 63;
    else if (ch == '=')
      break;
    else
      continue;  // bytes of non-ASCII characters never match the alphabet either
    buffer = ((buffer << 6) | static_cast<unsigned>(v)) & 0xFFFFu;  // at most 13 bits live
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace orlune
