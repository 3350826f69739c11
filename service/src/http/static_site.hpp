// The built web app, read from its folder once at start and served from memory at "/":
// the page and sw.js revalidated on every use, content-hashed assets cached for a year.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"
#include "http/resource.hpp"

namespace orlune::http {

class StaticSite {
 public:
  // Reads every regular file below `root` (hidden entries and links are left out). A
  // missing folder gives an empty site; `notes` then says so, and names skipped files. A
  // file that is there but cannot be read goes to `errors` (the service must not start
  // with part of its web app missing).
  static StaticSite load(const std::filesystem::path& root, std::vector<std::string>& notes,
                         std::vector<std::string>& errors);

  Response respond(const Request& request) const;  // "/" is "/index.html"
  std::size_t fileCount() const { return files_.size(); }

 private:
  std::map<std::string, Resource, std::less<>> files_;  // "/assets/index-AbCd1234.js" -> body
};

// By extension: "text/html; charset=utf-8", "text/javascript; charset=utf-8", "image/png", …
std::string_view contentTypeFor(std::string_view path);

// True for a file the build names by its content, so it never changes under that name:
// directly in "/assets/", with an 8-character tag after the last '-' of its stem.
// "/assets/index-OpGAaYTW.js" -> true; "/assets/icons/icon-original.png", "/sw.js" -> false.
bool isHashedAsset(std::string_view path);

}  // namespace orlune::http
