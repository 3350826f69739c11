// The Linux backend: one GTK 3 window holding a WebKitGTK 4.1 web view.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "main/engine.hpp"
#include "main/navigation.hpp"
#include "platform/linux/shutdown.hpp"

namespace orlune {
namespace {

class GtkWebKitEngine final : public Engine {
 public:
  GtkWebKitEngine(const AppConfig& config, const EngineOptions& options, EngineHooks hooks,
                  BridgeScripts scripts)
      : config_(config),
        options_(options),
        hooks_(std::move(hooks)),
        scripts_(std::move(scripts)) {}

  ~GtkWebKitEngine() override { releaseWebView(); }

  bool start();
  int run() override;

 private:
  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean onShowNotification(WebKitWebView*, WebKitNotification* n, gpointer self);
  static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* r, gpointer);
  static void onInitializeNotificationPermissions(WebKitWebContext* ctx, gpointer self);
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* s, gpointer self);
  static void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer);
  static gboolean onDecideDestination(WebKitDownload* download, const char* suggested, gpointer);
  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void onViewClose(WebKitWebView*, gpointer self);

  bool isAppUri(const char* uri) const;
  void setWindowIcon();
  void closeWindow();
  void releaseWebView();

  const AppConfig& config_;
  EngineOptions options_;
  EngineHooks hooks_;
  BridgeScripts scripts_;
  WebKitWebsiteDataManager* dataManager_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool viewHandedToAutomation_ = false;
  guint signalSources_[3] = {};
  int signalCount_ = 0;
};

bool GtkWebKitEngine::isAppUri(const char* uri) const {
  if (!uri) return false;
  const std::string& origin = config_.origin;
  return std::strncmp(uri, origin.c_str(), origin.size()) == 0 &&
         (uri[origin.size()] == '/' || uri[origin.size()] == '\0');
}

void GtkWebKitEngine::onSchemeRequest(WebKitURISchemeRequest* request, gpointer selfPtr) {
  auto* self = static_cast<GtkWebKitEngine*>(selfPtr);
  AssetResponse answer{404, "text/plain", "Not found"};
  if (self->isAppUri(webkit_uri_scheme_request_get_uri(request))) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    try {
      answer = self->hooks_.serve(path ? path : "/");
    } catch (const std::exception& e) {
      answer = {500, "text/plain", e.what()};
    }
  }
  // The stream owns the decompressed body; no further copy.
  auto* body = new std::string(std::move(answer.body));
  const gsize size = body->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.contentType.c_str());
  if (answer.contentType.rfind("text/html", 0) == 0) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kPagePolicy);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

namespace {

// One bridge message on its way through a worker thread: the handler runs there (a command
// may download for minutes), and the answer is handed to the page back on the main loop.
struct PendingMessage {
  std::function<std::optional<std::string>(std::string_view)> handle;
  std::string text;
  WebKitScriptMessageReply* reply = nullptr;  // a reference of our own
  JSCContext* context = nullptr;              // a reference of our own

  ~PendingMessage() {
    if (reply) webkit_script_message_reply_unref(reply);
    if (context) g_object_unref(context);
  }
};

void runMessage(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* m = static_cast<PendingMessage*>(data);
  std::string* answer = nullptr;
  try {
    if (auto a = m->handle(m->text)) answer = new std::string(std::move(*a));
  } catch (...) {
    // Nothing may cross back into GLib's thread pool; the message goes unanswered.
    answer = nullptr;
  }
  g_task_return_pointer(task, answer, [](gpointer p) { delete static_cast<std::string*>(p); });
}

void onMessageDone(GObject*, GAsyncResult* result, gpointer) {
  GTask* task = G_TASK(result);
  auto* m = static_cast<PendingMessage*>(g_task_get_task_data(task));
  std::unique_ptr<std::string> answer(
      static_cast<std::string*>(g_task_propagate_pointer(task, nullptr)));
  if (!answer) return;  // dropped unanswered
  JSCValue* value = jsc_value_new_string(m->context, answer->c_str());
  webkit_script_message_reply_return_value(m->reply, value);
  g_object_unref(value);
}

}  // namespace

