// Desktop host benchmark: the host against WebKitGTK's MiniBrowser loading the same built
// web app from disk, in one run, on the X display given by $DISPLAY (run.sh starts Xvfb).
//
//  - start-up: process start until the Today tab is drawn, seen on the screen itself: the
//    schedule rows of the Today tab carry the study colour #2563eb, which nothing draws
//    before them;
//  - memory: PSS of the program and all its helper processes, 2 s after the Today tab;
//  - asset requests: every file of the app fetched by XMLHttpRequest inside the page
//    (orlune://app against file://), through WebKitWebDriver;
//  - bridge calls: the round trip of one call from the page to the host and back (the
//    version call, and a picture saved by save_image_to_gallery), one after another.
//
//   host_bench <orlune> <MiniBrowser> <web/dist> <rounds>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "webdriver_client.hpp"

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

namespace {

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.empty() || !isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state;
    long ppid;
    std::istringstream(line.substr(close + 2)) >> state >> ppid;
    out[std::stoi(name)] = static_cast<pid_t>(ppid);
  }
  return out;
}

// The process and all its descendants.
std::set<pid_t> tree(pid_t root) {
  const auto p = parents();
  std::set<pid_t> out{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : p)
      if (out.count(ppid) && out.insert(pid).second) grew = true;
  }
  return out;
}

long pss_kib(pid_t root, int* count) {
  long total = 0;
  *count = 0;
  for (pid_t pid : tree(root)) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value;
    std::string unit;
    bool seen = false;
    while (in >> key) {
      if (key == "Pss:") {
        in >> value >> unit;
        total += value;
        seen = true;
        break;
      }
      in.ignore(1 << 16, '\n');
    }
    if (seen) ++*count;
  }
  return total;
}

// Pixels of the study colour #2563eb on the whole screen.
long study_pixels(Display* d) {
  const Window root = DefaultRootWindow(d);
  XWindowAttributes attr;
  XGetWindowAttributes(d, root, &attr);
  XImage* img = XGetImage(d, root, 0, 0, attr.width, attr.height, AllPlanes, ZPixmap);
  if (!img) return 0;
  long n = 0;
  for (int y = 0; y < img->height; y += 1)
    for (int x = 0; x < img->width; x += 1)
      if ((XGetPixel(img, x, y) & 0xFFFFFF) == 0x2563EB) ++n;
  XDestroyImage(img);
  return n;
}

struct StartRun {
  double drawn_ms = -1;
  long pss = 0;
  int processes = 0;
};

