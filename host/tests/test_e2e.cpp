// The real program in a real window under Xvfb, driven through WebKitWebDriver. The desktop
// around it is made of stand-ins: a default handler for outside addresses (a desktop entry
// that logs what it is given) and the notification and file manager services (FakeDesktop).
// Run under xvfb-run and dbus-run-session (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_desktop.hpp"
#include "local_http_server.hpp"
#include "minisign_signer.hpp"
#include "test_support.hpp"
#include "webdriver_client.hpp"

extern char** environ;

namespace orlune {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

const fs::path kExe = ORLUNE_EXE;
// The same program built with the test settings (update key and service address taken from
// its command line).
const fs::path kTestExe = ORLUNE_TEST_EXE;
const fs::path kWebDist = ORLUNE_WEB_DIST;

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Polls until the condition holds or the time is up.
template <class F>
bool pollUntil(F condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// Running copies of the program below the given parent process.
int runningHosts(pid_t parent) {
  int count = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::error_code ec;
    const fs::path exe = fs::read_symlink(e.path() / "exe", ec);
    if (ec || (exe != fs::canonical(kExe) && exe != fs::canonical(kTestExe))) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    std::istringstream(line.substr(close + 2)) >> state >> ppid;
    if (ppid == parent && state != 'Z') ++count;
  }
  return count;
}

class HostWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setUpDesktop();
    startProgram();
  }

  // A home of the test's own with the stand-in desktop, and the driver.
  static void setUpDesktop() {
    const char* tmpdir = std::getenv("TMPDIR");
    systemTmpdir_ = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
    home_ = new test::TempDir();
    const fs::path root = home_->path();
    // The program's per-user folders and the stand-in default handler live in the test's
    // own folder; the driver and the program inherit this environment.
    for (const char* d : {"home", "data/applications", "cache", "config", "tmp"})
      fs::create_directories(root / d);
    setenv("HOME", (root / "home").c_str(), 1);
    unsetenv("USERPROFILE");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);

    const fs::path handler = root / "stand-in-handler";
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << openedLog().string()
                           << "'\n";
    fs::permissions(handler, fs::perms::owner_all);
    // It also plays the open action for a downloaded installer.
    const std::vector<std::string> types = {
        "x-scheme-handler/http",          "x-scheme-handler/https",   "x-scheme-handler/mailto",
        "x-scheme-handler/tel",           "inode/directory",          "application/vnd.appimage",
        "application/x-iso9660-appimage", "application/octet-stream", "text/plain"};
    std::ofstream entry(root / "data/applications/orlune-stand-in.desktop");
    entry << "[Desktop Entry]\nType=Application\nName=Stand-in handler\nExec=" << handler.string()
          << " %u\nMimeType=";
    for (const auto& type : types) entry << type << ";";
    entry << "\nNoDisplay=true\n";
    entry.close();
    std::ofstream mimeapps(root / "config/mimeapps.list");
    mimeapps << "[Default Applications]\n";
    for (const auto& type : types) mimeapps << type << "=orlune-stand-in.desktop\n";
    mimeapps.close();

    // One stand-in desktop for the whole run: its names stay owned on the session bus.
    if (!desktop_) desktop_ = new test::FakeDesktop();

    const std::string port = std::to_string(freePort());
    const std::string portArg = "--port=" + port;
    char* argv[] = {const_cast<char*>("WebKitWebDriver"), const_cast<char*>(portArg.c_str()),
                    nullptr};
    if (posix_spawnp(&driver_pid_, "WebKitWebDriver", nullptr, nullptr, argv, environ) != 0)
      throw std::runtime_error("cannot start WebKitWebDriver");
    driver_ = new test::WebDriverClient("http://127.0.0.1:" + port);
    if (!driver_->waitReady(30s)) throw std::runtime_error("WebKitWebDriver did not get ready");
  }

  static void TearDownTestSuite() {
    if (driver_) driver_->endSession();
    if (driver_pid_ > 0) {
      ::kill(driver_pid_, SIGTERM);
      ::waitpid(driver_pid_, nullptr, 0);
    }
    delete driver_;
    delete home_;
    // The next suite makes its home in the system's temporary folder again.
    if (systemTmpdir_)
      setenv("TMPDIR", systemTmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    driver_ = nullptr;
    home_ = nullptr;
    driver_pid_ = -1;
  }

  // A new session starts the program; returns once the app's page has loaded.
  static void startProgram(const fs::path& exe = kExe,
                           const json& args = json::array({"--automation"})) {
    driver_->startSession(exe.string(), args);
    const bool loaded = pollUntil(
        [] {
          const json s = driver_->execute("return [location.href, document.readyState]");
          return s[0] == "orlune://app/index.html" && s[1] == "complete";
        },
        30s);
    if (!loaded) throw std::runtime_error("the page did not load");
  }

  static fs::path openedLog() { return home_->path() / "opened.log"; }
  static std::string opened() { return test::readFile(openedLog()); }
  static bool openedContains(const std::string& url) {
    return pollUntil([&] { return opened().find(url + "\n") != std::string::npos; }, 20s);
  }

  // Calls the bridge and answers {ok, value} or {ok:false, error}.
  static json bridge(const std::string& call) {
    return driver_->executeAsync("window.__ORLUNE_DESKTOP__." + call +
                                 ".then(v => done({ok: true, value: v ?? null}),"
                                 " e => done({ok: false, error: String(e)}));");
  }

  static test::TempDir* home_;
  static std::optional<std::string> systemTmpdir_;
  static test::FakeDesktop* desktop_;
  static test::WebDriverClient* driver_;
  static pid_t driver_pid_;
};