gboolean GtkWebKitEngine::onMessage(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer selfPtr) {
  auto* self = static_cast<GtkWebKitEngine*>(selfPtr);
  try {
    // Only the app's own page may use the bridge; the injected script also proves itself
    // with the run's token, which frames of other origins never see.
    if (!self->view_ || !self->isAppUri(webkit_web_view_get_uri(self->view_)) ||
        !jsc_value_is_string(value))
      return TRUE;  // ignored: the reply is dropped unanswered
    auto* pending = new PendingMessage();
    gchar* text = jsc_value_to_string(value);
    pending->text = text ? text : "";
    g_free(text);
    pending->handle = self->hooks_.message;
    pending->reply = webkit_script_message_reply_ref(reply);
    pending->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    // The main loop goes on at once; the answer comes back through onMessageDone.
    GTask* task = g_task_new(nullptr, nullptr, onMessageDone, nullptr);
    g_task_set_task_data(task, pending, [](gpointer p) { delete static_cast<PendingMessage*>(p); });
    g_task_run_in_thread(task, runMessage);
    g_object_unref(task);
  } catch (...) {
    // An exception must not unwind through WebKit's C frames; the message goes unanswered.
  }
  return TRUE;
}

gboolean GtkWebKitEngine::onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer selfPtr) {
  try {
    return decidePolicy(view, decision, type, selfPtr);
  } catch (...) {
    // Not across WebKit's C frames: when in doubt, the load does not happen.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
}

gboolean GtkWebKitEngine::decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer selfPtr) {
  auto* self = static_cast<GtkWebKitEngine*>(selfPtr);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // mailto: and tel: never load in the web view, in any frame.
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitURIRequest* req = webkit_navigation_action_get_request(
        webkit_navigation_policy_decision_get_navigation_action(nav));
    const char* uri = webkit_uri_request_get_uri(req);
    if (uri &&
        (g_ascii_strncasecmp(uri, "mailto:", 7) == 0 || g_ascii_strncasecmp(uri, "tel:", 4) == 0)) {
      webkit_policy_decision_ignore(decision);
      self->hooks_.openExternal(uri);
      return TRUE;
    }
    // WeChat's QR sign-in returning to the service's address comes back into the app's page.
    if (uri && !self->isAppUri(uri)) {
      if (auto back = signInReturnAddress(uri, self->config_.origin, self->config_.window.page)) {
        webkit_policy_decision_ignore(decision);
        webkit_web_view_load_uri(view, back->c_str());
        return TRUE;
      }
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The window always shows the app: a top-level load of any other address goes to the
    // default handler instead. Frames inside the page may show other origins.
    auto* res = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(res)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(res));
    const std::string blobPrefix = "blob:" + self->config_.origin + "/";
    if (self->isAppUri(uri) || (uri && std::strcmp(uri, "about:blank") == 0) ||
        (uri && std::strncmp(uri, blobPrefix.c_str(), blobPrefix.size()) == 0))
      return FALSE;  // WebKit shows it, or downloads what it cannot show
    webkit_policy_decision_ignore(decision);
    if (uri) self->hooks_.openExternal(uri);
    return TRUE;
  }
  return FALSE;  // new-window actions reach "create"
}

GtkWidget* GtkWebKitEngine::onCreate(WebKitWebView*, WebKitNavigationAction* action,
                                     gpointer selfPtr) {
  auto* self = static_cast<GtkWebKitEngine*>(selfPtr);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  try {
    if (uri && !self->isAppUri(uri)) self->hooks_.openExternal(uri);
  } catch (...) {
    /* not across WebKit's C frames */
  }
  return nullptr;  // the program has one window
}