StartRun start_once(Display* d, const std::vector<std::string>& cmd) {
  StartRun run;
  const auto t0 = Clock::now();
  const pid_t pid = spawn(cmd);
  while (Clock::now() - t0 < std::chrono::seconds(60)) {
    if (study_pixels(d) >= 100) {
      run.drawn_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run.pss = pss_kib(pid, &run.processes);
  const auto helpers = tree(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  // Wait until the helpers are gone too, so that rounds do not overlap.
  const auto t1 = Clock::now();
  while (Clock::now() - t1 < std::chrono::seconds(10)) {
    bool alive = false;
    for (pid_t h : helpers) alive = alive || (h != pid && kill(h, 0) == 0);
    if (!alive) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

const char* kAssetScript = R"JS(
  const [base, paths, reps] = arguments;
  const get = (url) => new Promise((resolve, reject) => {
    const x = new XMLHttpRequest();
    x.open('GET', url);
    x.responseType = 'arraybuffer';
    x.onload = () => resolve(x.response.byteLength);
    x.onerror = () => reject(new Error('failed: ' + url));
    x.send();
  });
  (async () => {
    const out = {};
    for (const p of paths) await get(base + p);  // warm-up
    for (const p of paths) {
      const t0 = performance.now();
      let bytes = 0;
      for (let i = 0; i < reps; i++) bytes = await get(base + p);
      out[p] = { ms: (performance.now() - t0) / reps, bytes };
    }
    return out;
  })().then(done, (e) => done({ error: String(e) }));
)JS";

// Sequential bridge calls timed inside the page, in ms: the mean (the whole run over the
// calls, finer than the page's clock) and the p90 and worst single call.
const char* kBridgeScript = R"JS(
  const reps = arguments[0];
  const bridge = window.__ORLUNE_DESKTOP__;
  const timed = async (call) => {
    const out = [];
    const start = performance.now();
    for (let i = 0; i < reps; i++) {
      const t0 = performance.now();
      await call(i);
      out.push(performance.now() - t0);
    }
    const mean = (performance.now() - start) / reps;
    out.sort((a, b) => a - b);
    return { mean, p90: out[Math.floor(reps * 0.9)], worst: out[reps - 1] };
  };
  (async () => ({
    version: await timed(() => bridge.version()),
    save_image_to_gallery: await timed((i) =>
      bridge.invoke('save_image_to_gallery', { base64: 'iVBORw0KGgo=', fileName: 'bench-' + (i % 4) + '.png' })),
  }))().then(done, (e) => done({ error: String(e) }));
)JS";

json asset_times(const std::string& binary, const std::vector<std::string>& args,
                 const std::string& page, const std::string& base,
                 const std::vector<std::string>& paths, json* bridge = nullptr) {
  const int port = 4444 + static_cast<int>(getpid() % 1000);
  const pid_t driver = spawn({"WebKitWebDriver", "--port=" + std::to_string(port)});
  orlune::test::WebDriverClient wd("http://127.0.0.1:" + std::to_string(port));
  json result;
  if (wd.waitReady(std::chrono::seconds(30))) {
    wd.startSession(binary, args);
    if (!page.empty()) wd.navigate(page);
    for (int i = 0; i < 600; ++i) {
      if (wd.execute("return document.readyState") == "complete") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    result = wd.executeAsync(kAssetScript, json::array({base, paths, 20}));
    if (bridge) *bridge = wd.executeAsync(kBridgeScript, json::array({200}));
    wd.endSession();
  }
  kill(driver, SIGTERM);
  waitpid(driver, nullptr, 0);
  return result;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 5) {
    std::cerr << "usage: host_bench <orlune> <MiniBrowser> <web/dist> <rounds>\n";
    return 2;
  }
  const std::string orlune = fs::absolute(argv[1]);
  const std::string mini = argv[2];
  const fs::path dist = fs::absolute(argv[3]);
  const int rounds = std::stoi(argv[4]);
  const std::string file_index = "file://" + (dist / "index.html").string();
  const std::vector<std::string> mini_flags = {"--allow-file-access-from-file-urls=true",
                                               "--allow-universal-access-from-file-urls=true"};

  Display* d = XOpenDisplay(nullptr);
  if (!d) throw std::runtime_error("no X display");

  std::vector<std::string> orlune_cmd = {orlune};
  std::vector<std::string> mini_cmd = {mini};
  mini_cmd.insert(mini_cmd.end(), mini_flags.begin(), mini_flags.end());
  mini_cmd.push_back(file_index);

  // One untimed start each: storage and caches exist afterwards, as on every later start.
  start_once(d, orlune_cmd);
  start_once(d, mini_cmd);
  std::vector<double> o_ms, m_ms, o_pss, m_pss;
  int o_procs = 0, m_procs = 0;
  for (int i = 0; i < rounds; ++i) {  // alternate, so that drift hits both alike
    const StartRun o = start_once(d, orlune_cmd);
    const StartRun m = start_once(d, mini_cmd);
    o_ms.push_back(o.drawn_ms);
    m_ms.push_back(m.drawn_ms);
    o_pss.push_back(o.pss);
    m_pss.push_back(m.pss);
    o_procs = o.processes;
    m_procs = m.processes;
  }

  std::vector<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(dist))
    if (e.is_regular_file()) paths.push_back("/" + fs::relative(e.path(), dist).generic_string());
  std::sort(paths.begin(), paths.end());
  json bridge;
  const json o_assets = asset_times(orlune, {"--automation"}, "", "orlune://app", paths, &bridge);
  std::vector<std::string> mini_args = {"--automation"};
  mini_args.insert(mini_args.end(), mini_flags.begin(), mini_flags.end());
  const json m_assets = asset_times(mini, mini_args, file_index, "file://" + dist.string(), paths);

  // Per side: mean time of one request over all files, the time to fetch every file once,
  // and the slowest file.
  const auto summary = [](const json& files) {
    if (!files.is_object() || files.contains("error") || files.empty()) return files;
    double sum = 0, worst = 0;
    std::string worst_path;
    for (const auto& [path, v] : files.items()) {
      const double ms = v.at("ms").get<double>();
      sum += ms;
      if (ms > worst) worst = ms, worst_path = path;
    }
    return json{{"mean_ms", sum / files.size()},
                {"all_files_once_ms", sum},
                {"slowest", {{"path", worst_path}, {"ms", worst}}},
                {"files", files}};
  };

  json report;
  report["rounds"] = rounds;
  report["startup_ms"] = {{"orlune", median(o_ms)},
                          {"minibrowser", median(m_ms)},
                          {"orlune_all", o_ms},
                          {"minibrowser_all", m_ms}};
  report["pss_kib"] = {{"orlune", median(o_pss)},
                       {"minibrowser", median(m_pss)},
                       {"orlune_processes", o_procs},
                       {"minibrowser_processes", m_procs}};
  report["executable_bytes"] = fs::file_size(orlune);
  report["assets"] = {{"orlune", summary(o_assets)}, {"minibrowser", summary(m_assets)}};
  report["bridge_ms"] = bridge;
  std::cout << report.dump(2) << "\n";
  XCloseDisplay(d);
  return 0;
} catch (const std::exception& e) {
  std::cerr << "host_bench: " << e.what() << "\n";
  return 1;
}
