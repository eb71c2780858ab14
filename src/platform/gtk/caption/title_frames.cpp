#include "platform/gtk/caption/title_frames.hpp"

#include "platform/gtk/window_system.hpp"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace platform::gtk {

namespace {

// The monitor's refresh interval, in microseconds: 60 a second where it does not say.
std::int64_t RefreshInterval(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window) : nullptr;
  const int milliHertz = monitor ? gdk_monitor_get_refresh_rate(monitor) : 0;
  return std::int64_t{1000000000} / (milliHertz > 0 ? milliHertz : 60000);
}

// A wake at each refresh, on a grid of its own: its timeout is worked out as the main loop goes to
// sleep (a timer armed anew each frame would wake the loop to say so).
struct Refreshes {
  GSource source;
  std::int64_t interval;
  std::int64_t due;
};

gboolean RefreshPrepare(GSource* source, gint* timeout) {
  const auto* refreshes = reinterpret_cast<Refreshes*>(source);
  const std::int64_t left = refreshes->due - g_source_get_time(source);
  *timeout = left <= 0 ? 0 : static_cast<gint>((left + 999) / 1000);
  return left <= 0;
}

gboolean RefreshCheck(GSource* source) {
  return g_source_get_time(source) >= reinterpret_cast<Refreshes*>(source)->due;
}

gboolean RefreshDispatch(GSource* source, GSourceFunc callback, gpointer data) {
  auto* refreshes = reinterpret_cast<Refreshes*>(source);
  const std::int64_t now = g_source_get_time(source);
  // A program held up is not paid back with a burst of frames.
  refreshes->due += refreshes->interval;
  if (refreshes->due <= now) refreshes->due = now + refreshes->interval;
  return callback(data);
}

}  // namespace

TitleFrames::TitleFrames(GtkWidget* title, CaptionPainter& painter, std::string caption, std::function<void()> frame)
    : title_(title), painter_(painter), caption_(std::move(caption)), frame_(std::move(frame)) {
  switch (TheWindowSystem()) {
    case WindowSystem::X11:
      surface_ = Surface::X11Window;
      break;
    case WindowSystem::LayerSurface:
      surface_ = Surface::Subsurface;
      break;
    case WindowSystem::WaylandToplevel:
      surface_ = Surface::Toolkit;
      break;
  }
  handlers_[0] = g_signal_connect(title, "draw", G_CALLBACK(&TitleFrames::OnDraw), this);
  handlers_[1] = g_signal_connect(title, "style-updated", G_CALLBACK(&TitleFrames::OnStyleUpdated), this);
  handlers_[2] = g_signal_connect(title, "map", G_CALLBACK(&TitleFrames::OnMap), this);
  handlers_[3] = g_signal_connect(title, "unmap", G_CALLBACK(&TitleFrames::OnGone), this);
  handlers_[4] = g_signal_connect(title, "unrealize", G_CALLBACK(&TitleFrames::OnGone), this);
}

TitleFrames::~TitleFrames() {
  *alive_ = false;
  for (gulong handler : handlers_) g_signal_handler_disconnect(title_, handler);
  StopRefreshes();
  Unfollow();
  Drop();
}

void TitleFrames::ShowCaption(std::string caption) {
  switch (surface_) {
    case Surface::Toolkit: {
      // GTK draws the frames here: the kept lines are room for the two compared, made once.
      painter_.Glyphs(caption_, drawn_);
      painter_.Glyphs(caption, next_);
      const Columns changed = painter_.Changed(drawn_, next_);
      caption_ = std::move(caption);
      // In a frame's update, drawn by the same frame.
      if (!changed.Empty())
        gtk_widget_queue_draw_area(title_, changed.from, 0, changed.to - changed.from,
                                   gtk_widget_get_allocated_height(title_));
      return;
    }
    case Surface::X11Window:
      caption_ = std::move(caption);
      DrawFrame();
      return;
    case Surface::Subsurface:
      caption_ = std::move(caption);
      if (pacing_.Caption()) DrawFrame();
      return;
  }
}

