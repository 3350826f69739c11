#include "store/store.hpp"

#include <filesystem>
#include <stdexcept>

#include "store/sqlite_store.hpp"

namespace orlune::store {

OpenedStore openStore(std::string_view url) {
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
  if (url.starts_with("postgres://") || url.starts_with("postgresql://"))
    return {
        nullptr,
        "PostgreSQL storage comes with the accounts and is not in this build yet; use sqlite:PATH"};
  return {nullptr,
          "the database address \"" + std::string(url) + "\" is not understood (use sqlite:PATH)"};
}

}  // namespace orlune::store
