#include "platform/gtk/title_frames.hpp"

#include "platform/gtk/layer_shell.hpp"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <cmath>
#include <string>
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
    : title_(title), painter_(painter), caption_(std::move(caption)), pacer_(FrameInterval(title)) {
  GdkDisplay* display = gtk_widget_get_display(title);
  surface_ = GDK_IS_X11_DISPLAY(display) ? Surface::X11Window
             : LayerSurfaces()              ? Surface::Subsurface
                                            : Surface::Toolkit;
  handlers_[0] = g_signal_connect(title, "draw", G_CALLBACK(&TitleFrames::OnDraw), this);
  handlers_[1] = g_signal_connect(title, "style-updated", G_CALLBACK(&TitleFrames::OnStyleUpdated), this);
  handlers_[2] = g_signal_connect(title, "unrealize", G_CALLBACK(&TitleFrames::OnGone), this);
  handlers_[3] = g_signal_connect(title, "unmap", G_CALLBACK(&TitleFrames::OnGone), this);
}

TitleFrames::~TitleFrames() {
  for (gulong handler : handlers_) g_signal_handler_disconnect(title_, handler);
  if (wake_) {
    g_source_destroy(wake_);
    g_source_unref(wake_);
  }
  Drop();
}

void TitleFrames::Show(std::string caption) {
  switch (surface_) {
    case Surface::Toolkit: {
      const Columns changed = painter_.Changed(painter_.Pieces(caption_), painter_.Pieces(caption));
      caption_ = std::move(caption);
      if (!changed.Empty())
        gtk_widget_queue_draw_area(title_, changed.from, 0, changed.to - changed.from,
                                   gtk_widget_get_allocated_height(title_));
      return;
    }
    case Surface::X11Window:
      caption_ = std::move(caption);
      Carry(pacer_.Changed(g_get_monotonic_time()));
      return;
    case Surface::Subsurface:
      caption_ = std::move(caption);
      if (frames_.Changed()) DrawFrame();
      return;
  }
}

void TitleFrames::Carry(FramePacer::Orders orders) {
  if (orders.forgetWake && wake_) g_source_set_ready_time(wake_, -1);
  if (orders.drawNow) DrawFrame();
  if (orders.wakeAt >= 0) {
    // One source, armed and disarmed: a timer made and removed at every other caption cost more
    // than the frame.
    if (!wake_) {
      static GSourceFuncs funcs{nullptr, nullptr,
                                [](GSource* source, GSourceFunc, gpointer data) -> gboolean {
                                  g_source_set_ready_time(source, -1);
                                  auto* self = static_cast<TitleFrames*>(data);
                                  self->Carry(self->pacer_.Woken(g_get_monotonic_time()));
                                  return G_SOURCE_CONTINUE;
                                },
                                nullptr, nullptr, nullptr};
      wake_ = g_source_new(&funcs, sizeof(GSource));
      g_source_set_callback(wake_, nullptr, this, nullptr);
      g_source_attach(wake_, nullptr);
    }
    g_source_set_ready_time(wake_, orders.wakeAt);
  }
}

gboolean TitleFrames::OnDraw(GtkWidget* title, cairo_t* cr, gpointer data) {
  auto* self = static_cast<TitleFrames*>(data);
  if (self->takingPicture_) return TRUE;
  double left = 0, top = 0, right = 0, bottom = 0;
  cairo_clip_extents(cr, &left, &top, &right, &bottom);
  if (self->surface_ != Surface::Toolkit) {
    // Something behind or around the title may have changed. Where GTK draws all of it, what it
    // has drawn so far is the picture; where only part, the picture is drawn anew once GTK's
    // frame is done (the bar laid out and drawn).
    const int width = gtk_widget_get_allocated_width(title), height = gtk_widget_get_allocated_height(title);
    self->ForgetPicture();
    if (self->native_ && left <= 0 && top <= 0 && right >= width && bottom >= height) self->CopyPicture(cr, width, height);
    // The caption's own surface shows through, once it shows a frame.
    if (self->subsurface_ && self->subsurface_->HasShown()) {
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr);
      return TRUE;
    }
  }
  self->painter_.Paint(cr, self->caption_, {static_cast<int>(std::floor(left)), static_cast<int>(std::ceil(right))});
  return TRUE;
}

