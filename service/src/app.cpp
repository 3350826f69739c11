/*
 * Assembles the service from its settings in two phases. App::load first reads the files, opens
 * the store and loads the site, gathering problems as it goes, and gives up if there were any;
 * only then does it build the handlers and register the routes. The routes hold references into
 * Parts and the store, both owned by the App, so these must stay in place for as long as the
 * router is used.
 */
#include "app.hpp"

#include "core/files.hpp"
#include "core/product.hpp"
#include "handlers/catalogue.hpp"
#include "handlers/client_config.hpp"
#include "handlers/update.hpp"
#include "http/errors.hpp"
#include "http/static_site.hpp"

namespace orlune {

// What the handlers keep for the run; the router's handlers point into it.
struct App::Parts {
  // The optionals start empty because Parts exists before the input has been checked. Once routes
  // are registered, emplacing one again would destroy the object they refer to.
  std::optional<handlers::CatalogueHandlers> catalogue;
  std::optional<handlers::ClientConfigHandler> clientConfig;
  std::optional<handlers::UpdateHandler> update;
  std::optional<handlers::Accounts> accounts;
  http::StaticSite site;
};

// Defined here, where Parts is a complete type, because destroying parts_ needs its full
// definition.
App::~App() = default;

namespace {

// Healthy only when the store can write: a full disk answers reads while every update
// check and sign-in fails to be stored.
http::Response health(store::Store& store) {
  store::StoreHealth h = store.health();
  if (!h.ok)
    return http::errorResponse(http::ApiError::StoreUnavailable, {},
                               Json{{"store", store.backend()}, {"reason", h.reason}});
  Json body = {{"ok", true},
               {"service", "orlune-service"},
               {"version", kServiceVersion},
               {"store", store.backend()}};
  return http::jsonResponse(200, dumpJson(body));
}

}  // namespace

std::unique_ptr<App> App::load(const AppSettings& s, std::vector<std::string>& errors,
                               std::vector<std::string>& notes) {
  // The caller's list may already hold entries, so only growth counts as failure: 2 before and 2
  // after passes, 2 before and 3 after does not.
  std::size_t errorsBefore = errors.size();
  std::unique_ptr<App> app(new App());
  app->parts_ = std::make_unique<Parts>();
  Parts& parts = *app->parts_;

  std::string refused;
  // A refused origin does not stop the load here; the later steps still run, so one start reports
  // as many problems as possible.
  http::CorsPolicy cors = http::CorsPolicy::make(s.webOrigins, refused);
  if (!refused.empty())
    errors.push_back(
        "web origin " + refused +
        " is not an origin like https://orlune.example.com (\"null\" is never allowed)");

  handlers::CatalogueLoad catalogue = handlers::loadCatalogue(s.catalogueDir);
  errors.insert(errors.end(), catalogue.errors.begin(), catalogue.errors.end());

  std::optional<OrderedJson> config = readJsonFile(s.clientConfigFile, errors);
  if (config) {
    std::vector<std::string> configNotes;
    for (const std::string& p : handlers::checkClientConfig(*config, configNotes))
      errors.push_back(s.clientConfigFile.string() + ": " + p);
    // Notes are passed on to the caller but, unlike errors, do not stop the load.
    for (const std::string& n : configNotes)
      notes.push_back(s.clientConfigFile.string() + ": " + n);
  }

  std::optional<handlers::Releases> releases;
  if (auto file = readJsonFile(s.releasesFile, errors)) {
    std::vector<std::string> problems;
    releases = handlers::parseReleases(*file, problems, s.allowHttpDownloads);
    for (const std::string& p : problems) errors.push_back(s.releasesFile.string() + ": " + p);
  }

  store::OpenedStore opened = store::openStore(s.databaseUrl, s.databaseConnections);
  if (!opened.store)
    errors.push_back("database " + store::redactedUrl(s.databaseUrl) + ": " + opened.error);

  parts.site = http::StaticSite::load(s.webRoot, notes, errors);

  // The code below dereferences catalogue, config, releases and the store unchecked. It relies on
  // each loader adding an error whenever it yields nothing.
  if (errors.size() != errorsBefore) return nullptr;

  // Moved into the App first, since the update handler, health route and accounts take its address
  // or a reference.
  app->store_ = std::move(opened.store);
  parts.catalogue.emplace(*catalogue.catalogue);
  parts.clientConfig.emplace(*config);
  parts.update.emplace(std::move(*releases), app->store_.get(), handlers::utcDay);

  auto router = std::make_unique<http::Router>(std::move(cors));
  using http::Method, http::Work;
  // The lambdas capture the object inside Parts, not this local name, so they stay valid after
  // load returns.
  const auto& c = *parts.catalogue;
  router->add(Method::Get, "/api/recipes", [&c](const http::Request& r) { return c.recipes(r); });
  router->add(Method::Get, "/api/ingredients",
              [&c](const http::Request& r) { return c.ingredients(r); });
  router->add(Method::Get, "/api/nutrients",
              [&c](const http::Request& r) { return c.nutrients(r); });
  // std::cref makes the router hold a reference to the handler in Parts instead of a copy.
  router->add(Method::Get, "/api/config", std::cref(*parts.clientConfig));
  // This route and /api/health are given the store and pass Work::Worker; the GET routes above
  // leave that argument out.
  router->add(Method::Post, "/api/update/check", std::cref(*parts.update), Work::Worker);
  store::Store& st = *app->store_;
  router->add(
      Method::Get, "/api/health", [&st](const http::Request&) { return health(st); }, Work::Worker);
  handlers::AccountSettings accounts = s.accounts;
  accounts.appOrigins = s.webOrigins;
  // Added to the accounts' copy only: the CORS policy was made from webOrigins alone. One web
  // origin thus gives two entries here.
  accounts.appOrigins.push_back("orlune://app");
  parts.accounts.emplace(st, std::move(accounts));
  parts.accounts->addRoutes(*router);
  const http::StaticSite& site = parts.site;
  router->setSiteHandler([&site](const http::Request& r) { return site.respond(r); });
  app->router_ = std::move(router);
  return app;
}

}  // namespace orlune
