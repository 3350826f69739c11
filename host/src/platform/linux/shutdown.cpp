#include "platform/linux/shutdown.hpp"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace orlune {
namespace {

// Live (not yet ended) network processes among this process's children, read from /proc.
// The network process is the one that writes the page's storage to disk.
int liveNetworkProcesses() {
  const pid_t self = getpid();
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');  // the command name may hold spaces and parentheses
    if (close == std::string::npos || close + 2 > line.size()) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid != self || state == 'Z' || state == 'X') continue;
    // The kernel keeps the first 15 characters of the name: "WebKitNetworkPr".
    if (line.compare(line.find('(') + 1, 13, "WebKitNetwork") == 0) ++count;
  }
  closedir(proc);
  return count;
}

}  // namespace

void flushWebStorage(WebKitWebView* view, WebKitWebContext* context,
                     WebKitWebsiteDataManager* dataManager, WebKitUserContentManager* content) {
  if (view) g_object_unref(view);
  if (content) g_object_unref(content);
  if (context) g_object_unref(context);
  if (dataManager) g_object_unref(dataManager);

  // Releasing the last context and data manager closes the storage session: the network
  // process commits the pending local-storage transaction and ends (about 150 ms here).
  // It must not be cut short by this process exiting first, so wait for it, running the
  // main loop so that GLib reaps it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (liveNetworkProcesses() > 0 && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5'000);
  }
}

}  // namespace orlune
