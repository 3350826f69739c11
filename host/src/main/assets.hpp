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

// The policy every page of the app is served with. Scripts come only from the embedded assets,
// so markup that reaches the page from outside (the service's texts) cannot run code; the
// service may live at any address the parent chooses (connect), sign-in pages are shown in
// frames (frame-src), and no other page may show the app in a frame. The one outside script is
// WeChat's QR sign-in box.
inline constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self' https://res.wx.qq.com; style-src 'self' "
    "'unsafe-inline'; "
    "img-src 'self' data: blob: https: http:; font-src 'self' data:; "
    "connect-src 'self' https: http:; media-src 'self' data: blob:; frame-src https: http:; "
    "worker-src 'self'; object-src 'none'; base-uri 'self'; form-action 'none'; "
    "frame-ancestors 'none'";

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
