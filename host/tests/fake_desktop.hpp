/*
 * Runs two fake desktop services on the session bus from a background thread, so that a test can
 * see which calls the host makes. The constructor starts the thread, which connects, registers
 * both objects, requests both names and runs a private main loop; the constructor returns once
 * both names are held and throws otherwise. Incoming calls arrive on the loop thread, are recorded
 * under one mutex and wake waiters through the condition variable, while the test reads copies or
 * waits on a condition. Shutdown quits the loop and joins the thread before releasing loop and
 * context.
 */
#pragma once
// Stand-ins for the desktop services the host talks to over the session bus: a
// notification server (org.freedesktop.Notifications) and a file manager
// (org.freedesktop.FileManager1). They speak the real D-Bus interfaces and record calls.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orlune::test {

struct Notification {
  std::string appName, appIcon, summary, body, desktopEntry;
};

class FakeDesktop {
 public:
  FakeDesktop() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // Started in the body, when the members already have their initial values, because run() uses
    // the context, the loop and the guarded state straight away.
    thread_ = std::thread([this] { run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also ends the wait on failure, so an unreachable bus is reported without
    // sitting out the ten seconds.
    if (!cv_.wait_for(lock, std::chrono::seconds(10),
                      [this] { return namesOwned_ == 2 || failed_; }) ||
        failed_) {
      // stop() joins a thread that may itself need mutex_, so the lock must go first. The explicit
      // stop() is needed because a throwing constructor skips the destructor, and destroying a
      // joinable std::thread terminates the process.
      lock.unlock();
      stop();
      throw std::runtime_error("cannot own the desktop service names on the session bus");
    }
  }
  ~FakeDesktop() { stop(); }

  std::vector<Notification> notifications() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notifications_;
  }
  std::vector<std::string> shownItems() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }

  // Gives up the file manager's name, as on a desktop without such a service; returns once
  // the bus no longer knows an owner for it.
  bool dropFileManager(std::chrono::seconds limit) {
    // Queued on the loop's context so that the loop thread, which wrote fileManagerOwner_, also
    // reads it; the id needs no lock.
    g_main_context_invoke(
        context_,
        +[](gpointer p) -> gboolean {
          auto* self = static_cast<FakeDesktop*>(p);
          g_bus_unown_name(self->fileManagerOwner_);
          return G_SOURCE_REMOVE;
        },
        this);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      GVariant* r = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", "org.freedesktop.FileManager1"),
          G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      // Starts as TRUE so that a failed call, which yields null, counts as still owned and is
      // tried again.
      gboolean owned = TRUE;
      if (r) {
        g_variant_get(r, "(b)", &owned);
        g_variant_unref(r);
      }
      if (!owned) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  using Condition =
      std::function<bool(const std::vector<Notification>&, const std::vector<std::string>&)>;

  // Waits until the condition on the recorded calls holds (checked whenever a call
  // arrives) or the time is up.
  bool waitUntil(const Condition& condition, std::chrono::seconds limit) {
    // The condition runs with mutex_ held, so it must use its arguments: calling notifications()
    // or shownItems() from it would lock the same mutex twice. It is also tested before the first
    // wait, so calls recorded earlier count.
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return condition(notifications_, shown_); });
  }

 private:
  // Interface order matters: run() takes interfaces[0] for notifications and interfaces[1] for the
  // file manager.
  static constexpr const char* kXml = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" direction="in"/><arg type="s" direction="in"/>
    </method>
  </interface>