void TitleFrames::CopyPicture(cairo_t* drawn, int width, int height) {
  picture_ = gdk_window_create_similar_surface(native_, CAIRO_CONTENT_COLOR_ALPHA, width, height);
  double x = 0, y = 0;
  cairo_user_to_device(drawn, &x, &y);
  cairo_t* cr = cairo_create(picture_);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, cairo_get_group_target(drawn), -x, -y);
  cairo_paint(cr);
  cairo_destroy(cr);
  whole_ = true;
  if (subsurface_) subsurface_->DrawAllAnew();
}

void TitleFrames::ForgetPicture() {
  if (picture_) cairo_surface_destroy(std::exchange(picture_, nullptr));
  spans_.clear();
  if (afterPaint_) return;
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(title_)) {
    clock_ = clock;
    afterPaint_ = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(&TitleFrames::OnAfterPaint), this);
  }
}

void TitleFrames::OnAfterPaint(TitleFrames* self, GdkFrameClock*) {
  self->StopWaitingForPaint();
  if (self->surface_ != Surface::Toolkit && !self->TakePicture()) self->ToToolkit();
}

void TitleFrames::StopWaitingForPaint() {
  if (afterPaint_) g_signal_handler_disconnect(clock_, std::exchange(afterPaint_, 0));
  clock_ = nullptr;
}

void TitleFrames::OnStyleUpdated(GtkWidget*, gpointer data) {
  auto* self = static_cast<TitleFrames*>(data);
  self->painter_.Forget();
  self->ForgetPicture();
}

void TitleFrames::OnGone(GtkWidget*, gpointer data) { static_cast<TitleFrames*>(data)->Drop(); }

void TitleFrames::Drop() {
  StopWaitingForPaint();
  if (picture_) cairo_surface_destroy(std::exchange(picture_, nullptr));
  spans_.clear();
  if (window_) cairo_surface_destroy(std::exchange(window_, nullptr));
  subsurface_.reset();
  frames_.Forget();
  native_ = nullptr;
  whole_ = true;
}

// GTK draws instead, for good.
void TitleFrames::ToToolkit() {
  Drop();
  surface_ = Surface::Toolkit;
  gtk_widget_queue_draw(title_);
}

// The title as GTK draws it, but for the caption; the window it is in, and where.
bool TitleFrames::TakePicture() {
  if (!gtk_widget_get_mapped(title_)) return true;  // taken when next shown
  GdkWindow* window = gtk_widget_get_window(title_);
  double x = 0, y = 0;
  while (window && !gdk_window_has_native(window)) {
    gdk_window_coords_to_parent(window, x, y, &x, &y);
    window = gdk_window_get_parent(window);
  }
  if (!window) return false;
  const int width = gtk_widget_get_allocated_width(title_), height = gtk_widget_get_allocated_height(title_);
  const bool sameWindow = window == native_;
  const bool placeChanged = !sameWindow || x != x_ || y != y_;
  native_ = window;
  x_ = static_cast<int>(x);
  y_ = static_cast<int>(y);
  const int scale = gdk_window_get_scale_factor(window);
  whole_ = true;
  if (surface_ == Surface::X11Window) {
    const int windowWidth = gdk_window_get_width(window) * scale, windowHeight = gdk_window_get_height(window) * scale;
    // The window's surface is kept while the window and its scale are, not made again after each
    // of GTK's frames (every frame of a drag).
    if (window_ && sameWindow && scale == windowScale_) {
      cairo_xlib_surface_set_size(window_, windowWidth, windowHeight);
    } else {
      if (window_) cairo_surface_destroy(window_);
      window_ = cairo_xlib_surface_create(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window),
                                          GDK_VISUAL_XVISUAL(gdk_window_get_visual(window)), windowWidth, windowHeight);
      cairo_surface_set_device_scale(window_, scale, scale);
      windowScale_ = scale;
    }
  } else {
    if (!subsurface_ || !subsurface_->Of(window)) {
      subsurface_.reset();
      frames_.Forget();
      subsurface_ = TitleSubsurface::Make(window, [this] {
        if (frames_.Done()) DrawFrame();
      });
    }
    if (!subsurface_ || !subsurface_->Place(x_, y_, width, height, scale)) return false;
  }
  // Copied from GTK's frame already, where it drew the whole title at this place.
  if (picture_ && !placeChanged) return true;
  if (picture_) cairo_surface_destroy(std::exchange(picture_, nullptr));
  if (subsurface_) subsurface_->DrawAllAnew();
  spans_.clear();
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
  if (!picture_) {
    // GTK draws the title; its frame done, the picture is taken.
    if (!afterPaint_) {
      ForgetPicture();
      gtk_widget_queue_draw(title_);
    }
    return;
  }
  const int width = gtk_widget_get_allocated_width(title_);
  std::vector<Piece> pieces = painter_.Pieces(caption_);
  // What differs from the frame shown.
  const Columns changed = whole_ ? Columns{0, width} : painter_.Changed(drawn_, pieces);
  if (changed.Empty()) return;
  if (surface_ == Surface::X11Window) {
    // Sent with GDK's own requests, before the main loop sleeps.
    Paint(window_, x_, y_, changed, pieces);
    cairo_surface_flush(window_);
  } else {
    TitleSubsurface::Buffer* buffer = subsurface_->Free();
    if (!buffer) return;  // both still the compositor's: the next caption tries again
    // The buffer holds an older frame than the one shown.
    const Columns stale = buffer->whole ? Columns{0, width} : painter_.Changed(buffer->drawn, pieces);
    if (!stale.Empty()) Paint(buffer->surface, 0, 0, stale, pieces);
    const bool first = !subsurface_->HasShown();
    subsurface_->Commit(*buffer, changed);
    frames_.Shown();
    // GTK draws the title with the caption until then: now with the hole (and the subsurface
    // where it was placed, which is taken with the bar's commit).
    if (first) gtk_widget_queue_draw(title_);
    buffer->drawn = pieces;
    buffer->whole = false;
  }
  drawn_ = std::move(pieces);
  whole_ = false;
}

