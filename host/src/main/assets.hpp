#pragma once
// Serving the embedded web app: request path -> decompressed body and content type.
#include <string>
#include <string_view>

#include "main/asset_table.hpp"

namespace orlune {

struct AssetResponse {
  int status;  // 200 or 404
  std::string contentType;
  std::string body;
};

// Content type by file extension, e.g. "/assets/app.js" -> "text/javascript".
// Unknown extensions give "application/octet-stream".
std::string_view contentTypeFor(std::string_view path);

// The entry for an exact request path, or nullptr.
const AssetEntry* findAsset(const AssetTable& table, std::string_view path);

// Decompresses an entry; throws std::runtime_error if the stored body is corrupt.
std::string decompress(const AssetEntry& entry);

// Answers a request for a URL path of the app origin (query and fragment already removed,
// possibly percent-encoded): "/" serves "/index.html"; a path containing ".." or not in the
// table answers 404.
AssetResponse serveAsset(const AssetTable& table, std::string_view urlPath);

}  // namespace orlune