</node>)XML";

  // Serves both objects and tells calls apart by method name alone, which works because the two
  // interfaces share no method name. Each branch must answer the invocation, or the caller waits
  // until its timeout.
  static void onCall(GDBusConnection*, const char*, const char*, const char* iface,
                     const char* method, GVariant* params, GDBusMethodInvocation* inv,
                     gpointer selfPtr) {
    auto* self = static_cast<FakeDesktop*>(selfPtr);
    const std::string m = method;
    if (m == "Notify") {
      const char *app, *icon, *summary, *body;
      guint32 replaces;
      GVariant *actions, *hints;
      gint32 timeout;
      // The & formats borrow strings from params; the @ formats hand over new references, released
      // below.
      g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                    &actions, &hints, &timeout);
      Notification n{app, icon, summary, body, ""};
      const char* entry = nullptr;
      // entry is borrowed from hints, so it is copied before hints is released. A missing or
      // non-string hint leaves desktopEntry empty.
      if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) n.desktopEntry = entry;
      g_variant_unref(actions);
      g_variant_unref(hints);
      {
        std::lock_guard<std::mutex> lock(self->mutex_);
        // The replaces id is not consulted, so a replacing notification is appended as a further
        // entry.
        self->notifications_.push_back(n);
      }
      self->cv_.notify_all();
      g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", 1u));
    } else if (m == "GetCapabilities") {
      const char* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
    } else if (m == "GetServerInformation") {
      g_dbus_method_invocation_return_value(inv,
                                            g_variant_new("(ssss)", "fake", "orlune", "1", "1.2"));
    } else if (m == "ShowItems") {
      GVariantIter* it;
      const char* startup;
      g_variant_get(params, "(as&s)", &it, &startup);
      const char* uri;
      {
        // One lock spans the whole list, so a waiter never sees half of a call's URIs.
        std::lock_guard<std::mutex> lock(self->mutex_);
        while (g_variant_iter_next(it, "&s", &uri)) self->shown_.push_back(uri);
      }
      g_variant_iter_free(it);
      self->cv_.notify_all();
      g_dbus_method_invocation_return_value(inv, nullptr);
    } else {
      // Gives an error reply to a method that is added to kXml but has no branch here.
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 iface);
    }
  }

  void run() {
    // GDBus delivers object calls and name callbacks to the context that is the thread default at
    // registration. Without this push they would go to the global default context, which loop_
    // does not run.
    g_main_context_push_thread_default(context_);
    GError* err = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    GDBusNodeInfo* info = bus_ ? g_dbus_node_info_new_for_xml(kXml, &err) : nullptr;
    if (!info) {
      if (err) g_error_free(err);
      std::lock_guard<std::mutex> lock(mutex_);
      failed_ = true;
      cv_.notify_all();
    } else {
      static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", info->interfaces[0],
                                        &vtable, this, nullptr, nullptr);
      g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1", info->interfaces[1],
                                        &vtable, this, nullptr, nullptr);
      for (const char* name : {"org.freedesktop.Notifications", "org.freedesktop.FileManager1"}) {
        const guint owner = g_bus_own_name_on_connection(
            bus_, name, G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const char*, gpointer p) {
              auto* s = static_cast<FakeDesktop*>(p);
              std::lock_guard<std::mutex> lock(s->mutex_);
              ++s->namesOwned_;
              s->cv_.notify_all();
            },
            +[](GDBusConnection*, const char*, gpointer p) {
              auto* s = static_cast<FakeDesktop*>(p);
              std::lock_guard<std::mutex> lock(s->mutex_);
              // Also reached when another process already holds the name, so a session with a real
              // service running makes the constructor throw.
              s->failed_ = true;
              s->cv_.notify_all();
            },
            this, nullptr);
        if (std::string(name) == "org.freedesktop.FileManager1") fileManagerOwner_ = owner;
      }
      g_main_loop_run(loop_);
      g_dbus_node_info_unref(info);
    }
    if (bus_) g_object_unref(bus_);
    g_main_context_pop_thread_default(context_);
  }

  void stop() {
    if (!thread_.joinable()) return;
    // An idle source on the loop's context: the quit is not lost if the loop has not
    // started running yet.
    g_main_context_invoke(
        context_,
        +[](gpointer l) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // run() uses loop_ and context_ until it returns, so they are released only after the join.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  // Guards namesOwned_, failed_, notifications_ and shown_, which the loop thread writes and the
  // test thread reads.
  std::mutex mutex_;
  std::condition_variable cv_;
  int namesOwned_ = 0;
  guint fileManagerOwner_ = 0;
  bool failed_ = false;
  std::vector<Notification> notifications_;
  std::vector<std::string> shown_;
};

}  // namespace orlune::test
