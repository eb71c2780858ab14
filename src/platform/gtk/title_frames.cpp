#include "platform/gtk/title_frames.hpp"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <utility>
#include <vector>

namespace platform::gtk {

namespace {

// The display's frame interval, in microseconds: 60 a second where it does not say.
std::int64_t FrameInterval(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  int milliHertz = 0;
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(display)) milliHertz = gdk_monitor_get_refresh_rate(monitor);
  if (milliHertz <= 0) milliHertz = 60000;
  return std::int64_t{1000000000} / milliHertz;
}

}  // namespace

TitleFrames::TitleFrames(GtkWidget* title, CaptionPainter& painter, std::string caption)
    : title_(title),
      painter_(painter),
      caption_(std::move(caption)),
      direct_(GDK_IS_X11_DISPLAY(gtk_widget_get_display(title))),
      pacer_(FrameInterval(title)) {
  handlers_[0] = g_signal_connect(title, "draw", G_CALLBACK(&TitleFrames::OnDraw), this);
  handlers_[1] = g_signal_connect(title, "style-updated", G_CALLBACK(&TitleFrames::OnStyleUpdated), this);
  handlers_[2] = g_signal_connect(title, "unrealize", G_CALLBACK(&TitleFrames::OnUnrealize), this);
}

TitleFrames::~TitleFrames() {
  for (gulong handler : handlers_) g_signal_handler_disconnect(title_, handler);
  if (wake_) g_source_remove(wake_);
  Drop();
}

void TitleFrames::Show(std::string caption) {
  if (!direct_) {
    const Columns changed = painter_.Changed(painter_.Pieces(caption_), painter_.Pieces(caption));
    caption_ = std::move(caption);
    if (!changed.Empty())
      gtk_widget_queue_draw_area(title_, changed.from, 0, changed.to - changed.from,
                                 gtk_widget_get_allocated_height(title_));
    return;
  }
  caption_ = std::move(caption);
  Carry(pacer_.Changed(g_get_monotonic_time()));
}

void TitleFrames::Carry(FramePacer::Orders orders) {
  if (orders.forgetWake && wake_) g_source_remove(std::exchange(wake_, 0));
  if (orders.drawNow) DrawFrame();
  if (orders.wakeAt >= 0 && !wake_) {
    const std::int64_t wait = orders.wakeAt - g_get_monotonic_time();
    wake_ = g_timeout_add(wait > 0 ? static_cast<guint>((wait + 999) / 1000) : 0, &TitleFrames::OnWake, this);
  }
}

gboolean TitleFrames::OnWake(gpointer data) {
  auto* self = static_cast<TitleFrames*>(data);
  self->wake_ = 0;
  self->Carry(self->pacer_.Woken(g_get_monotonic_time()));
  return G_SOURCE_REMOVE;
}

gboolean TitleFrames::OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<TitleFrames*>(data);
  if (self->takingPicture_) return TRUE;
  double left = 0, right = 0;
  cairo_clip_extents(cr, &left, nullptr, &right, nullptr);
  self->painter_.Paint(cr, self->caption_, {static_cast<int>(left), static_cast<int>(right + 1)});
  // Something behind or around the title may have changed, and GTK may have drawn only part of it.
  if (self->picture_) {
    cairo_surface_destroy(std::exchange(self->picture_, nullptr));
  }
  self->whole_ = true;
  return TRUE;
}

void TitleFrames::OnStyleUpdated(GtkWidget*, gpointer data) {
  auto* self = static_cast<TitleFrames*>(data);
  self->painter_.Forget();
  self->Drop();
}

void TitleFrames::OnUnrealize(GtkWidget*, gpointer data) { static_cast<TitleFrames*>(data)->Drop(); }

void TitleFrames::Drop() {
  if (picture_) cairo_surface_destroy(std::exchange(picture_, nullptr));
  if (window_) cairo_surface_destroy(std::exchange(window_, nullptr));
  native_ = nullptr;
  whole_ = true;
}

// The title as GTK draws it, but for the caption, onto the X server; and the window it is in.
bool TitleFrames::TakePicture() {
  Drop();
  GdkWindow* window = gtk_widget_get_window(title_);
  double x = 0, y = 0;
  while (window && !gdk_window_has_native(window)) {
    gdk_window_coords_to_parent(window, x, y, &x, &y);
    window = gdk_window_get_parent(window);
  }
  if (!window || !GDK_IS_X11_WINDOW(window)) return false;
  const int width = gtk_widget_get_allocated_width(title_), height = gtk_widget_get_allocated_height(title_);
  const int scale = gdk_window_get_scale_factor(window);
  native_ = window;
  x_ = x;
  y_ = y;
  window_ = cairo_xlib_surface_create(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window),
                                      GDK_VISUAL_XVISUAL(gdk_window_get_visual(window)),
                                      gdk_window_get_width(window) * scale, gdk_window_get_height(window) * scale);
  cairo_surface_set_device_scale(window_, scale, scale);
  picture_ = gdk_window_create_similar_surface(window, CAIRO_CONTENT_COLOR_ALPHA, width, height);
  cairo_t* cr = cairo_create(picture_);
  cairo_translate(cr, -x, -y);
  takingPicture_ = true;
  gtk_widget_draw(gtk_widget_get_toplevel(title_), cr);
  takingPicture_ = false;
  cairo_destroy(cr);
  return true;
}

void TitleFrames::DrawFrame() {
  if (!gtk_widget_get_mapped(title_)) return;
  GdkWindow* own = gtk_widget_get_window(title_);
  if (!own || !gdk_window_is_viewable(own)) return;
  if (!picture_ && !TakePicture()) {
    // No X window to draw on after all: GTK draws it.
    gtk_widget_queue_draw(title_);
    return;
  }
  const int height = gtk_widget_get_allocated_height(title_);
  std::vector<Piece> pieces = painter_.Pieces(caption_);
  const Columns changed =
      whole_ ? Columns{0, gtk_widget_get_allocated_width(title_)} : painter_.Changed(drawn_, pieces);
  if (!changed.Empty()) {
    cairo_t* cr = cairo_create(window_);
    cairo_translate(cr, x_, y_);
    cairo_rectangle(cr, changed.from, 0, changed.to - changed.from, height);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, picture_, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    painter_.Paint(cr, caption_, changed);
    cairo_destroy(cr);
    cairo_surface_flush(window_);
    gdk_display_flush(gdk_window_get_display(native_));
  }
  drawn_ = std::move(pieces);
  whole_ = false;
}

}  // namespace platform::gtk
