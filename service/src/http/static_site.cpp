/*
 * Reads a folder tree into memory once and answers requests from that copy. Loading runs in three
 * steps: a walk picks the files and checks their sizes, a parallel step reads each one and wraps
 * it in a Resource, and a last step on the calling thread fills the map. Answering is an exact
 * lookup in that map, with extra headers on HTML pages. A file's URL path decides its content type
 * and cache lifetime, so both are fixed at load.
 */
#include "http/static_site.hpp"

#include "core/files.hpp"
#include "core/parallel.hpp"
#include "core/text.hpp"
#include "http/errors.hpp"

namespace orlune::http {
namespace fs = std::filesystem;
namespace {

// What the app's pages may load and do. Its code and styles come from this site only (no
// inline script, no eval); style attributes are allowed because the views set widths and
// colours through them; pictures may also come from the service's texts (http, https,
// data) and from pictures the app makes itself (blob). Requests go to this site only, and
// no other site may show the pages in a frame. The one outside script is WeChat's QR sign-in
// box, which shows WeChat's page in a frame; Douyin's authorization is framed as well.
constexpr std::string_view kPagePolicy =
    "default-src 'self'; script-src 'self' https://res.wx.qq.com; "
    "frame-src 'self' https://open.weixin.qq.com https://open.douyin.com; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: https: http:; font-src 'self' data:; connect-src 'self'; "
    "media-src 'self' data: blob:; worker-src 'self'; manifest-src 'self'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

constexpr std::uintmax_t kMaxFileBytes = 32u << 20;
constexpr std::uintmax_t kMaxSiteBytes = 256u << 20;

struct TypeEntry {
  std::string_view extension;
  std::string_view type;
  bool compressible;
};

constexpr TypeEntry kTypes[] = {
    {".html", "text/html; charset=utf-8", true},
    {".js", "text/javascript; charset=utf-8", true},
    {".mjs", "text/javascript; charset=utf-8", true},
    {".css", "text/css; charset=utf-8", true},
    {".json", "application/json; charset=utf-8", true},
    {".webmanifest", "application/manifest+json; charset=utf-8", true},
    {".map", "application/json; charset=utf-8", true},
    {".txt", "text/plain; charset=utf-8", true},
    {".svg", "image/svg+xml", true},
    {".ico", "image/x-icon", true},
    {".png", "image/png", false},
    {".jpg", "image/jpeg", false},
    {".jpeg", "image/jpeg", false},
    {".webp", "image/webp", false},
    {".gif", "image/gif", false},
    {".woff2", "font/woff2", false},
    {".woff", "font/woff", false},
    {".wasm", "application/wasm", true},
};

const TypeEntry* typeEntry(std::string_view path) {
  std::size_t dot = path.rfind('.');
  // A dot inside a folder name is no extension: in "/v1.2/readme" a slash follows the last dot, so
  // the result is null.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
    return nullptr;
  std::string_view ext = path.substr(dot);
  for (const TypeEntry& t : kTypes)
    if (equalsNoCase(t.extension, ext)) return &t;
  return nullptr;
}

// Looks at each part of the path, so "a/.git/config" counts as hidden because of its middle part.
bool hiddenPart(const fs::path& relative) {
  for (const auto& part : relative)
    if (part.native().starts_with('.')) return true;
  return false;
}

}  // namespace

std::string_view contentTypeFor(std::string_view path) {
  const TypeEntry* t = typeEntry(path);
  return t ? t->type : "application/octet-stream";
}

bool isHashedAsset(std::string_view path) {
  constexpr std::string_view kDir = "/assets/";
  constexpr std::size_t kTag = 8;
  if (!path.starts_with(kDir) || path.find('/', kDir.size()) != std::string_view::npos)
    return false;
  std::string_view name = path.substr(kDir.size());
  // Only the last extension is cut. "index-OpGAaYTW.js" gives a 14-character stem with its dash at
  // 14 - 8 - 1 = 5 and passes; "index-OpGAaYTW.js.map" gives 17 characters with 'G' at 8 and
  // fails.
  std::string_view stem = name.substr(0, name.rfind('.'));
  // The tag may itself hold '-' or '_', so it is found by position, not by the last dash.
  if (stem.size() < kTag + 2 || stem[stem.size() - kTag - 1] != '-') return false;
  for (char c : stem.substr(stem.size() - kTag))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

StaticSite StaticSite::load(const fs::path& root, std::vector<std::string>& notes,
                            std::vector<std::string>& errors) {
  StaticSite site;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    notes.push_back("web root " + root.string() + " is not a folder; the web app is not served");
    return site;
  }
  std::vector<std::pair<std::string, fs::path>> found;
  // Counts kept files only, so at 250 MiB a 10 MiB file is left out but a later 5 MiB one still
  // fits.
  std::uintmax_t total = 0;
  // Stepping with ec reports a failure instead of throwing; the loop then ends, and the check
  // after it records that the walk was cut short.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::path relative = it->path().lexically_relative(root);
    std::error_code entryError;
    bool link = it->is_symlink(entryError);
    if (hiddenPart(relative) || link) {
      // is_directory follows links, so links are ruled out first; the iterator does not enter
      // linked folders by default. Stopping here spares the walk through a hidden folder.
      if (!link && it->is_directory(entryError)) it.disable_recursion_pending();
      if (!hiddenPart(relative)) notes.push_back("left out the link " + relative.generic_string());
      continue;
    }
    if (!it->is_regular_file(entryError)) continue;
    std::uintmax_t size = it->file_size(entryError);
    if (entryError) {
      errors.push_back("web root " + root.string() + ": " + it->path().string() +
                       " cannot be read: " + entryError.message());
      continue;
    }
    // The first test bounds size, so total + size cannot overflow in the second.
    if (size > kMaxFileBytes || total + size > kMaxSiteBytes) {
      notes.push_back("left out " + relative.generic_string() + " (too large to keep in memory)");
      continue;
    }
    total += size;
    found.emplace_back("/" + relative.generic_string(), it->path());
  }
  if (ec) errors.push_back("web root " + root.string() + " cannot be read whole: " + ec.message());