test::TempDir* HostWindow::home_ = nullptr;
std::optional<std::string> HostWindow::systemTmpdir_;
test::FakeDesktop* HostWindow::desktop_ = nullptr;
test::WebDriverClient* HostWindow::driver_ = nullptr;
pid_t HostWindow::driver_pid_ = -1;

TEST_F(HostWindow, PageComesFromTheEmbeddedAssetsInASecureContext) {
  const json page = driver_->executeAsync(R"JS(
    fetch('/index.html').then(r => r.text()).then(async (html) => {
      const missing = await fetch('/no/such/file.js');
      const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode('abc'));
      done({ html, missing: missing.status, secure: isSecureContext, origin: location.origin,
             digest: Array.from(new Uint8Array(digest)).slice(0, 4),
             title: document.title });
    }, e => done({ error: String(e) }));
  )JS");
  EXPECT_TRUE(page["html"] == test::readFile(kWebDist / "index.html"))
      << "the page served differs from web/dist/index.html (is the build older than web/dist?)";
  EXPECT_EQ(page["missing"], 404);
  EXPECT_EQ(page["secure"], true);
  EXPECT_EQ(page["digest"], json::array({0xba, 0x78, 0x16, 0xbf}));
  EXPECT_FALSE(page["title"].get<std::string>().empty());
}

// The pages come with a policy that lets only the app's own scripts run: the app starts, while
// script that reaches the page as markup (an inline handler, an inline script) does not.
TEST_F(HostWindow, OnlyTheAppsOwnScriptsRun) {
  const json r = driver_->executeAsync(R"JS(
    window.__injected = 0;
    let violations = 0;
    document.addEventListener('securitypolicyviolation', () => { violations += 1; });
    const box = document.createElement('div');
    box.innerHTML = '<img src="data:," onerror="window.__injected += 1">';
    const s = document.createElement('script');
    s.textContent = 'window.__injected += 1;';
    document.body.append(box, s);
    setTimeout(() => done({ injected: window.__injected, violations,
                            drawn: document.getElementById('todayAlarms').childElementCount }), 800);
  )JS");
  EXPECT_EQ(r["injected"], 0) << r.dump();
  EXPECT_GE(r["violations"].get<int>(), 1) << r.dump();
  EXPECT_GT(r["drawn"].get<int>(), 0) << "the app's own scripts did not run: " << r.dump();
}

