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

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%2e%2E" -> ".."; a broken escape stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]);
      const int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(path.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& row : kTypes)
      if (row.ext == ext) return row.type;
  }
  return "application/octet-stream";
}

const AssetEntry* find_asset(const AssetTable& table, std::string_view path) {
  const AssetEntry* end = table.entries + table.count;
  const AssetEntry* it = std::lower_bound(
      table.entries, end, path, [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  return (it != end && it->path == path) ? it : nullptr;
}

std::string decompress(const AssetEntry& entry) {
  std::string out(entry.size, '\0');
  std::size_t out_size = out.size();
  const auto rc = BrotliDecoderDecompress(entry.brotli_size, entry.brotli, &out_size,
                                          reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.size)
    throw std::runtime_error("corrupt embedded asset " + std::string(entry.path));
  return out;
}

AssetResponse serve_asset(const AssetTable& table, std::string_view url_path) {
  std::string path = percent_decode(url_path);
  if (path.empty() || path == "/") path = "/index.html";
  const AssetEntry* entry = nullptr;
  if (path.find("..") == std::string::npos) entry = find_asset(table, path);
  if (!entry) return {404, "text/plain", "Not found"};
  return {200, std::string(content_type_for(path)), decompress(*entry)};
}

}  // namespace orlune