  // One slot per found file: tasks write only their own index and need no lock, and an empty slot
  // marks a failed read.
  std::vector<std::optional<Resource>> built(found.size());
  parallelFor(found.size(), hardwareThreads(), [&](std::size_t i) {
    const auto& [urlPath, file] = found[i];
    std::optional<std::string> bytes = readFile(file);
    if (!bytes) return;
    const TypeEntry* t = typeEntry(urlPath);
    std::string cache = isHashedAsset(urlPath) ? "public, max-age=31536000, immutable" : "no-cache";
    built[i].emplace(std::move(*bytes), std::string(contentTypeFor(urlPath)), std::move(cache),
                     t && t->compressible);
  });
  // The map and the error list are filled here, after the parallel step, because neither may be
  // changed from several threads at once.
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (built[i])
      site.files_.emplace(found[i].first, std::move(*built[i]));
    else
      errors.push_back("web root " + root.string() + ": " + found[i].second.string() +
                       " cannot be read");
  }
  // Only a note: the other files are still served, and "/" answers NotFound.
  if (!site.files_.contains(std::string_view{"/index.html"}))
    notes.push_back("web root " + root.string() + " has no index.html");
  return site;
}

Response StaticSite::respond(const Request& request) const {
  std::string_view path =
      request.path == "/" ? std::string_view{"/index.html"} : std::string_view{request.path};
  // The keys were made at load, so a request path is never turned into a file path; "/../x" simply
  // finds nothing.
  auto it = files_.find(path);
  if (it == files_.end()) return errorResponse(ApiError::NotFound);
  Response r = it->second.respond(request);
  if (path.ends_with(".html")) {
    r.set("Referrer-Policy", "strict-origin-when-cross-origin");
    r.set("Content-Security-Policy", std::string(kPagePolicy));
    // Says the same as frame-ancestors 'none' to browsers that know only this older header.
    r.set("X-Frame-Options", "DENY");
  }
  return r;
}

}  // namespace orlune::http
