#include "platform/DesktopBus.h"

#include <gio/gio.h>
#include <sys/stat.h>

namespace platform {
namespace {

// The object path an application exports for its id: "/" + the id with '.'
// as '/' and '-' as '_' (the GApplication rule).
std::string ObjectPathOf(const std::string& appId) {
  std::string path = "/" + appId;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

// Makes a file URI of an existing file (absolute), or empty.
std::string FileUriOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return {};
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string result = uri ? uri : "";
  g_free(uri);
  g_object_unref(file);
  return result;
}

// Calls one method on the session bus; true when a reply without error came.
// Consumes the floating reference of params.
bool CallMethod(const char* busName, const char* objectPath, const char* interface,
                const char* method, GVariant* params) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    if (params) g_variant_unref(g_variant_ref_sink(params));
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, busName, objectPath, interface, method, params,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                kDesktopBusTimeoutMs, nullptr, &error);
  bool ok = reply != nullptr;
  if (reply) g_variant_unref(reply);
  g_clear_error(&error);
  g_object_unref(bus);
  return ok;
}

}  // namespace

bool ActivateDesktopApplication(const std::string& appId) {
  if (!g_application_id_is_valid(appId.c_str())) return false;
  const std::string path = ObjectPathOf(appId);
  return CallMethod(appId.c_str(), path.c_str(), "org.freedesktop.Application", "Activate",
                    g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
}

bool OpenFileInDesktopApplication(const std::string& appId, const std::string& path) {
  if (!g_application_id_is_valid(appId.c_str())) return false;
  const std::string uri = FileUriOf(path);
  if (uri.empty()) return false;
  const char* uris[] = {uri.c_str(), nullptr};
  const std::string objectPath = ObjectPathOf(appId);
  // Open(as uris, a{sv} platform_data): no hint string, unlike GTK's own
  // org.gtk.Application interface.
  return CallMethod(appId.c_str(), objectPath.c_str(), "org.freedesktop.Application", "Open",
                    g_variant_new("(^asa{sv})", uris, nullptr));
}

bool ShowInFileManager(const std::string& path) {
  const std::string uri = FileUriOf(path);
  if (uri.empty()) return false;
  const char* uris[] = {uri.c_str(), nullptr};
  return CallMethod("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                    "org.freedesktop.FileManager1", "ShowItems",
                    g_variant_new("(^ass)", uris, ""));
}

}  // namespace platform