TEST_F(HostWindow, PageReachesAServiceOnThisMachineWithTheAppOrigin) {
  test::LocalHttpServer service([](const std::string& path) {
    test::LocalHttpServer::Reply r{200, R"({"ok":true,"path":")" + path + "\"}"};
    r.headers = {"Content-Type: application/json", "Access-Control-Allow-Origin: orlune://app",
                 "Vary: Origin"};
    return r;
  });
  const json answer = driver_->executeAsync(
      "fetch(arguments[0]).then(r => r.json()).then(done, e => done({error: String(e)}))",
      json::array({service.url("/api/config")}));
  EXPECT_EQ(answer, json({{"ok", true}, {"path", "/api/config"}}));
  const auto requests = service.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests.back().find("Origin: orlune://app\r\n"), std::string::npos) << requests.back();
}

TEST_F(HostWindow, BridgeRoundTripsAndRefusesWhatIsNotPermitted) {
  EXPECT_EQ(bridge("version()"), json({{"ok", true}, {"value", "1.2.1"}}));
  EXPECT_EQ(bridge("invoke('open_terminal', {})"),
            json({{"ok", false}, {"error", "Command open_terminal not allowed"}}));
  EXPECT_EQ(bridge("invoke('save_image_to_gallery', {base64: 'QUJD'})"),
            json({{"ok", false},
                  {"error", "Command save_image_to_gallery is missing the argument fileName"}}));

  const json saved =
      bridge("invoke('save_image_to_gallery', {base64: 'QUJD', fileName: 'a/b:c?.png'})");
  const fs::path expected = home_->path() / "home/Pictures/Orlune/a_b_c_.png";
  ASSERT_EQ(saved, json({{"ok", true}, {"value", expected.string()}}));
  EXPECT_EQ(test::readFile(expected), "ABC");
}

