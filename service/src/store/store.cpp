#include "store/store.hpp"

#include <filesystem>
#include <stdexcept>

#include "store/pg_store.hpp"
#include "store/sqlite_store.hpp"

namespace orlune::store {

OpenedStore openStore(std::string_view url, int connections) {
  constexpr std::string_view kSqlite = "sqlite:";
  if (url.starts_with(kSqlite)) {
    std::string path(url.substr(kSqlite.size()));
    if (path.empty())
      return {nullptr, "the database address \"sqlite:\" names no file (use sqlite:PATH)"};
    if (path != ":memory:") {
      std::filesystem::path parent = std::filesystem::path(path).parent_path();
      std::error_code ec;
      if (!parent.empty()) std::filesystem::create_directories(parent, ec);
      if (ec) return {nullptr, "cannot create the folder " + parent.string() + ": " + ec.message()};
    }
    try {
      return {std::make_unique<SqliteStore>(path), {}};
    } catch (const std::exception& e) {
      return {nullptr, e.what()};
    }
  }
  if (url.starts_with("postgres://") || url.starts_with("postgresql://")) {
    try {
      return {std::make_unique<PgStore>(std::string(url), connections), {}};
    } catch (const std::exception& e) {
      return {nullptr, e.what()};
    }
  }
  return {nullptr, "the database address \"" + redactedUrl(url) +
                       "\" is not understood (use sqlite:PATH or postgresql://…)"};
}

std::string redactedUrl(std::string_view url) {
  std::string out(url);
  // scheme://user:password@host…
  std::size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    std::size_t start = scheme + 3;
    std::size_t end = out.find_first_of("/?#", start);
    std::size_t at = out.rfind('@', end == std::string::npos ? out.size() : end);
    if (at != std::string::npos && at >= start) {
      std::size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // …?password=secret&…
  for (std::size_t at = out.find("password="); at != std::string::npos;
       at = out.find("password=", at + 1)) {
    if (at > 0 && out[at - 1] != '?' && out[at - 1] != '&' && out[at - 1] != ' ') continue;
    std::size_t value = at + 9;
    std::size_t end = out.find_first_of("& ", value);
    out.replace(value, (end == std::string::npos ? out.size() : end) - value, "***");
  }
  return out;
}

}  // namespace orlune::store
