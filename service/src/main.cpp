// orlune-service: the maker's service for the Orlune app. Every flag can also be set by
// the environment variable named in its help.
#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include "app.hpp"
#include "core/json.hpp"
#include "core/product.hpp"
#include "http/server.hpp"

namespace {

// Keeps fractions down to a millisecond and cuts the rest: 1.5 gives 1500 ms, 0.0004 gives 0 ms.
std::chrono::milliseconds seconds(double s) {
  return std::chrono::milliseconds(static_cast<long long>(s * 1000));
}

// Shared by the three admin commands: the parser writes the fields of the chosen one, and main
// sets action after parsing. The defaults count, since answering without --status stores
// "pending".
struct AdminCommand {
  enum Action { Notify, List, Answer } action = Notify;
  std::string title, body, bodyHtml, to, reply, status = "pending";
  bool all = false;
  std::int64_t id = 0;
};

// Runs one admin command and returns the process's exit code: 0 when done, 1 when a store call
// fails, 2 when the operator must change something (database address, id or missing text). Results
// go to stdout, complaints to stderr.
int runAdmin(const AdminCommand& a, const std::string& databaseUrl) {
  auto opened = orlune::store::openStore(databaseUrl);
  if (!opened.store) {
    std::fprintf(stderr, "database %s: %s\n", orlune::store::redactedUrl(databaseUrl).c_str(),
                 opened.error.c_str());
    return 2;
  }
  // Borrowed from opened, which therefore has to live until the function returns.
  auto& store = *opened.store;
  using orlune::store::StoreStatus;
  switch (a.action) {
    case AdminCommand::Notify: {
      // An empty id means everyone. A given one is looked up before anything is written, so a
      // mistyped id posts no notice.
      if (!a.to.empty()) {
        auto user = store.userByAnonId(a.to);
        // Two different outcomes: not ok means the lookup itself failed, while ok without a value
        // means that no such user exists.
        if (!user.ok()) return 1;
        if (!user.value) {
          std::fprintf(stderr, "no user has the id %s\n", a.to.c_str());
          return 2;
        }
      }
      // Either text is enough, so neither option is marked required in the parser and the pair is
      // checked here.
      if (a.body.empty() && a.bodyHtml.empty()) {
        std::fprintf(stderr, "a notice needs --body or --body-html\n");
        return 2;
      }
      auto id =
          store.addNotification(a.to, a.title, a.body, a.bodyHtml, orlune::handlers::nowMillis());
      if (!id.ok()) return 1;
      std::printf("notice %lld posted to %s\n", static_cast<long long>(id.value),
                  a.to.empty() ? "everyone" : a.to.c_str());
      return 0;
    }
    case AdminCommand::List: {
      // The first argument is the reverse of --all: without the flag the store is asked for
      // unanswered feedback only.
      auto list = store.feedbackList(!a.all, 200);
      if (!list.ok()) return 1;
      for (const auto& f : list.value) {
        orlune::Json line = {{"id", f.id},           {"anonId", f.anonId},
                             {"type", f.type},       {"content", f.content},
                             {"contact", f.contact}, {"status", f.status},
                             {"reply", f.reply},     {"createdAt", f.createdAt}};
        std::printf("%s\n", orlune::dumpJson(line).c_str());
      }
      return 0;
    }
    case AdminCommand::Answer: {
      auto done = store.answerFeedback(a.id, a.reply, a.status);
      if (!done.ok()) return 1;
      if (!done.value) {
        std::fprintf(stderr, "no feedback has the id %lld\n", static_cast<long long>(a.id));
        return 2;
      }
      std::printf("feedback %lld answered\n", static_cast<long long>(a.id));
      return 0;
    }
  }
  // Reached only if action holds none of the three values; each case above returns by itself.
  return 1;
}

}  // namespace

