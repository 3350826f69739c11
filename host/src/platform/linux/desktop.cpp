// Desktop services on Linux: freedesktop.org notifications and file manager over D-Bus,
// GIO's default handlers (no shell involved), XDG per-user folders.
#include "main/desktop.hpp"

#include <gio/gio.h>

#include <memory>

namespace orlune {
namespace {

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

std::string errorText(const GError* e) {
  return std::string(e->message) + " (" + std::to_string(e->code) + ")";
}

// The session bus, or nullptr when there is none.
GDBusConnection* sessionBus() {
  // Connects on the first call only. The outcome is kept for the life of the process, a failed
  // attempt included, so callers must not unref the result and later calls do not retry.
  static GDBusConnection* bus = [] {
    GError* err = nullptr;
    GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (err) g_error_free(err);
    return c;
  }();
  return bus;
}

std::optional<std::string> launchDefaultForUri(const char* uri) {
  GError* raw = nullptr;
  // GLib fills the error whenever it returns FALSE, so errorText always has one to read.
  if (g_app_info_launch_default_for_uri(uri, nullptr, &raw)) return std::nullopt;
  ErrorPtr err(raw);
  return errorText(err.get());
}

std::string fileUri(const std::filesystem::path& path) {
  // g_filename_to_uri accepts absolute paths only, hence the conversion. When it fails it returns
  // null, which becomes an empty string here.
  gchar* uri = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

// org.freedesktop.FileManager1.ShowItems: opens the folder with the file selected.
bool showItems(const std::filesystem::path& file) {
  GDBusConnection* bus = sessionBus();
  if (!bus) return false;
  const std::string uri = fileUri(file);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  GError* raw = nullptr;
  // The call takes over the floating argument tuple, and "as" in its format consumes the uris
  // builder, so neither is freed here. The last "s" is the startup id, left empty. The caller
  // blocks for at most 5000 ms; a null reply means failure and makes showInFileManager fall back
  // to opening the folder.
  GVariant* ret = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw);
  if (ret) g_variant_unref(ret);
  if (raw) g_error_free(raw);
  return ret != nullptr;
}

}  // namespace

void sendNotification(const Identity& identity, const std::string& title, const std::string& body) {
  GDBusConnection* bus = sessionBus();
  if (!bus) return;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(identity.identifier.c_str()));
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Sent without waiting: with no callback the reply is dropped, so a failure goes unnoticed. The
  // 0 asks for a new notification instead of replacing one, and the final -1 leaves the display
  // time to the notification service. Both builders are consumed by g_variant_new.
  g_dbus_connection_call(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", identity.productName.c_str(), 0u,
                    identity.identifier.c_str(), title.c_str(), body.c_str(), &actions, &hints, -1),
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

std::optional<std::string> openWithDefaultHandler(const std::string& url) {
  return launchDefaultForUri(url.c_str());
}

DesktopActions desktopActions() {
  DesktopActions actions;
  actions.showInFileManager = [](const std::filesystem::path& file) {
    // Spelled out as an optional, because both returns of the lambda must have the same type.
    if (showItems(file)) return std::optional<std::string>();
    // No file manager service: open the folder instead.
    return launchDefaultForUri(fileUri(file.parent_path()).c_str());
  };
  actions.openWithDefault = [](const std::filesystem::path& file) {
    return launchDefaultForUri(fileUri(file).c_str());
  };
  return actions;
}

std::filesystem::path dataFolder(const Identity& identity) {
  // GLib owns the returned string, so it is not freed. With the usual XDG defaults this gives
  // ~/.local/share/ followed by the identifier.
  return std::filesystem::path(g_get_user_data_dir()) / identity.identifier;
}

std::filesystem::path cacheFolder(const Identity& identity) {
  return std::filesystem::path(g_get_user_cache_dir()) / identity.identifier;
}

}  // namespace orlune
