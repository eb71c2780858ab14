// Takes a screenshot of KWin's whole workspace into a PNG file, through its ScreenShot2 interface
// (KWin 5.23 and later; the older one is gone from KWin 6): the picture comes through a pipe whose
// writing end is handed over the session bus, which dbus-send cannot do.
//   kwin_shot FILE.png
#include <cairo.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kwin_shot FILE.png\n");
    return 2;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return 1;
  GUnixFDList* handed = g_unix_fd_list_new_from_array(&pipeEnds[1], 1);  // takes the writing end
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
      g_variant_new("(a{sv}h)", &options, 0), G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 10000, handed,
      nullptr, nullptr, &error);
  g_object_unref(handed);
  if (!reply) {
    std::fprintf(stderr, "KWin took no screenshot: %s\n", error->message);
    return 1;
  }
  GVariant* results = g_variant_get_child_value(reply, 0);
  guint32 width = 0, height = 0, stride = 0, format = 0;
  g_variant_lookup(results, "width", "u", &width);
  g_variant_lookup(results, "height", "u", &height);
  g_variant_lookup(results, "stride", "u", &stride);
  g_variant_lookup(results, "format", "u", &format);
  std::vector<unsigned char> data(static_cast<std::size_t>(stride) * height);
  for (std::size_t got = 0; got < data.size();) {
    const ssize_t n = read(pipeEnds[0], data.data() + got, data.size() - got);
    if (n <= 0) {
      std::fprintf(stderr, "the picture ended after %zu of %zu bytes\n", got, data.size());
      return 1;
    }
    got += static_cast<std::size_t>(n);
  }
  // QImage's formats: 4-6 are 32-bit words 0xAARRGGBB (cairo's own); 16-18 are bytes R, G, B, A.
  if (format >= 16 && format <= 18)
    for (std::size_t i = 0; i + 3 < data.size(); i += 4) std::swap(data[i], data[i + 2]);
  else if (format < 4 || format > 6) {
    std::fprintf(stderr, "a picture in QImage format %u, not read here\n", format);
    return 1;
  }
  cairo_surface_t* picture = cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_RGB24,
                                                                 static_cast<int>(width), static_cast<int>(height),
                                                                 static_cast<int>(stride));
  const cairo_status_t written = cairo_surface_write_to_png(picture, argv[1]);
  cairo_surface_destroy(picture);
  g_variant_unref(results);
  g_variant_unref(reply);
  g_object_unref(bus);
  return written == CAIRO_STATUS_SUCCESS ? 0 : 1;
}