gboolean GtkWebKitEngine::onShowNotification(WebKitWebView*, WebKitNotification* n,
                                             gpointer selfPtr) {
  auto* self = static_cast<GtkWebKitEngine*>(selfPtr);
  const char* title = webkit_notification_get_title(n);
  const char* body = webkit_notification_get_body(n);
  try {
    self->hooks_.notify(title ? title : "", body ? body : "");
  } catch (...) {
    /* not across WebKit's C frames */
  }
  return TRUE;
}

gboolean GtkWebKitEngine::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* r,
                                              gpointer) {
  // Notifications need no prompt on this host; everything else keeps WebKit's default (deny).
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(r)) {
    webkit_permission_request_allow(r);
    return TRUE;
  }
  return FALSE;
}

void GtkWebKitEngine::onInitializeNotificationPermissions(WebKitWebContext* ctx, gpointer selfPtr) {
  auto* self = static_cast<GtkWebKitEngine*>(selfPtr);
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(self->config_.origin.c_str());
  GList* allowed = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(ctx, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(origin);
}

void GtkWebKitEngine::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* s,
                                          gpointer selfPtr) {
  auto* self = static_cast<GtkWebKitEngine*>(selfPtr);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->config_.identity.productName.c_str());
  webkit_automation_session_set_application_info(s, info);
  webkit_application_info_unref(info);
  // The driver gets the one window of the program.
  g_signal_connect(s, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer p) -> WebKitWebView* {
                     auto* e = static_cast<GtkWebKitEngine*>(p);
                     if (e->viewHandedToAutomation_ || !e->view_) return nullptr;
                     e->viewHandedToAutomation_ = true;
                     return e->view_;
                   }),
                   self);
}

void GtkWebKitEngine::onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
}

// Files the page downloads (backups, exports, pictures on the web fallback) go to the
// user's download folder under the suggested name, never replacing an earlier file:
// "备份.json", then "备份 (1).json", ...
gboolean GtkWebKitEngine::onDecideDestination(WebKitDownload* download, const char* suggested,
                                              gpointer) {
  try {
    const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::filesystem::path folder =
        special ? std::filesystem::path(special)
                : std::filesystem::path(g_get_home_dir()) / "Downloads";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    gchar* base = g_path_get_basename(suggested && *suggested ? suggested : "download");
    const std::filesystem::path name(base);
    g_free(base);
    std::filesystem::path target = folder / name;
    for (int n = 1; std::filesystem::exists(target, ec) && n < 10000; ++n) {
      target = folder /
               (name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string());
    }
    gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    if (uri) webkit_download_set_destination(download, uri);
    g_free(uri);
  } catch (...) {
    webkit_download_cancel(download);  // not across WebKit's C frames
  }
  return TRUE;
}

gboolean GtkWebKitEngine::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer selfPtr) {
  static_cast<GtkWebKitEngine*>(selfPtr)->closeWindow();
  return TRUE;  // the window is destroyed by closeWindow()
}

void GtkWebKitEngine::onViewClose(WebKitWebView*, gpointer selfPtr) {
  static_cast<GtkWebKitEngine*>(selfPtr)->closeWindow();
}

void GtkWebKitEngine::closeWindow() {
  if (!window_) return;
  GtkWidget* window = window_;
  window_ = nullptr;
  gtk_widget_destroy(window);
  gtk_main_quit();
}

// The window icon comes from the embedded web app, like the page's own icons.
void GtkWebKitEngine::setWindowIcon() {
  const AssetResponse icon = hooks_.serve(config_.window.icon);
  if (icon.status != 200) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon.body.data()),
                              icon.body.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
      gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