// Parses the settings, then either runs one admin command and exits or starts the service:
// logging, libsodium, settings, the App, the listening server, and last run(), which blocks until
// the service stops.
int main(int argc, char** argv) {
  orlune::AppSettings app;
  orlune::http::ServerOptions server;
  std::string logLevel = "info";
  // These replace the timeouts in Limits even when no flag is given, because all five are copied
  // over after parsing. A new default must be set here to take effect.
  double headerTimeout = 10, bodyTimeout = 10, idleTimeout = 30, writeTimeout = 30,
         drainTimeout = 10;
  // Start as copies of the app's defaults so the help can show them; they are copied back into app
  // after parsing, on the service path only.
  std::string catalogueDir = app.catalogueDir, webRoot = app.webRoot,
              clientConfig = app.clientConfigFile, releases = app.releasesFile;

  // Options keep references to the variables they fill, so those must outlive the parse. A value
  // on the command line wins over its environment variable, and capture_default_str records the
  // variable's value at that moment, so defaults must be set earlier.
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
  // Has no environment variable, so it is on only when the command line says so.
  cli.add_flag("--allow-http-downloads", app.allowHttpDownloads,
               "accept plain http:// download addresses in the releases file (tests only)");
  cli.add_option("--database", app.databaseUrl, "database address: sqlite:PATH or postgresql://…")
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
  // An upper bound only: the server may lower it to fit the open-file limit, which is why the
  // start-up log asks the server for the final number.
  cli.add_option("--max-connections", server.limits.maxConnections, "open connections at most")
      ->envname("ORLUNE_MAX_CONNECTIONS")
      ->capture_default_str()
      ->check(CLI::Range(1, 1'000'000));
  cli.add_option("--max-connections-per-client", server.limits.maxConnectionsPerClient,
                 "open connections per client address at most; 0 for none (behind a proxy)")
      ->envname("ORLUNE_MAX_CONNECTIONS_PER_CLIENT")
      ->capture_default_str();
  // With false, KB and KiB both count 1024 bytes, so 64KB is 65536. The default text is for the
  // help only and changes no value; it has to be kept equal to bodyBudgetBytes in Limits, 64 <<
  // 20.
  cli.add_option("--body-budget", server.limits.bodyBudgetBytes,
                 "memory all request bodies being received may take together (e.g. 64MiB); "
                 "a body beyond it is answered 503")
      ->envname("ORLUNE_BODY_BUDGET")
      ->transform(CLI::AsSizeValue(false))
      ->default_str("64MiB");
  cli.add_option("--header-timeout", headerTimeout, "seconds to receive a request head")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  cli.add_option("--body-timeout", bodyTimeout,
                 "seconds to receive a request body (a route may allow more)")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  cli.add_option("--idle-timeout", idleTimeout,
                 "seconds a kept-alive connection may wait for its next request")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  cli.add_option("--write-timeout", writeTimeout, "seconds to send an answer")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  // A reference, so the options bound to its fields below write straight into app and need no
  // copying back.
  auto& accounts = app.accounts;
  // Given in days and seconds, and turned into milliseconds after parsing. These values replace
  // whatever defaults the account settings hold.
  double sessionDays = 90, lockoutSeconds = 900;
  cli.add_option("--session-days", sessionDays, "days a sign-in stays valid")
      ->envname("ORLUNE_SESSION_DAYS")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  // Sets the failure count only; nothing in main changes the 15-minute window that the help names.
  cli.add_option("--login-attempts", accounts.loginPerUser.maxFailures,
                 "failed sign-ins or resets of one account within 15 minutes that lock it")
      ->envname("ORLUNE_LOGIN_ATTEMPTS")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
  cli.add_option("--login-attempts-per-address", accounts.loginPerAddress.maxFailures,
                 "failed sign-ins or resets from one address within 15 minutes that lock it")
      ->envname("ORLUNE_LOGIN_ATTEMPTS_PER_ADDRESS")
      ->capture_default_str()
      ->check(CLI::Range(1, 100000));
  // One value for both rules, per account and per address.
  cli.add_option("--lockout", lockoutSeconds, "seconds a lock-out lasts")
      ->envname("ORLUNE_LOCKOUT")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  // Memory grows with this number: at the upper limit of 64, hashing alone can take 64 x 64 MiB =
  // 4 GiB.
  cli.add_option("--password-hashes", accounts.passwordHashesAtOnce,
                 "password hashes computed at once (64 MiB each)")
      ->envname("ORLUNE_PASSWORD_HASHES")
      ->capture_default_str()
      ->check(CLI::Range(1, 64));
  double captchaSeconds = 300;
  cli.add_option("--captcha-seconds", captchaSeconds, "seconds a captcha stays valid")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  cli.add_option("--wechat-api", accounts.oauth.wechatApi, "WeChat's API address")
      ->envname("ORLUNE_WECHAT_API")
      ->capture_default_str();
  cli.add_option("--douyin-api", accounts.oauth.douyinApi, "Douyin's open API address")
      ->envname("ORLUNE_DOUYIN_API")
      ->capture_default_str();
  // Unlike the other timeouts this one may be 0, which leaves the requests under way no time to
  // finish.
  cli.add_option("--drain-timeout", drainTimeout,
                 "seconds the requests under way get to finish after SIGTERM or SIGINT")
      ->envname("ORLUNE_DRAIN_TIMEOUT")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  // The check matters because spdlog turns an unknown level name into "off", which would silence
  // the log.
  cli.add_option("--log-level", logLevel, "trace, debug (one line per request), info, warn, error")
      ->envname("ORLUNE_LOG_LEVEL")
      ->capture_default_str()
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error"}));
  // Operator commands on the database: notices and feedback.
  AdminCommand admin;
  CLI::App* adminCmd = cli.add_subcommand("admin", "post notices, list and answer feedback");
  // Lets options of the main command follow the admin words, as in "admin feedback list --database
  // sqlite:PATH". Subcommands inherit this setting when they are created, so it must come before
  // they are added.
  adminCmd->fallthrough();
  adminCmd->require_subcommand(1);
  CLI::App* notify = adminCmd->add_subcommand("notify", "post a notice to everyone or one user");
  notify->add_option("--title", admin.title, "the notice's title")->required();
  notify->add_option("--body", admin.body, "plain text");
  notify->add_option("--body-html", admin.bodyHtml, "rich text (the app sanitises it)");
  notify->add_option("--to", admin.to, "the user's id; everyone when absent");
  CLI::App* feedback = adminCmd->add_subcommand("feedback", "list and answer feedback");
  feedback->require_subcommand(1);
  CLI::App* list = feedback->add_subcommand("list", "feedback without an answer, newest first");
  list->add_flag("--all", admin.all, "answered feedback too");
  CLI::App* answer = feedback->add_subcommand("answer", "answer one feedback");
  // Without dashes in its name this is a positional argument: "admin feedback answer 12 --reply
  // TEXT".
  answer->add_option("id", admin.id, "the feedback's id")->required();
  answer->add_option("--reply", admin.reply, "the answer shown to the user")->required();
  answer->add_option("--status", admin.status, "pending, approved or rejected")
      ->check(CLI::IsMember({"pending", "approved", "rejected"}));
  // Returns from main on a parse error and also after --help or --version. The bound variables
  // hold their final values only below this line.
  CLI11_PARSE(cli, argc, argv);
  if (adminCmd->parsed()) {
    // Exactly one subcommand is required at both levels, so when neither notify nor list was
    // parsed, it was answer.
    admin.action = notify->parsed() ? AdminCommand::Notify
                   : list->parsed() ? AdminCommand::List
                                    : AdminCommand::Answer;
    // Must run before other libsodium calls. It returns 1 when already initialised, so only a
    // negative result is a failure.
    if (sodium_init() < 0) return 1;
    return runAdmin(admin, app.databaseUrl);
  }

  // The log goes to stderr, which leaves stdout to the "listening" line that scripts read.
  auto logger = spdlog::stderr_color_mt("orlune-service");
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::from_str(logLevel));
  // A file-size limit makes the database's writes fail with an error (reported by the
  // store and the health check) instead of ending the service.
  std::signal(SIGXFSZ, SIG_IGN);
  if (sodium_init() < 0) {
    spdlog::critical("not started: libsodium cannot start");
    return 1;
  }

  // Application ids and secrets of the sign-in providers come from the environment only,
  // so they never show in a process list; an unset pair turns that sign-in off.
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  accounts.oauth.wechatMini = {env("ORLUNE_WX_MINI_APPID"), env("ORLUNE_WX_MINI_SECRET")};
  accounts.oauth.wechatApp = {env("ORLUNE_WX_APP_APPID"), env("ORLUNE_WX_APP_SECRET")};
  accounts.oauth.wechatWeb = {env("ORLUNE_WX_WEB_APPID"), env("ORLUNE_WX_WEB_SECRET")};
  accounts.oauth.douyin = {env("ORLUNE_DOUYIN_CLIENT_KEY"), env("ORLUNE_DOUYIN_CLIENT_SECRET")};
  accounts.captchaLifetime = static_cast<orlune::store::Millis>(captchaSeconds * 1000);
  // Worked out in double before the cast: the default of 90 days is 7,776,000,000 ms, more than 32
  // bits hold.
  accounts.sessionLifetime = static_cast<orlune::store::Millis>(sessionDays * 86400 * 1000);
  auto lockout = static_cast<orlune::store::Millis>(lockoutSeconds * 1000);
  // Goes through pointers so that the rules inside accounts change, not copies of them.
  for (auto* rule : {&accounts.loginPerUser, &accounts.loginPerAddress}) rule->lockFor = lockout;
  // Follows --workers, so each worker thread can have a database connection of its own.
  app.databaseConnections = static_cast<int>(server.workerThreads);
  app.catalogueDir = catalogueDir;
  app.webRoot = webRoot;
  app.clientConfigFile = clientConfig;
  app.releasesFile = releases;
  server.limits.headerTimeout = seconds(headerTimeout);
  server.limits.bodyTimeout = seconds(bodyTimeout);
  server.limits.idleTimeout = seconds(idleTimeout);
  server.limits.writeTimeout = seconds(writeTimeout);
  server.limits.drainTimeout = seconds(drainTimeout);

  // Every way the start can fail ends in a "not started" line and a non-zero exit code:
  // 2 for a fault in the deployment's files or settings, 1 for anything else.
  std::vector<std::string> errors, notes;
  // Declared before the server, so it is destroyed after it: the server is built on a reference to
  // this object's router.
  std::unique_ptr<orlune::App> service;
  try {
    // Fails in two ways: a null result with the reasons in errors ends in exit code 2, an
    // exception in 1.
    service = orlune::App::load(app, errors, notes);
  } catch (const std::exception& e) {
    spdlog::critical("not started: {}", e.what());
    return 1;
  }
  // Notes come out whether or not the load succeeded, since they may help to explain the errors
  // that follow.
  for (const auto& n : notes) spdlog::warn("{}", n);
  if (!service) {
    for (const auto& e : errors) spdlog::critical("{}", e);
    spdlog::critical("not started: {} problem(s) above", errors.size());
    return 2;
  }
  std::unique_ptr<orlune::http::Server> http;
  try {
    // The constructor already binds and listens, so a port in use ends the start here, before the
    // "listening" line is printed.
    http = std::make_unique<orlune::http::Server>(server, service->router());
  } catch (const std::exception& e) {
    spdlog::critical("not started: {}", e.what());
    return 1;
  }
  try {
    // The line test fixtures and scripts wait for; the port is the bound one.
    bool v6 = server.bind.find(':') != std::string::npos;
    std::printf("orlune-service listening on http://%s%s%s:%u\n", v6 ? "[" : "",
                server.bind.c_str(), v6 ? "]" : "", static_cast<unsigned>(http->port()));
    // Into a pipe or file stdout is buffered in blocks, so without the flush a waiting script
    // would not see the line while the service runs.
    std::fflush(stdout);
    spdlog::info("serving catalogue {}, web root {}, database {}, up to {} connections",
                 catalogueDir, webRoot, orlune::store::redactedUrl(app.databaseUrl),
                 http->maxConnections());
    // Blocks for the life of the service; a normal return, after a drain or stop(), leads to exit
    // code 0.
    http->run();
  } catch (const std::exception& e) {
    spdlog::critical("stopped: {}", e.what());
    return 1;
  }
  spdlog::info("stopped");
  return 0;
}
