/*
 * Answers page requests from a table of brotli-compressed files held in memory. serveAsset decodes
 * the URL path, maps the root to the index page, looks the path up by binary search, then inflates
 * the entry and picks a content type from its extension. Nothing is cached: each hit decompresses
 * the body again, and no state is kept between requests.
 */
#include "main/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

namespace orlune {
namespace {

struct TypeRow {
  std::string_view ext;
  std::string_view type;
};
constexpr TypeRow kTypes[] = {
    {".html", "text/html"},        {".js", "text/javascript"},
    {".mjs", "text/javascript"},   {".css", "text/css"},
    {".json", "application/json"}, {".webmanifest", "application/manifest+json"},
    {".png", "image/png"},         {".ico", "image/x-icon"},
    {".svg", "image/svg+xml"},     {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},       {".webp", "image/webp"},
    {".gif", "image/gif"},         {".woff2", "font/woff2"},
    {".woff", "font/woff"},        {".txt", "text/plain"},
    {".wasm", "application/wasm"}, {".map", "application/json"},
    {".mp3", "audio/mpeg"},        {".wav", "audio/wav"},
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%2e%2E" -> ".."; a broken escape stays as it is.
std::string percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hexValue(s[i + 1]);
      const int lo = hexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // With the loop's own ++i this steps over all three characters, so decoded text is not
        // decoded again: "%252e" gives "%2e".
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace

std::string_view contentTypeFor(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name, so "/v1.2/readme" has no extension.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(path.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& row : kTypes)
      if (row.ext == ext) return row.type;
  }
  return "application/octet-stream";
}

const AssetEntry* findAsset(const AssetTable& table, std::string_view path) {
  const AssetEntry* end = table.entries + table.count;
  // The search needs the entries sorted by path in plain byte order; in an unsorted table existing
  // files could be missed.
  const AssetEntry* it = std::lower_bound(
      table.entries, end, path, [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  return (it != end && it->path == path) ? it : nullptr;
}

std::string decompress(const AssetEntry& entry) {
  std::string out(entry.size, '\0');
  std::size_t outSize = out.size();
  const auto rc = BrotliDecoderDecompress(entry.brotliSize, entry.brotli, &outSize,
                                          reinterpret_cast<uint8_t*>(out.data()));
  // entry.size must be the exact decoded length: a longer body does not fit the buffer and a
  // shorter one fails the size test.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || outSize != entry.size)
    throw std::runtime_error("corrupt embedded asset " + std::string(entry.path));
  return out;
}

AssetResponse serveAsset(const AssetTable& table, std::string_view urlPath) {
  std::string path = percentDecode(urlPath);
  if (path.empty() || path == "/") path = "/index.html";
  const AssetEntry* entry = nullptr;
  // Tested on the decoded path, so "%2e%2e" is caught too; a name such as "/a..b" is refused as
  // well.
  if (path.find("..") == std::string::npos) entry = findAsset(table, path);
  if (!entry) return {404, "text/plain", "Not found"};
  return {200, std::string(contentTypeFor(path)), decompress(*entry)};
}

}  // namespace orlune