bool GtkWebKitEngine::start() {
  const std::string data = options_.dataFolder.string();
  const std::string cache = options_.cacheFolder.string();
  dataManager_ = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                 "base-cache-directory", cache.c_str(), nullptr);
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(dataManager_),
      (options_.dataFolder / "cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  context_ = webkit_web_context_new_with_website_data_manager(dataManager_);
  webkit_web_context_register_uri_scheme(context_, config_.scheme.c_str(), onSchemeRequest, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, config_.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config_.scheme.c_str());
  g_signal_connect(context_, "download-started", G_CALLBACK(onDownloadStarted), this);
  g_signal_connect(context_, "initialize-notification-permissions",
                   G_CALLBACK(onInitializeNotificationPermissions), this);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(onAutomationStarted), this);
  }

  // The bridge: the page's world gets the global and nothing else; the message channel and
  // the script holding the run's token live in a script world of their own. Both scripts go
  // only into the top frame, and only of the app's origin.
  content_ = webkit_user_content_manager_new();
  const std::string appPages = config_.origin + "/*";
  const gchar* const allowList[] = {appPages.c_str(), nullptr};
  const std::string world(kBridgeWorld), channel(kMessageChannel);
  WebKitUserScript* page =
      webkit_user_script_new(scripts_.page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
  webkit_user_content_manager_add_script(content_, page);
  webkit_user_script_unref(page);
  WebKitUserScript* bridge = webkit_user_script_new_for_world(
      scripts_.world.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allowList, nullptr);
  webkit_user_content_manager_add_script(content_, bridge);
  webkit_user_script_unref(bridge);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, channel.c_str(),
                                                                         world.c_str());
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(onMessage), this);

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_,
                   "is-controlled-by-automation", options_.automation, nullptr));
  g_object_ref_sink(view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "show-notification", G_CALLBACK(onShowNotification), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(onPermissionRequest), this);
  g_signal_connect(view_, "close", G_CALLBACK(onViewClose), this);

  const WindowConfig& w = config_.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
  gtk_window_set_role(GTK_WINDOW(window_), w.label.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
  GdkGeometry hints{};
  hints.min_width = w.minWidth;
  hints.min_height = w.minHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_widget_set_size_request(GTK_WIDGET(view_), w.minWidth, w.minHeight);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDeleteEvent), this);
  setWindowIcon();

  // Being told to stop (the session ends, Ctrl+C in `make run`) closes the window the same
  // clean way as the user does.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    signalSources_[signalCount_++] = g_unix_signal_add(
        sig,
        +[](gpointer p) -> gboolean {
          static_cast<GtkWebKitEngine*>(p)->closeWindow();
          return G_SOURCE_CONTINUE;
        },
        this);
  }

  const std::string startUri = config_.origin + "/" + w.page;
  webkit_web_view_load_uri(view_, startUri.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  return true;
}

int GtkWebKitEngine::run() {
  gtk_main();
  releaseWebView();
  return 0;
}

void GtkWebKitEngine::releaseWebView() {
  for (int i = 0; i < signalCount_; ++i) g_source_remove(signalSources_[i]);
  signalCount_ = 0;
  if (window_) {
    gtk_widget_destroy(window_);
    window_ = nullptr;
  }
  if (!view_ && !context_) return;
  // Callbacks may still run while the main loop turns below: they must see no view.
  WebKitWebView* view = std::exchange(view_, nullptr);
  WebKitWebContext* context = std::exchange(context_, nullptr);
  WebKitWebsiteDataManager* dataManager = std::exchange(dataManager_, nullptr);
  WebKitUserContentManager* content = std::exchange(content_, nullptr);
  // Give the network process the chance to write the page's last local-storage changes
  // before this process exits.
  flushWebStorage(view, context, dataManager, content);
}

}  // namespace

std::unique_ptr<Engine> createEngine(int& argc, char**& argv, const AppConfig& config,
                                     const EngineOptions& options, EngineHooks hooks,
                                     BridgeScripts bridgeScripts) {
  g_set_prgname(config.identity.identifier.c_str());
  g_set_application_name(config.identity.productName.c_str());
  // WM_CLASS matches the desktop entry (com.orlune.app.desktop, StartupWMClass).
  gdk_set_program_class(config.identity.identifier.c_str());
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "orlune: cannot open the display\n");
    return nullptr;
  }
  auto engine = std::make_unique<GtkWebKitEngine>(config, options, std::move(hooks),
                                                  std::move(bridgeScripts));
  if (!engine->start()) return nullptr;
  return engine;
}

}  // namespace orlune