void TitleFrames::OnMap(GtkWidget* title, gpointer data) {
  auto* self = static_cast<TitleFrames*>(data);
  self->Follow(gtk_widget_get_frame_clock(title));
  if (self->surface_ == Surface::Subsurface) self->Carry(self->pacing_.Shown());
  if (self->surface_ == Surface::X11Window) self->StartRefreshes();
}

void TitleFrames::StartRefreshes() {
  if (refreshes_) return;
  static GSourceFuncs funcs{&RefreshPrepare, &RefreshCheck, &RefreshDispatch, nullptr, nullptr, nullptr};
  refreshes_ = g_source_new(&funcs, sizeof(Refreshes));
  auto* refreshes = reinterpret_cast<Refreshes*>(refreshes_);
  refreshes->interval = RefreshInterval(title_);
  refreshes->due = g_get_monotonic_time();
  g_source_set_callback(
      refreshes_,
      [](gpointer data) -> gboolean {
        static_cast<TitleFrames*>(data)->TakeTick();
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);
  g_source_attach(refreshes_, nullptr);
}

void TitleFrames::StopRefreshes() {
  if (!refreshes_) return;
  g_source_destroy(refreshes_);
  g_source_unref(std::exchange(refreshes_, nullptr));
}

void TitleFrames::OnGone(GtkWidget*, gpointer data) {
  auto* self = static_cast<TitleFrames*>(data);
  self->StopRefreshes();
  self->Unfollow();
  self->Drop();
}

void TitleFrames::Follow(GdkFrameClock* clock) {
  if (!clock || clock == clock_) return;
  Unfollow();
  clock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
  update_ = g_signal_connect(clock_, "update", G_CALLBACK(&TitleFrames::OnUpdate), this);
  // After GDK's own, which commits the bar's surface.
  afterPaint_ = g_signal_connect_after(clock_, "after-paint", G_CALLBACK(&TitleFrames::OnAfterPaint), this);
  if (surface_ == Surface::Toolkit) {
    gdk_frame_clock_begin_updating(clock_);
    updating_ = true;
  }
}

void TitleFrames::Unfollow() {
  if (!clock_) return;
  if (std::exchange(updating_, false)) gdk_frame_clock_end_updating(clock_);
  g_signal_handler_disconnect(clock_, std::exchange(update_, 0));
  g_signal_handler_disconnect(clock_, std::exchange(afterPaint_, 0));
  g_object_unref(std::exchange(clock_, nullptr));
}

bool TitleFrames::TakeTick() {
  const std::shared_ptr<bool> alive = alive_;
  const std::function<void()> frame = frame_;
  frame();
  return *alive;
}

void TitleFrames::Carry(FramePacing::Orders orders) {
  if (orders.askClockFrame && clock_) gdk_frame_clock_request_phase(clock_, GDK_FRAME_CLOCK_PHASE_UPDATE);
}

void TitleFrames::OnUpdate(GdkFrameClock*, gpointer data) {
  auto* self = static_cast<TitleFrames*>(data);
  if (self->surface_ == Surface::Toolkit) {
    if (self->updating_) self->TakeTick();
    return;
  }
  if (self->surface_ == Surface::X11Window) return;
  if (!self->pacing_.ClockFrame().tick || !self->TakeTick()) return;
  self->Carry(self->pacing_.FrameOver());
}

void TitleFrames::OnCallback() {
  if (!pacing_.CallbackCame().tick || !TakeTick()) return;
  Carry(pacing_.FrameOver());
}

void TitleFrames::OnAfterPaint(GdkFrameClock*, gpointer data) {
  auto* self = static_cast<TitleFrames*>(data);
  if (self->subsurface_) self->subsurface_->AfterTheBarsCommit();
  if (std::exchange(self->placingFailed_, false)) {
    self->ToToolkit();
    return;
  }
  if (!std::exchange(self->drawnByGtk_, false) || self->surface_ == Surface::Toolkit) return;
  if (!self->TakePicture()) self->ToToolkit();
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
    self->drawnByGtk_ = true;
    self->DropPicture();
    bool placeChanged = false;
    if (left <= 0 && top <= 0 && right >= width && bottom >= height && self->Locate(&placeChanged)) {
      self->CopyPicture(cr, width, height);
      if (self->surface_ == Surface::Subsurface && !self->PlaceWithTheBar()) self->placingFailed_ = true;
    }
    // The caption's own surface shows through.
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

bool TitleFrames::PlaceWithTheBar() {
  if (!subsurface_ || !subsurface_->Of(native_)) {
    subsurface_.reset();
    subsurface_ = TitleSubsurface::Make(native_, [this] { OnCallback(); });
  }
  const int width = gtk_widget_get_allocated_width(title_), height = gtk_widget_get_allocated_height(title_);
  contexts_.clear();  // the buffers may be made anew
  if (!subsurface_ || !subsurface_->Place(x_, y_, width, height, gdk_window_get_scale_factor(native_))) return false;
  subsurface_->DrawAllAnew();
  TitleSubsurface::Buffer* buffer = subsurface_->Free();
  // Both still the compositor's, at this size: the one shown stays, and the next frame is whole.
  if (!buffer) return true;
  painter_.Glyphs(caption_, drawn_);
  Paint(buffer->surface, 0, 0, {0, width}, drawn_);
  subsurface_->CommitWithTheBar(*buffer);
  buffer->drawn = drawn_;
  buffer->whole = false;
  whole_ = false;
  pacing_.Placed();
  return true;
}

void TitleFrames::DropPicture() {
  if (picture_) cairo_surface_destroy(std::exchange(picture_, nullptr));
  spans_.clear();
}

void TitleFrames::OnStyleUpdated(GtkWidget*, gpointer data) {
  auto* self = static_cast<TitleFrames*>(data);
  self->painter_.DropShapes();
  self->DropPicture();
}

void TitleFrames::Drop() {
  DropPicture();
  contexts_.clear();
  if (window_) cairo_surface_destroy(std::exchange(window_, nullptr));
  subsurface_.reset();
  pacing_.Hidden();
  native_ = nullptr;
  whole_ = true;
  drawnByGtk_ = placingFailed_ = false;
}

// GTK draws instead, for good.
void TitleFrames::ToToolkit() {
  StopRefreshes();
  Drop();
  surface_ = Surface::Toolkit;
  if (clock_ && !updating_) {
    gdk_frame_clock_begin_updating(clock_);
    updating_ = true;
  }
  gtk_widget_queue_draw(title_);
}

bool TitleFrames::Locate(bool* placeChanged) {
  GdkWindow* window = gtk_widget_get_window(title_);
  double x = 0, y = 0;
  while (window && !gdk_window_has_native(window)) {
    gdk_window_coords_to_parent(window, x, y, &x, &y);
    window = gdk_window_get_parent(window);
  }
  if (!window) return false;
  *placeChanged = window != native_ || static_cast<int>(x) != x_ || static_cast<int>(y) != y_;
  native_ = window;
  x_ = static_cast<int>(x);
  y_ = static_cast<int>(y);
  return true;
}

// The title as GTK draws it, but for the caption, after a drawing of GTK's; on X11 the window it
// is drawn onto.
// The window's surface is kept while the window and its scale are, not made again after each of
// GTK's frames (every frame of a drag).
void TitleFrames::KeepWindowSurface(const GdkWindow* before) {
  const int scale = gdk_window_get_scale_factor(native_);
  const int width = gdk_window_get_width(native_) * scale, height = gdk_window_get_height(native_) * scale;
  contexts_.clear();
  if (window_ && before == native_ && scale == windowScale_) {
    cairo_xlib_surface_set_size(window_, width, height);
    return;
  }
  if (window_) cairo_surface_destroy(window_);
  window_ = cairo_xlib_surface_create(GDK_WINDOW_XDISPLAY(native_), GDK_WINDOW_XID(native_),
                                      GDK_VISUAL_XVISUAL(gdk_window_get_visual(native_)), width, height);
  cairo_surface_set_device_scale(window_, scale, scale);
  windowScale_ = scale;
}

bool TitleFrames::TakePicture() {
  if (!gtk_widget_get_mapped(title_)) return true;  // taken when next shown
  const GdkWindow* before = native_;
  bool placeChanged = false;
  if (!Locate(&placeChanged)) return false;
  whole_ = true;
  if (surface_ == Surface::X11Window) {
    KeepWindowSurface(before);
  } else if (!subsurface_ || !subsurface_->HasShown()) {
    // Placed only with a whole drawing of the bar's.
    gtk_widget_queue_draw(title_);
    return true;
  }
  // Copied from GTK's frame already, where it drew the whole title at this place.
  if (picture_ && !placeChanged) return true;
  DropPicture();
  if (subsurface_) subsurface_->DrawAllAnew();
  picture_ =
      gdk_window_create_similar_surface(native_, CAIRO_CONTENT_COLOR_ALPHA, gtk_widget_get_allocated_width(title_),
                                        gtk_widget_get_allocated_height(title_));
  cairo_t* cr = cairo_create(picture_);
  cairo_translate(cr, -x_, -y_);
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
  if (!picture_ || (surface_ == Surface::X11Window && !window_) || (surface_ == Surface::Subsurface && !subsurface_)) {
    // GTK draws the title; its frame done, the picture is taken.
    gtk_widget_queue_draw(title_);
    return;
  }
  const int width = gtk_widget_get_allocated_width(title_);
  std::vector<Glyph>& pieces = next_;
  painter_.Glyphs(caption_, pieces);
  // What differs from the frame shown.
  const Columns changed = whole_ ? Columns{0, width} : painter_.Changed(drawn_, pieces);
  if (changed.Empty()) return;
  if (surface_ == Surface::X11Window) {
    // Sent with GDK's own requests, before the main loop sleeps.
    Paint(window_, x_, y_, changed, pieces);
    cairo_surface_flush(window_);
  } else {
    TitleSubsurface::Buffer* buffer = subsurface_->Free();
    if (!buffer) return;  // both still the compositor's: the next frame tries again
    // The buffer holds an older frame than the one shown.
    const Columns stale = buffer->whole ? Columns{0, width} : painter_.Changed(buffer->drawn, pieces);
    if (!stale.Empty()) Paint(buffer->surface, 0, 0, stale, pieces);
    subsurface_->Commit(*buffer, changed);
    pacing_.Drawn();
    buffer->drawn = pieces;
    buffer->whole = false;
  }
  std::swap(drawn_, next_);  // both keep their room
  whole_ = false;
}

namespace {

// A span copied straight into a buffer of the caption's own, row by row: cairo's machinery for a
// paint (a pattern, a clip, a compositor) is more work than the few hundred pixels it moves.
bool CopyRows(cairo_surface_t* span, cairo_surface_t* target, int x, int y, Columns columns, int height) {
  if (cairo_surface_get_type(span) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(span) != cairo_image_surface_get_format(target))
    return false;
  double scale = 1, spanScale = 1, unused = 1;
  cairo_surface_get_device_scale(target, &scale, &unused);
  cairo_surface_get_device_scale(span, &spanScale, &unused);
  const int s = static_cast<int>(scale);
  if (s != scale || spanScale != scale) return false;
  const int left = (x + columns.from) * s, top = y * s, width = (columns.to - columns.from) * s, rows = height * s;
  if (left < 0 || top < 0 || left + width > cairo_image_surface_get_width(target) ||
      top + rows > cairo_image_surface_get_height(target) || width > cairo_image_surface_get_width(span) ||
      rows > cairo_image_surface_get_height(span))
    return false;
  cairo_surface_flush(span);
  const unsigned char* from = cairo_image_surface_get_data(span);
  unsigned char* to = cairo_image_surface_get_data(target);
  const int fromStride = cairo_image_surface_get_stride(span), toStride = cairo_image_surface_get_stride(target);
  for (int row = 0; row < rows; ++row)
    std::memcpy(to + (top + row) * toStride + left * 4, from + row * fromStride, static_cast<std::size_t>(width) * 4);
  cairo_surface_mark_dirty_rectangle(target, left, top, width, rows);
  return true;
}

}  // namespace

void TitleFrames::Paint(cairo_surface_t* target, int x, int y, Columns columns, const std::vector<Glyph>& line) {
  cairo_surface_t* span = Span(columns, line);
  if (span && CopyRows(span, target, x, y, columns, gtk_widget_get_allocated_height(title_))) return;
  cairo_t* cr = ContextFor(target);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (span) {
    cairo_rectangle(cr, columns.from, 0, columns.to - columns.from, gtk_widget_get_allocated_height(title_));
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, span, columns.from, 0);
    cairo_paint(cr);
  } else {
    DrawColumns(cr, columns);
  }
  cairo_restore(cr);
}

// One context kept for each surface drawn on (the window, the two buffers), not one made a frame.
// A context holds its surface, so that no other surface can come at its address meanwhile.
cairo_t* TitleFrames::ContextFor(cairo_surface_t* target) {
  for (const ContextHandle& kept : contexts_)
    if (cairo_get_target(kept.get()) == target) return kept.get();
  constexpr std::size_t kMostContexts = 3;
  if (contexts_.size() >= kMostContexts) contexts_.erase(contexts_.begin());
  contexts_.emplace_back(cairo_create(target));
  return contexts_.back().get();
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

std::size_t TitleFrames::SpanKeyHash::operator()(const SpanKey& key) const {
  // A span differs from the others kept mostly in its last piece.
  std::size_t hash =
      std::hash<long long>{}(key.x) ^ (static_cast<std::size_t>(key.from) << 20) ^ static_cast<std::size_t>(key.to);
  for (const void* shows : key.shows) hash = hash * 31 + std::hash<const void*>{}(shows);
  return hash;
}

// The columns as drawn for the caption's pieces that reach into them, from the store of spans
// drawn before, or drawn now and kept (the same few digits come back at the same place every second).
// Null for a span to be drawn each time.
cairo_surface_t* TitleFrames::Span(Columns columns, const std::vector<Glyph>& line) {
  const Reach reach = CaptionPainter::Reaching(line, columns);
  // Only the last digits' changes recur: nearly every frame, a hundred different ones. A wider span
  // comes once a second at most, as a different one each time (which frame meets the second's
  // turn varies), and kept, such spans would fill the store for hours.
  if (reach.last - reach.first > kMostPieces) return nullptr;
  SpanKey key{columns.from, columns.to, reach.x};
  for (std::size_t i = reach.first; i < reach.last; ++i) {
    if (!line[i].shows) return nullptr;  // shaped for one caption alone
    key.shows[i - reach.first] = line[i].shows;
  }
  if (const auto kept = spans_.find(key); kept != spans_.end()) return kept->second.get();
  // Bounded all the same: the caption moves when it widens (a new hour, a day count).
  constexpr std::size_t kMostSpans = 512;
  if (spans_.size() >= kMostSpans) spans_.clear();
  cairo_surface_t* span = gdk_window_create_similar_surface(
      native_, CAIRO_CONTENT_COLOR_ALPHA, columns.to - columns.from, gtk_widget_get_allocated_height(title_));
  cairo_t* cr = cairo_create(span);
  cairo_translate(cr, -columns.from, 0);
  DrawColumns(cr, columns);
  cairo_destroy(cr);
  return spans_.emplace(key, SurfaceHandle(span)).first->second.get();
}

}  // namespace platform::gtk