// A download that takes its time runs beside the window: the page's timers keep ticking and
// other bridge calls are answered while it is under way.
TEST_F(HostWindow, WindowKeepsAnsweringWhileADownloadIsUnderWay) {
  auto slow = std::make_unique<test::LocalHttpServer>([](const std::string&) {
    test::LocalHttpServer::Reply r{200, std::string(200'000, 'x')};
    r.stallAfterHeaders = true;  // half the body, then nothing until the server goes away
    return r;
  });
  driver_->execute(R"JS(
    window.__ticks = 0;
    window.__ticker = setInterval(() => window.__ticks++, 50);
    window.__download = 'pending';
    window.__ORLUNE_DESKTOP__.invoke('download_and_open', { url: arguments[0] })
      .then(() => { window.__download = 'opened'; }, (e) => { window.__download = 'refused: ' + e; });
    return 1;
  )JS",
                   json::array({slow->url("/Orlune-1.3.0.AppImage")}));
  ASSERT_TRUE(pollUntil([&] { return slow->requests().size() == 1; }, 20s));
  const json before = driver_->execute("return [window.__ticks, window.__download]");
  // Another bridge call and a script call come back while the download still hangs.
  EXPECT_EQ(bridge("version()"), json({{"ok", true}, {"value", "1.2.1"}}));
  ASSERT_TRUE(pollUntil(
      [&] {
        const json now = driver_->execute("return [window.__ticks, window.__download]");
        return now[0].get<int>() >= before[0].get<int>() + 10 && now[1] == "pending";
      },
      20s))
      << "the page's timer did not tick while the download was under way";
  EXPECT_EQ(driver_->execute("return window.__download"), "pending");
  slow.reset();  // the server goes away mid-body: the download fails
  ASSERT_TRUE(
      pollUntil([&] { return driver_->execute("return window.__download") != "pending"; }, 40s));
  const std::string outcome = driver_->execute("return window.__download").get<std::string>();
  EXPECT_EQ(outcome.rfind("refused: ", 0), 0u) << outcome;
  EXPECT_FALSE(fs::exists(home_->path() / "tmp/orlune-update/update.AppImage"));
  driver_->execute("clearInterval(window.__ticker); return 1");
}

TEST_F(HostWindow, ShareImageShowsTheSavedCardInTheFileManager) {
  const json shared = bridge("invoke('share_image', {base64: 'QUI=', text: '分享'})");
  const fs::path card = home_->path() / "home/Pictures/Orlune/Orlune分享卡.png";
  ASSERT_EQ(shared, json({{"ok", true}, {"value", card.string()}}));
  EXPECT_TRUE(
      desktop_->waitUntil([](const auto&, const auto& shown) { return !shown.empty(); }, 20s));
  EXPECT_EQ(desktop_->shownItems().back().find("file://"), 0u);
  EXPECT_NE(desktop_->shownItems().back().find("Orlune"), std::string::npos);
  EXPECT_EQ(test::readFile(card), "AB");
}

TEST_F(HostWindow, WithoutAFileManagerServiceShareOpensTheFolder) {
  ASSERT_TRUE(desktop_->dropFileManager(20s));
  const json shared = bridge("invoke('share_image', {base64: 'QUJD', text: ''})");
  ASSERT_EQ(shared["ok"], true) << shared.dump();
  // GIO hands a local folder to the handler as a path.
  EXPECT_TRUE(openedContains((home_->path() / "home/Pictures/Orlune").string()));
}

TEST_F(HostWindow, NotificationsBecomeDesktopNotificationsWithoutAPrompt) {
  EXPECT_EQ(driver_->execute("return Notification.permission"), "granted");
  EXPECT_EQ(bridge("notification({title: '⏰ 午休', body: '提醒时间 12:30'})")["ok"], true);
  driver_->execute("new Notification('📚 阅读', { body: '该读书了' }); return 1");
  ASSERT_TRUE(desktop_->waitUntil([](const auto& n, const auto&) { return n.size() >= 2; }, 20s));
  const auto notes = desktop_->notifications();
  EXPECT_EQ(notes[0].summary, "⏰ 午休");
  EXPECT_EQ(notes[0].body, "提醒时间 12:30");
  EXPECT_EQ(notes[0].appName, "Orlune");
  EXPECT_EQ(notes[0].desktopEntry, "com.orlune.app");
  EXPECT_EQ(notes[1].summary, "📚 阅读");
  EXPECT_EQ(notes[1].body, "该读书了");
}

// The bridge's message channel lives in a script world of its own. The app's page finds the
// bridge global and no channel; a frame of another origin inside the page (the page shows
// outside sign-in pages in frames) finds neither, and cannot reach the page to pass a call on.
TEST_F(HostWindow, FramesOfOtherOriginsCannotSeeTheBridge) {
  test::LocalHttpServer outside([](const std::string&) {
    return test::LocalHttpServer::Reply{200,
                                        R"HTML(<!doctype html><script>
      const handlers = window.webkit && window.webkit.messageHandlers;
      let reachesPage = true;
      try {
        parent.dispatchEvent(new CustomEvent('orlune-bridge-call', { cancelable: true,
          detail: JSON.stringify({ id: 1, kind: 'notify', title: 'from-frame', body: '' }) }));
      } catch (e) { reachesPage = false; }
      parent.postMessage({ hasBridge: typeof window.__ORLUNE_DESKTOP__ !== 'undefined',
                           handler: !!(handlers && handlers.orlune), reachesPage }, '*');
    </script>)HTML",
                                        {"Content-Type: text/html"}};
  });
  const json frame = driver_->executeAsync(R"JS(
    addEventListener('message', (e) => done(e.data), { once: true });
    const f = document.createElement('iframe');
    f.src = arguments[0];
    document.body.appendChild(f);
  )JS",
                                           json::array({outside.url("/frame.html")}));
  EXPECT_EQ(frame, json({{"hasBridge", false}, {"handler", false}, {"reachesPage", false}}));

  const json page = driver_->execute(R"JS(
    const handlers = window.webkit && window.webkit.messageHandlers;
    return [typeof window.__ORLUNE_DESKTOP__, !!(handlers && handlers.orlune)];
  )JS");
  EXPECT_EQ(page, json::array({"object", false}));

  // Notifications travel in order: once the page's own one has arrived, a frame's would have.
  EXPECT_EQ(bridge("notification({title: 'after-frame', body: ''})")["ok"], true);
  ASSERT_TRUE(desktop_->waitUntil(
      [](const auto& n, const auto&) { return !n.empty() && n.back().summary == "after-frame"; },
      20s));
  for (const auto& n : desktop_->notifications()) EXPECT_NE(n.summary, "from-frame");
}

