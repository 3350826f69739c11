// The service without its network: reads the deployment (catalogue, configuration,
// releases, web app), opens the store and routes every path to its handler. main() puts a
// Server in front of it; the fuzz harness calls its router directly.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "handlers/accounts.hpp"
#include "http/router.hpp"
#include "store/store.hpp"

namespace orlune {

struct AppSettings {
  std::filesystem::path catalogueDir = "service/catalogue";
  std::filesystem::path webRoot = "web/dist";
  std::filesystem::path clientConfigFile = "service/config/client-config.json";
  std::filesystem::path releasesFile = "service/config/releases.json";
  std::string databaseUrl = "sqlite:var/orlune.db";
  int databaseConnections = 2;          // PostgreSQL: one per worker thread
  std::vector<std::string> webOrigins;  // allowed to call "/api/" from their pages
  handlers::AccountSettings accounts;
  bool allowHttpDownloads = false;  // tests only: plain http:// installer addresses
};

class App {
 public:
  // Everything that is wrong with the deployment goes to `errors` (the service must not
  // start then); things worth a warning go to `notes`. Returns null when there are errors.
  static std::unique_ptr<App> load(const AppSettings& settings, std::vector<std::string>& errors,
                                   std::vector<std::string>& notes);
  ~App();

  const http::Router& router() const { return *router_; }
  store::Store& store() { return *store_; }

 private:
  App() = default;
  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::unique_ptr<store::Store> store_;
  std::unique_ptr<http::Router> router_;
};

}  // namespace orlune
