// orlune-service: the maker's service for the Orlune app. Every flag can also be set by
// the environment variable named in its help.
#include <sodium.h>

#include <cstdio>
#include <iostream>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include "app.hpp"
#include "core/product.hpp"
#include "http/server.hpp"

namespace {

std::chrono::milliseconds seconds(double s) {
  return std::chrono::milliseconds(static_cast<long long>(s * 1000));
}

}  // namespace

int main(int argc, char** argv) {
  orlune::AppSettings app;
  orlune::http::ServerOptions server;
  std::string logLevel = "info";
  double headerTimeout = 10, bodyTimeout = 30, idleTimeout = 30, writeTimeout = 30;
  std::string catalogueDir = app.catalogueDir, webRoot = app.webRoot,
              clientConfig = app.clientConfigFile, releases = app.releasesFile;

  CLI::App cli{"Orlune service: catalogues, text configuration, update checks and the web app"};
  cli.set_version_flag("--version", std::string(orlune::kServiceVersion));
  // A flag given twice takes its last value, so a script can override what it set before.
  cli.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  cli.add_option("--bind", server.bind, "address to listen on")
      ->envname("ORLUNE_BIND")
      ->capture_default_str();
  cli.add_option("--port", server.port, "port to listen on (0 picks a free one)")
      ->envname("ORLUNE_PORT")
      ->capture_default_str();
  cli.add_option("--web-root", webRoot, "folder of the built web app, served at /")
      ->envname("ORLUNE_WEB_ROOT")
      ->capture_default_str();
  cli.add_option("--catalogue", catalogueDir,
                 "folder with recipes.json, ingredients.json, nutrients.json")
      ->envname("ORLUNE_CATALOGUE")
      ->capture_default_str();
  cli.add_option("--client-config", clientConfig,
                 "the app's configuration record served at /api/config")
      ->envname("ORLUNE_CLIENT_CONFIG")
      ->capture_default_str();
  cli.add_option("--releases", releases, "releases per platform for /api/update/check")
      ->envname("ORLUNE_RELEASES")
      ->capture_default_str();
  cli.add_option("--database", app.databaseUrl, "database address: sqlite:PATH")
      ->envname("ORLUNE_DATABASE")
      ->capture_default_str();
  cli.add_option("--web-origin", app.webOrigins,
                 "origin allowed to call /api/ from its pages besides orlune://app (repeatable; "
                 "ORLUNE_WEB_ORIGINS takes a space-separated list)")
      ->envname("ORLUNE_WEB_ORIGINS")
      ->delimiter(' ')
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cli.add_option("--threads", server.ioThreads, "threads serving connections")
      ->envname("ORLUNE_THREADS")
      ->capture_default_str()
      ->check(CLI::Range(1, 64));
  cli.add_option("--workers", server.workerThreads, "threads for slow work (the store)")
      ->envname("ORLUNE_WORKERS")
      ->capture_default_str()
      ->check(CLI::Range(1, 64));
  cli.add_option("--max-connections", server.limits.maxConnections, "open connections at most")
      ->envname("ORLUNE_MAX_CONNECTIONS")
      ->capture_default_str()
      ->check(CLI::Range(1, 1'000'000));
  cli.add_option("--max-connections-per-client", server.limits.maxConnectionsPerClient,
                 "open connections per client address at most; 0 for none (behind a proxy)")
      ->envname("ORLUNE_MAX_CONNECTIONS_PER_CLIENT")
      ->capture_default_str();
  cli.add_option("--header-timeout", headerTimeout, "seconds to receive a request head")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  cli.add_option("--body-timeout", bodyTimeout, "seconds to receive a request body")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  cli.add_option("--idle-timeout", idleTimeout,
                 "seconds a kept-alive connection may wait for its next request")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  cli.add_option("--write-timeout", writeTimeout, "seconds to send an answer")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  cli.add_option("--log-level", logLevel, "trace, debug (one line per request), info, warn, error")
      ->envname("ORLUNE_LOG_LEVEL")
      ->capture_default_str()
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error"}));
  CLI11_PARSE(cli, argc, argv);

  auto logger = spdlog::stderr_color_mt("orlune-service");
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::from_str(logLevel));
  if (sodium_init() < 0) {
    spdlog::critical("libsodium cannot start");
    return 1;
  }

  app.catalogueDir = catalogueDir;
  app.webRoot = webRoot;
  app.clientConfigFile = clientConfig;
  app.releasesFile = releases;
  server.limits.headerTimeout = seconds(headerTimeout);
  server.limits.bodyTimeout = seconds(bodyTimeout);
  server.limits.idleTimeout = seconds(idleTimeout);
  server.limits.writeTimeout = seconds(writeTimeout);

  std::vector<std::string> errors, notes;
  auto service = orlune::App::load(app, errors, notes);
  for (const auto& n : notes) spdlog::warn("{}", n);
  if (!service) {
    for (const auto& e : errors) spdlog::critical("{}", e);
    spdlog::critical("not started: {} problem(s) above", errors.size());
    return 2;
  }
  try {
    orlune::http::Server http(server, service->router());
    // The line test fixtures and scripts wait for; the port is the bound one.
    bool v6 = server.bind.find(':') != std::string::npos;
    std::printf("orlune-service listening on http://%s%s%s:%u\n", v6 ? "[" : "",
                server.bind.c_str(), v6 ? "]" : "", static_cast<unsigned>(http.port()));
    std::fflush(stdout);
    spdlog::info("serving catalogue {}, web root {}, database {}, up to {} connections",
                 catalogueDir, webRoot, app.databaseUrl, http.maxConnections());
    http.run();
  } catch (const std::exception& e) {
    spdlog::critical("{}", e.what());
    return 1;
  }
  spdlog::info("stopped");
  return 0;
}