TEST_F(HostWindow, OutsideLinksGoToTheDefaultHandlerAndThePageStays) {
  driver_->execute(R"JS(
    const a = document.createElement('a');
    a.id = 'e2e-outside'; a.target = '_blank'; a.href = 'https://example.org/orlune-e2e-link';
    a.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647;padding:8px;background:#fff';
    a.innerHTML = '<span id="e2e-outside-text">外部链接</span>';
    document.body.appendChild(a);
    return 1;
  )JS");
  driver_->click(driver_->find("#e2e-outside-text"));  // a click inside the link
  EXPECT_TRUE(openedContains("https://example.org/orlune-e2e-link"));

  EXPECT_EQ(driver_->execute(
                "return window.open('https://example.org/orlune-e2e-open', '_blank', 'noopener')"),
            nullptr);
  EXPECT_TRUE(openedContains("https://example.org/orlune-e2e-open"));

  driver_->execute("location.href = 'mailto:family@example.org'; return 1");
  EXPECT_TRUE(openedContains("mailto:family@example.org"));
  EXPECT_EQ(driver_->execute("return location.href"), "orlune://app/index.html");
}

TEST_F(HostWindow, FilesThePageDownloadsLandInTheDownloadFolderWithoutReplacing) {
  const std::string script = R"JS(
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([arguments[0]], { type: 'application/json' }));
    a.download = 'orlune-备份.json';
    document.body.appendChild(a);
    a.click();
    a.remove();
    return 1;
  )JS";
  const fs::path folder = home_->path() / "home/Downloads";
  driver_->execute(script, json::array({R"({"first":1})"}));
  ASSERT_TRUE(pollUntil(
      [&] { return test::readFile(folder / "orlune-备份.json") == R"({"first":1})"; }, 20s));
  driver_->execute(script, json::array({R"({"second":2})"}));
  ASSERT_TRUE(pollUntil(
      [&] { return test::readFile(folder / "orlune-备份 (1).json") == R"({"second":2})"; }, 20s));
  EXPECT_EQ(test::readFile(folder / "orlune-备份.json"), R"({"first":1})");
  EXPECT_EQ(driver_->execute("return location.href"), "orlune://app/index.html");
}

TEST_F(HostWindow, WindowKeepsItsMinimumSize) {
  driver_->setWindowRect(200, 200);
  const json inner = driver_->execute("return [innerWidth, innerHeight]");
  EXPECT_GE(inner[0].get<int>(), 360);
  EXPECT_GE(inner[1].get<int>(), 480);
}

// The maker's service and download site as the update path meets them: the update check
// (with the browser's preflight, since the page's origin is the program's own) answers that
// 1.3.0 is out, and the site serves its installer, signed or not.
class ReleaseSite {
 public:
  explicit ReleaseSite(const test::Signer& signer) : signer_(signer) {}

  // Whether a signature by the key lies next to the installer (none by default).
  void publishSignature(bool yes) { signed_ = yes; }

  std::string base() const { return server_.url(""); }
  std::string installerUrl() const { return server_.url("/releases/Orlune-1.3.0.AppImage"); }
  const std::string& installer() const { return installer_; }