void TitleFrames::Paint(cairo_surface_t* target, int x, int y, Columns columns, const std::vector<Piece>& line) {
  cairo_t* cr = cairo_create(target);
  cairo_translate(cr, x, y);
  if (cairo_surface_t* span = Span(columns, line)) {
    cairo_rectangle(cr, columns.from, 0, columns.to - columns.from, gtk_widget_get_allocated_height(title_));
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, span, columns.from, 0);
    cairo_paint(cr);
  } else {
    DrawColumns(cr, columns);
  }
  cairo_destroy(cr);
}

void TitleFrames::DrawColumns(cairo_t* cr, Columns columns) {
  cairo_rectangle(cr, columns.from, 0, columns.to - columns.from, gtk_widget_get_allocated_height(title_));
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, picture_, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  painter_.Paint(cr, caption_, columns);
}

// The columns as drawn for the caption's pieces that reach into them, from the store of spans
// drawn before, or drawn now and kept (the same few digits come back at the same place every second).
// Null for a span to be drawn each time.
cairo_surface_t* TitleFrames::Span(Columns columns, const std::vector<Piece>& line) {
  const Reach reach = CaptionPainter::Reaching(line, columns);
  // Only the last digits' changes recur: nearly every frame, a hundred different ones. A wider span
  // comes once a second at most, as a different one each time (which frame meets the second's
  // turn varies), and kept, such spans would fill the store for hours.
  constexpr std::size_t kMostPieces = 3;
  if (reach.last - reach.first > kMostPieces) return nullptr;
  std::string key;
  const auto add = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
  add(columns.from);
  add(columns.to);
  add(reach.x);
  for (std::size_t i = reach.first; i < reach.last; ++i) {
    if (!line[i].shows) return nullptr;  // shaped for one caption alone
    add(line[i].shows);
  }
  if (const auto kept = spans_.find(key); kept != spans_.end()) return kept->second.get();
  // Bounded all the same: the caption moves when it widens (a new hour, a day count).
  constexpr std::size_t kMostSpans = 512;
  if (spans_.size() >= kMostSpans) spans_.clear();
  cairo_surface_t* span = gdk_window_create_similar_surface(native_, CAIRO_CONTENT_COLOR_ALPHA, columns.to - columns.from,
                                                            gtk_widget_get_allocated_height(title_));
  cairo_t* cr = cairo_create(span);
  cairo_translate(cr, -columns.from, 0);
  DrawColumns(cr, columns);
  cairo_destroy(cr);
  return spans_.emplace(std::move(key), SurfaceHandle(span)).first->second.get();
}

}  // namespace platform::gtk
