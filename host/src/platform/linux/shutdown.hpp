#pragma once
#include <webkit2/webkit2.h>

namespace orlune {

// Releases the web view and its context and waits (up to a few seconds, running the main
// loop) until WebKit's helper processes have finished, so that the page's last
// local-storage writes reach the disk before the process exits.
void flushWebStorage(WebKitWebView* view, WebKitWebContext* context,
                     WebKitWebsiteDataManager* dataManager, WebKitUserContentManager* content);

}  // namespace orlune