  // Bodies of the update checks received, and the paths of every request.
  std::vector<json> checks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return checks_;
  }
  std::vector<std::string> paths() {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }
  // Bodies of the WeChat QR sign-ins received.
  std::vector<json> signIns() {
    std::lock_guard<std::mutex> lock(mutex_);
    return signIns_;
  }
  void forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    checks_.clear();
    paths_.clear();
    signIns_.clear();
  }

 private:
  using Reply = test::LocalHttpServer::Reply;

  Reply answer(const test::LocalHttpServer::Request& r) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      paths_.push_back(r.method + " " + r.path);
    }
    const std::vector<std::string> cors = {"Access-Control-Allow-Origin: orlune://app",
                                           "Vary: Origin"};
    if (r.path.rfind("/api/mine/", 0) == 0 && r.method == "OPTIONS") {
      Reply reply{200, ""};
      reply.headers = cors;
      reply.headers.push_back("Access-Control-Allow-Methods: GET, POST");
      reply.headers.push_back(
          "Access-Control-Allow-Headers: Content-Type, X-Anon-Id, X-Product, Authorization");
      return reply;
    }
    if (r.path == "/api/mine/wx-web-login" && r.method == "POST") {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        signIns_.push_back(json::parse(r.body, nullptr, false));
      }
      Reply reply{400, R"({"ok":false,"error":"invalid code","message":"授权码无效"})"};
      reply.headers = cors;
      reply.headers.push_back("Content-Type: application/json");
      return reply;
    }
    if (r.path == "/api/update/check" && r.method == "OPTIONS") {
      Reply reply{200, ""};
      reply.headers = cors;
      reply.headers.push_back("Access-Control-Allow-Methods: POST");
      reply.headers.push_back("Access-Control-Allow-Headers: Content-Type");
      return reply;
    }
    if (r.path == "/api/update/check" && r.method == "POST") {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        checks_.push_back(json::parse(r.body, nullptr, false));
      }
      Reply reply{200, json({{"ok", true},
                             {"hasUpdate", true},
                             {"forceUpdate", false},
                             {"version", "1.3.0"},
                             {"changelog", "修复若干问题"},
                             {"downloadUrl", installerUrl()}})
                           .dump()};
      reply.headers = cors;
      reply.headers.push_back("Content-Type: application/json");
      return reply;
    }
    if (r.path == "/releases/Orlune-1.3.0.AppImage") return {200, installer_};
    if (r.path == "/releases/Orlune-1.3.0.AppImage.minisig" && signed_)
      return {200, signer_.sign(installer_, true,
                                "timestamp:1700000000\tfile:Orlune-1.3.0.AppImage\tversion:1.3.0")};
    return {404, "<html><body><h1>404 Not Found</h1></body></html>", {"Content-Type: text/html"}};
  }

  const test::Signer& signer_;
  std::atomic<bool> signed_{false};
  const std::string installer_ = "#!/bin/sh\n# Orlune 1.3.0 installer\n" + std::string(50'000, '#');
  std::mutex mutex_;
  std::vector<json> checks_;
  std::vector<json> signIns_;
  std::vector<std::string> paths_;
  test::LocalHttpServer server_{
      test::LocalHttpServer::RequestHandler([this](const auto& r) { return answer(r); })};
};

// The test build of the program, with a key made for this run and the release site as its
// service.
class UpdateInTheWindow : public HostWindow {
 protected:
  static void SetUpTestSuite() {
    signer_ = new test::Signer();
    site_ = new ReleaseSite(*signer_);
    setUpDesktop();
    startProgram(kTestExe, json::array({"--automation", "--update-key=" + signer_->keyLine(),
                                        "--service-base=" + site_->base()}));
  }
  static void TearDownTestSuite() {
    HostWindow::TearDownTestSuite();
    delete site_;
    delete signer_;
  }
  void SetUp() override {
    site_->publishSignature(false);
    site_->forget();
    std::ofstream(openedLog(), std::ios::trunc).close();
  }

  // The settings card's check (the automatic one may have had its day already), then
  // "立即更新" in the dialog it opens.
  static void installFromTheUpdateDialog() {
    driver_->execute(R"JS(
      localStorage.setItem('oln_update_check_at', String(Date.now()));
      localStorage.setItem('orlune_guide_seen_v1', 'true');
      window.__beforeReload = true;
      location.reload();
      return 1;
    )JS");
    ASSERT_TRUE(pollUntil(
        [] {
          try {
            return driver_->execute(
                       "return !window.__beforeReload && document.readyState === "
                       "'complete' && !!document.querySelector('.nav-btn')") == true;
          } catch (const std::exception&) {
            return false;  // between the two pages
          }
        },
        30s));
    driver_->click(driver_->find(R"(.nav-btn[data-tab="settings"])"));
    ASSERT_TRUE(pollUntil(
        [] {
          // The tab's code has arrived and drawn it (its buttons have their handlers).
          return driver_->execute(
                     "const b = document.getElementById('checkUpdateBtn');"
                     "const panel = document.getElementById('tab-settings');"
                     "return !!b && !b.hidden && b.getClientRects().length > 0 &&"
                     " !!panel && panel.getAttribute('aria-busy') !== 'true'") == true;
        },
        30s));
    // The card lies far down the tab's own scrolling panel, where the driver does not scroll.
    // The tab is shown once drawn, and WebKit's first layout of it can still change a few
    // hundred milliseconds later: the button is pressed once it has stayed put for a second.
    int still = 0;
    ASSERT_TRUE(pollUntil(
        [&still] {
          const bool same = driver_->execute(R"JS(
            const b = document.getElementById('checkUpdateBtn');
            b.scrollIntoView({block: 'center'});
            const at = b.getBoundingClientRect().top + ':' + document.documentElement.scrollHeight;
            const same = window.__checkAt === at;
            window.__checkAt = at;
            return same;
          )JS") == true;
          still = same ? still + 1 : 0;
          return still >= 20;  // 20 reads 50 ms apart
        },
        30s));
    driver_->click(driver_->find("#checkUpdateBtn"));
    ASSERT_TRUE(pollUntil(
        [] { return driver_->execute("return !!document.getElementById('updateNow')") == true; },
        30s))
        << "no update dialog; the site saw: " << json(site_->paths()).dump();
    EXPECT_EQ(driver_->execute("return document.getElementById('updateTitle').textContent"),
              "发现新版本 v1.3.0");
    driver_->click(driver_->find("#updateNow"));
  }

  // What the page told the service: the desktop platform and the running version.
  static void expectChecksFromThisProgram() {
    const auto checks = site_->checks();
    ASSERT_FALSE(checks.empty());
    for (const auto& c : checks)
      EXPECT_EQ(c,
                json({{"product", "orlune"}, {"platform", "linux"}, {"currentVersion", "1.2.1"}}));
  }

  static fs::path installerPath() { return home_->path() / "tmp/orlune-update/update.AppImage"; }

  static test::Signer* signer_;
  static ReleaseSite* site_;
};

test::Signer* UpdateInTheWindow::signer_ = nullptr;
ReleaseSite* UpdateInTheWindow::site_ = nullptr;

TEST_F(UpdateInTheWindow, AnInstallerWithoutAValidSignatureIsRefusedAndItsAddressOpensOutside) {
  ASSERT_NO_FATAL_FAILURE(installFromTheUpdateDialog());
  EXPECT_TRUE(openedContains(site_->installerUrl()));
  expectChecksFromThisProgram();
  const auto paths = site_->paths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "GET /releases/Orlune-1.3.0.AppImage"),
            paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), "GET /releases/Orlune-1.3.0.AppImage.minisig"),
            paths.end());
  EXPECT_FALSE(fs::exists(installerPath())) << "a refused installer stays behind";
  EXPECT_EQ(opened().find(installerPath().string()), std::string::npos);
}

TEST_F(UpdateInTheWindow, ACorrectlySignedInstallerIsOpened) {
  site_->publishSignature(true);
  ASSERT_NO_FATAL_FAILURE(installFromTheUpdateDialog());
  // GIO hands a local file to the handler as a path.
  EXPECT_TRUE(openedContains(installerPath().string()));
  EXPECT_EQ(test::readFile(installerPath()), site_->installer());
  expectChecksFromThisProgram();
  EXPECT_EQ(opened().find(site_->installerUrl()), std::string::npos)
      << "the address went to the browser as well";
}

// WeChat's QR page sends the window to the service's "/" with the code and the state; the
// window takes that into the app's page, whose stored state it is, and the app signs in.
TEST_F(UpdateInTheWindow, AWeChatSignInReturningToTheServiceComesBackIntoTheApp) {
  const std::string away = site_->base() + "/?code=e2e-code-1&state=e2estate1";
  driver_->execute(R"JS(
    localStorage.setItem('orlune_guide_seen_v1', 'true');
    localStorage.setItem('orlune_wxweb_state', JSON.stringify({s: 'e2estate1', t: Date.now()}));
    location.href = arguments[0];
    return 1;
  )JS",
                   json::array({away}));
  EXPECT_TRUE(pollUntil([] { return !site_->signIns().empty(); }, 30s))
      << "the site saw: " << json(site_->paths()).dump();
  const auto signIns = site_->signIns();
  ASSERT_EQ(signIns.size(), 1u);
  EXPECT_EQ(signIns[0].value("code", ""), "e2e-code-1");
  // The return is taken once: the address no longer carries it, the stored state is gone.
  EXPECT_TRUE(pollUntil(
      [] {
        try {
          return driver_->execute(
                     "return location.href + '|' + "
                     "String(localStorage.getItem('orlune_wxweb_state'))") ==
                 "orlune://app/index.html|null";
        } catch (const std::exception&) {
          return false;
        }
      },
      20s));
  EXPECT_EQ(opened().find(site_->base()), std::string::npos) << "the return went to the browser";
  const auto paths = site_->paths();
  EXPECT_EQ(std::find(paths.begin(), paths.end(), "GET /"), paths.end())
      << "the window loaded the service's page";
}

// Regression: WebKit's helper processes die with the program, and local-storage writes of
// the last moments used to be lost when the window closed right after them.
TEST_F(HostWindow, StorageWrittenJustBeforeClosingIsThereAfterARestart) {
  const std::string stamp =
      std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  const json idb = driver_->executeAsync(R"JS(
    const open = indexedDB.open('orlune-e2e', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('kv');
    open.onerror = () => done('open failed');
    open.onsuccess = () => {
      const tx = open.result.transaction('kv', 'readwrite');
      tx.objectStore('kv').put(arguments[0], 'stamp');
      tx.oncomplete = () => done('stored');
      tx.onerror = () => done('put failed');
    };
  )JS",
                                         json::array({stamp}));
  ASSERT_EQ(idb, "stored");
  driver_->execute(R"JS(
    for (let i = 0; i < 200; i++) localStorage.setItem('orlune_e2e_bulk_' + i, String(i).repeat(500));
    localStorage.setItem('orlune_e2e_last', arguments[0]);
    // Close in the same moment as the writes, the way a user closes right after a change.
    setTimeout(() => window.close(), 0);
    return 1;
  )JS",
                   json::array({stamp}));
  // The program ends by itself once the window is closed.
  EXPECT_TRUE(pollUntil([] { return runningHosts(driver_pid_) == 0; }, 30s));
  driver_->endSession();

  startProgram();
  EXPECT_EQ(driver_->execute("return localStorage.getItem('orlune_e2e_last')"), stamp);
  std::string bulk;
  for (int i = 0; i < 500; ++i) bulk += "199";
  EXPECT_EQ(driver_->execute("return localStorage.getItem('orlune_e2e_bulk_199')"), bulk);
  const json back = driver_->executeAsync(R"JS(
    const open = indexedDB.open('orlune-e2e', 1);
    open.onerror = () => done('open failed');
    open.onsuccess = () => {
      const get = open.result.transaction('kv').objectStore('kv').get('stamp');
      get.onsuccess = () => done(get.result ?? 'missing');
      get.onerror = () => done('get failed');
    };
  )JS");
  EXPECT_EQ(back, stamp);
  EXPECT_TRUE(fs::exists(home_->path() / "data/com.orlune.app"));
}

}  // namespace
}  // namespace orlune
