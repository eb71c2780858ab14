// The form and the timer on GTK 3. The form is a window whose only content is its
// own title bar (a header bar, drawn by GTK, not by the window manager), so it
// looks the same under every window manager and its outer width is its width.
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/backend.hpp"
#include "platform/gtk/arguments.hpp"
#include "platform/gtk/native_window.hpp"
#include "platform/gtk/virtual_key.hpp"

namespace platform {

namespace {

bool skipTaskbar = false;
// GTK has no application window: this one stands for it and owns nothing.
NativeWindow applicationWindow{nullptr};

// Small type and paddings, so that at the default 112 px the running clock fits
// beside the close button with the default theme. Unfocused is the window's usual
// state: its title keeps the theme's full text colour there (the backdrop colour is
// about 2.8:1 against the bar in Adwaita).
constexpr char kStyle[] = R"css(
headerbar.tiverlank { min-height: 0; padding: 0 0 0 6px; margin: 0; border-radius: 0; border: none;
                      box-shadow: inset 0 0 0 1px @borders; }
headerbar.tiverlank .tiverlank-title { font-size: 9pt; font-weight: bold; font-feature-settings: "tnum"; }
headerbar.tiverlank .tiverlank-title:backdrop { color: @theme_fg_color; }
headerbar.tiverlank button.titlebutton { min-width: 18px; min-height: 18px; padding: 0; margin: 1px 2px; }
window.tiverlank decoration, window.tiverlank.solid-csd decoration {
  margin: 0; padding: 0; border: none; border-radius: 0; box-shadow: none; }
)css";

// How near the left or right edge a press starts a resize, as a sizeable frame's edge would.
constexpr double kResizeEdge = 5.0;

// How long the window system is given to answer the program's placing of the window
// with the place asked for. Some never do (a compositor that places windows itself,
// Wayland, which tells no places): after this, what they chose counts as answered.
constexpr gint64 kAnswerMicroseconds = 700000;

void Flush() {
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

void AddStyle() {
  // A title bar and nothing more: a double-click on it must not maximise the window.
  g_object_set(gtk_settings_get_default(), "gtk-titlebar-double-click", "none", nullptr);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

// Without a separate application window, hiding "it" means the forms are left out of taskbar and pager.
void ShowWindowAsync(WindowHandle window, ShowCommand command) {
  if (window != &applicationWindow || command != SwHide) return;
  skipTaskbar = true;
  for (const auto& form : Forms()) {
    if (GtkWindow* w = form->Handle()->window) {
      gtk_window_set_skip_taskbar_hint(w, TRUE);
      gtk_window_set_skip_pager_hint(w, TRUE);
    }
  }
}

// ---- form ----

struct TForm::Impl {
  explicit Impl(TForm* owner) : form(owner) {}

  TForm* form;
  GtkWindow* window = nullptr;
  GtkWidget* title = nullptr;  // draws the caption itself: a label would re-lay out the bar 100 times a second
  // The caption changes a hundred times a second in a few characters of a small set: each
  // character is shaped once, in the title's font, and every caption is drawn from them.
  // Shaping the whole caption anew for each frame took a quarter of the program's time.
  struct ShapedCharacter {
    PangoLayout* layout = nullptr;  // ours
    int width = 0;                  // its advance, in Pango units
    // Where it is one glyph of one font (the clock's characters are), the glyph: a caption of
    // such glyphs, all of one font, is drawn in one call.
    PangoFont* font = nullptr;  // the layout's
    PangoGlyphInfo glyph{};
  };
  std::array<ShapedCharacter, 128> shaped{};  // by ASCII code
  ShapedCharacter ellipsis;
  GtkGesture* edgePress = nullptr;  // ours; the window does not own its gestures
  NativeWindow native{nullptr};
  std::string caption;
  gint64 titleSetAt = 0;  // when the window's title last took the caption
  // Left, top and outer width as the settings know them: what the program asked
  // for, until the user moves or resizes the window. Where the window system put
  // the window elsewhere on its own (Wayland has no global places; a compositor
  // may place windows itself), these stay as asked.
  int left = 0, top = 0, width = 0;
  GtkWidget* bar = nullptr;
  int maxHeight = 0;
  int barHeight = 0;  // the bar's own height; a window manager may make the window taller
  // What the window system reports is its own doing, never stored, until it has answered the
  // program's placing of the window: before the window is on screen; and after, until it
  // reports the place asked for or kAnswerMicroseconds have passed (a window shown where asked
  // has answered at once). From then on every change is the user's: a drag, a keyboard move,
  // a snap, however soon after the start or the Ctrl+H re-show.
  bool awaitingAnswer = false;
  gint64 answerDeadline = 0;
  bool onScreen = false;                                     // mapped by the window system
  int reportedLeft = 0, reportedTop = 0, reportedWidth = 0;  // where it last was, on screen

  void AwaitAnswer() {
    awaitingAnswer = true;
    answerDeadline = g_get_monotonic_time() + kAnswerMicroseconds;
  }

  void Place() {
    AwaitAnswer();
    gtk_window_move(window, left, top);
    gtk_window_resize(window, std::max(1, width), 1);
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<Impl*>(self)->form->Close();
    return TRUE;  // Close has destroyed the window
  }

  static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self) {
    std::vector<gtk::KeyEntry> entries;
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    gint count = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    if (gdk_keymap_get_entries_for_keycode(keymap, event->hardware_keycode, &keys, &keyvals, &count)) {
      for (gint i = 0; i < count; ++i) entries.push_back({keyvals[i], keys[i].group, keys[i].level});
      g_free(keys);
      g_free(keyvals);
    }
    const unsigned short key = gtk::VirtualKeyFor(event->hardware_keycode, entries);
    const ShiftState shift{(event->state & GDK_SHIFT_MASK) != 0, (event->state & GDK_CONTROL_MASK) != 0,
                           (event->state & GDK_MOD1_MASK) != 0};
    DeliverKeyUp(*static_cast<Impl*>(self)->form, key, shift);
    return TRUE;
  }

  // The window has no frame of its own: its left and right edges resize it.
  static bool OnEdge(GtkWidget* widget, double x, GdkWindowEdge& edge) {
    edge = x < kResizeEdge ? GDK_WINDOW_EDGE_WEST : GDK_WINDOW_EDGE_EAST;
    return x < kResizeEdge || x >= gtk_widget_get_allocated_width(widget) - kResizeEdge;
  }

  // Taken before the title bar's own handling, which would take the press as a move.
  static void OnPressed(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    GdkWindowEdge edge{};
    if (!OnEdge(GTK_WIDGET(impl->window), x, edge)) {
      gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
      return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    const GdkEvent* event = gtk_gesture_get_last_event(
        GTK_GESTURE(gesture), gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture)));
    gdouble rootX = 0, rootY = 0;
    gdk_event_get_root_coords(event, &rootX, &rootY);
    gtk_window_begin_resize_drag(impl->window, edge, GDK_BUTTON_PRIMARY, static_cast<gint>(rootX),
                                 static_cast<gint>(rootY), gdk_event_get_time(event));
  }

  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
    int originX = 0, originY = 0;
    GdkWindow* gdk = gtk_widget_get_window(widget);
    gdk_window_get_origin(gdk, &originX, &originY);
    GdkWindowEdge edge{};
    const bool onEdge = OnEdge(widget, event->x_root - originX, edge);
    GdkCursor* cursor = onEdge ? gdk_cursor_new_from_name(gdk_window_get_display(gdk), "ew-resize") : nullptr;
    gdk_window_set_cursor(gdk, cursor);
    if (cursor) g_object_unref(cursor);
    return FALSE;
  }

  // Text in the title's font (the style sheet's).
  PangoLayout* TitleLayout(const char* text) const {
    PangoLayout* layout = gtk_widget_create_pango_layout(title, text);
    // The clock is Latin text: fonts chosen as for English, not by the user's language
    // (a Japanese font's full stop is hard to tell from a comma at this size).
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_language_new(pango_language_from_string("en")));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    return layout;
  }

  static ShapedCharacter Shape(const Impl& impl, const char* text) {
    ShapedCharacter shapedText{impl.TitleLayout(text), 0};
    pango_layout_get_size(shapedText.layout, &shapedText.width, nullptr);
    const PangoLayoutLine* line = pango_layout_get_line_readonly(shapedText.layout, 0);
    if (line && line->runs && !line->runs->next) {
      const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
      if (run->glyphs->num_glyphs == 1) {
        shapedText.font = run->item->analysis.font;
        shapedText.glyph = run->glyphs->glyphs[0];
      }
    }
    return shapedText;
  }

  static void Forget(ShapedCharacter& s) {
    if (s.layout) g_object_unref(s.layout);
    s = {};
  }
  void ForgetShapes() {
    Forget(ellipsis);
    for (ShapedCharacter& s : shaped) Forget(s);
  }

  // The caption, from its left end; when it is wider than the bar its end gives way to an
  // ellipsis, as Windows cuts a title: the days and hours, the most significant part, stay
  // in view.
  static gboolean OnDrawTitle(GtkWidget* widget, cairo_t* cr, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    const int room = gtk_widget_get_allocated_width(widget) * PANGO_SCALE;
    std::vector<const ShapedCharacter*> pieces;
    int used = 0;
    // Captions are ASCII; anything else is shaped whole, for this frame only.
    const bool ascii = std::all_of(impl->caption.begin(), impl->caption.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    ShapedCharacter whole;
    if (ascii) {
      for (const char c : impl->caption) {
        ShapedCharacter& s = impl->shaped[static_cast<unsigned char>(c)];
        if (!s.layout) s = Shape(*impl, std::string(1, c).c_str());
        pieces.push_back(&s);
        used += s.width;
      }
    } else {
      whole = Shape(*impl, impl->caption.c_str());
      pieces.push_back(&whole);
      used = whole.width;
    }
    if (used > room) {
      if (!impl->ellipsis.layout) impl->ellipsis = Shape(*impl, "\u2026");
      used = impl->ellipsis.width;
      std::size_t fit = 0;
      while (fit < pieces.size() && used + pieces[fit]->width <= room) used += pieces[fit++]->width;
      pieces.resize(fit);
      pieces.push_back(&impl->ellipsis);
    }
    if (pieces.empty()) return TRUE;
    int lineHeight = 0;
    pango_layout_get_pixel_size(pieces.front()->layout, nullptr, &lineHeight);
    const double top = (gtk_widget_get_allocated_height(widget) - lineHeight) / 2.0;
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    GdkRGBA color{};
    gtk_style_context_get_color(style, gtk_style_context_get_state(style), &color);
    gdk_cairo_set_source_rgba(cr, &color);
    PangoFont* font = pieces.front()->font;
    const bool oneFont = std::all_of(pieces.begin(), pieces.end(),
                                     [&](const ShapedCharacter* piece) { return piece->font && piece->font == font; });
    if (oneFont) {
      PangoGlyphString* glyphs = pango_glyph_string_new();
      pango_glyph_string_set_size(glyphs, static_cast<gint>(pieces.size()));
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        glyphs->glyphs[i] = pieces[i]->glyph;
        glyphs->log_clusters[i] = static_cast<gint>(i);
      }
      cairo_move_to(cr, 0, top + static_cast<double>(pango_layout_get_baseline(pieces.front()->layout)) / PANGO_SCALE);
      pango_cairo_show_glyph_string(cr, font, glyphs);
      pango_glyph_string_free(glyphs);
    } else {
      int x = 0;
      for (const ShapedCharacter* piece : pieces) {
        cairo_move_to(cr, static_cast<double>(x) / PANGO_SCALE, top);
        pango_cairo_show_layout(cr, piece->layout);
        x += piece->width;
      }
    }
    Forget(whole);
    return TRUE;
  }

  // A new theme or font: shaped anew.
  static void OnTitleStyleUpdated(GtkWidget*, gpointer self) { static_cast<Impl*>(self)->ForgetShapes(); }

  // What the window manager offers: moving, widening and closing; no minimising (the window has
  // no taskbar entry to come back from), maximising or full screen.
  static void OnRealize(GtkWidget* widget, gpointer) {
    gdk_window_set_functions(gtk_widget_get_window(widget),
                             static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_CLOSE));
  }

  // Should the window system or a tool make it minimised, maximised or full screen all the
  // same, it is put back, and nothing of that state is taken for the user's size or place.
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    const GdkWindowState state = event->new_window_state;
    if (state & GDK_WINDOW_STATE_MAXIMIZED) gtk_window_unmaximize(impl->window);
    if (state & GDK_WINDOW_STATE_FULLSCREEN) gtk_window_unfullscreen(impl->window);
    if (state & GDK_WINDOW_STATE_ICONIFIED) gtk_window_deiconify(impl->window);
    return FALSE;
  }
  static bool Unusual(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk && (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                                                GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_TILED));
  }

  // Where the window is now, as the window system has it (asked of the server: reports
  // that came before the window was shown may predate the window manager's placing).
  void RecordPlace() {
    int h = 0;
    gtk_window_get_position(window, &reportedLeft, &reportedTop);
    gtk_window_get_size(window, &reportedWidth, &h);
  }

  // Shown where asked, any change from now on is the user's; shown elsewhere, the window
  // manager may go on placing it for a while.
  static gboolean OnMap(GtkWidget*, GdkEvent*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    impl->onScreen = true;
    impl->RecordPlace();
    if (impl->reportedLeft == impl->left && impl->reportedTop == impl->top) {
      impl->awaitingAnswer = false;
    } else {
      impl->AwaitAnswer();
    }
    return FALSE;
  }
  static gboolean OnUnmap(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<Impl*>(self)->onScreen = false;
    return FALSE;
  }

  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (Unusual(impl->window)) return FALSE;  // a maximised or tiled size is nobody's choice of place
    // Made taller than its bar (i3 holds floating windows to 50 px at least): the bar grows
    // to the window's height, its caption and close box centred, rather than leave an empty
    // space under it.
    if (impl->barHeight > 0)
      gtk_widget_set_size_request(impl->bar, -1, event->height > impl->barHeight ? event->height : -1);
    // Before the window is shown, reports are the program's own request and the window
    // manager's placing of it: OnMap judges where it was shown.
    if (!impl->onScreen) return FALSE;
    const int x = impl->reportedLeft, y = impl->reportedTop, w = impl->reportedWidth;
    impl->RecordPlace();
    if (impl->awaitingAnswer && g_get_monotonic_time() < impl->answerDeadline) {
      if (impl->reportedLeft == impl->left && impl->reportedTop == impl->top) impl->awaitingAnswer = false;
      return FALSE;
    }
    impl->awaitingAnswer = false;
    if (impl->reportedLeft != x || impl->reportedTop != y) {
      impl->left = impl->reportedLeft;
      impl->top = impl->reportedTop;
    }
    if (impl->reportedWidth != w) impl->width = impl->reportedWidth;
    return FALSE;
  }
};

TForm::TForm(const FormDescription& description) : description_(description), impl_(std::make_unique<Impl>(this)) {
  Impl& impl = *impl_;
  impl.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!impl.window) throw WindowSystemError("ウィンドウを作成できません。");
  impl.native.window = impl.window;
  impl.caption = description.caption;
  impl.left = description.left;
  impl.top = description.top;
  impl.width = description.clientWidth;

  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(impl.window)), "tiverlank");
  // A clock reads left to right in every language: the bar is not mirrored under a
  // right-to-left locale.
  gtk_widget_set_direction(GTK_WIDGET(impl.window), GTK_TEXT_DIR_LTR);
  // A small window of its own kind, which tiling window managers float (i3 tiles normal windows).
  gtk_window_set_type_hint(impl.window, GDK_WINDOW_TYPE_HINT_UTILITY);
  GtkWidget* bar = impl.bar = gtk_header_bar_new();
  gtk_widget_set_direction(bar, GTK_TEXT_DIR_LTR);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "tiverlank");
  // A close box and nothing else: no icon, menu, minimise or maximise.
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), ":close");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  impl.title = gtk_drawing_area_new();
  gtk_widget_set_direction(impl.title, GTK_TEXT_DIR_LTR);
  gtk_style_context_add_class(gtk_widget_get_style_context(impl.title), "tiverlank-title");
  gtk_widget_set_hexpand(impl.title, TRUE);
  g_signal_connect(impl.title, "draw", G_CALLBACK(&Impl::OnDrawTitle), &impl);
  g_signal_connect(impl.title, "style-updated", G_CALLBACK(&Impl::OnTitleStyleUpdated), &impl);
  {
    PangoLayout* layout = impl.TitleLayout("0:00 00.00");
    int lineHeight = 0;
    pango_layout_get_pixel_size(layout, nullptr, &lineHeight);
    g_object_unref(layout);
    gtk_widget_set_size_request(impl.title, 1, lineHeight + 4);
  }
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), impl.title);
  gtk_widget_show_all(bar);
  gtk_window_set_titlebar(impl.window, bar);

  gtk_window_set_title(impl.window, description.caption.c_str());
  gtk_window_set_gravity(impl.window, GDK_GRAVITY_NORTH_WEST);
  gtk_window_move(impl.window, impl.left, impl.top);
  gtk_window_set_default_size(impl.window, description.clientWidth, 1);
  gtk_window_set_keep_above(impl.window, description.stayOnTop);
  gtk_window_set_skip_taskbar_hint(impl.window, skipTaskbar);
  gtk_window_set_skip_pager_hint(impl.window, skipTaskbar);
  gtk_widget_add_events(GTK_WIDGET(impl.window), GDK_KEY_RELEASE_MASK | GDK_STRUCTURE_MASK | GDK_POINTER_MOTION_MASK);
  impl.edgePress = gtk_gesture_multi_press_new(GTK_WIDGET(impl.window));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(impl.edgePress), GDK_BUTTON_PRIMARY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(impl.edgePress), GTK_PHASE_CAPTURE);
  g_signal_connect(impl.edgePress, "pressed", G_CALLBACK(&Impl::OnPressed), &impl);
  g_signal_connect(impl.window, "motion-notify-event", G_CALLBACK(&Impl::OnMotion), &impl);
  g_signal_connect(impl.window, "delete-event", G_CALLBACK(&Impl::OnDelete), &impl);
  g_signal_connect(impl.window, "key-release-event", G_CALLBACK(&Impl::OnKeyRelease), &impl);
  g_signal_connect(impl.window, "map-event", G_CALLBACK(&Impl::OnMap), &impl);
  g_signal_connect(impl.window, "unmap-event", G_CALLBACK(&Impl::OnUnmap), &impl);
  g_signal_connect(impl.window, "realize", G_CALLBACK(&Impl::OnRealize), &impl);
  g_signal_connect(impl.window, "window-state-event", G_CALLBACK(&Impl::OnWindowState), &impl);
  g_signal_connect(impl.window, "configure-event", G_CALLBACK(&Impl::OnConfigure), &impl);
}

TForm::~TForm() {
  if (impl_->window) gtk_widget_destroy(GTK_WIDGET(impl_->window));
  g_object_unref(impl_->edgePress);
  impl_->ForgetShapes();
}

std::string TForm::Caption() const { return impl_->caption; }
void TForm::SetCaption(std::string_view caption) {
  impl_->caption = caption;
  if (!impl_->window) return;
  gtk_widget_queue_draw(impl_->title);
  // The window's title is what window lists, scripts and screen readers read. It follows the
  // caption once a second: a hundred changes a second would each be sent to the window manager
  // and every other client watching, for nobody to read.
  const gint64 now = g_get_monotonic_time();
  if (impl_->titleSetAt == 0 || now - impl_->titleSetAt >= G_USEC_PER_SEC) {
    impl_->titleSetAt = now;
    gtk_window_set_title(impl_->window, impl_->caption.c_str());
  }
}

int TForm::Left() const { return impl_->left; }
int TForm::Top() const { return impl_->top; }
int TForm::Width() const { return impl_->width; }
void TForm::SetLeft(int left) {
  impl_->left = left;
  impl_->Place();
}
void TForm::SetTop(int top) {
  impl_->top = top;
  impl_->Place();
}
void TForm::SetWidth(int width) {
  impl_->width = width;
  impl_->Place();
}
// There is no client area to collapse: the window is its title bar.
void TForm::SetClientHeight(int) {}
void TForm::SetMaxHeight(int height) {
  impl_->maxHeight = height;
  // Never below the title bar's own height: the user can drag the width, not the height.
  int barHeight = 0;
  gtk_widget_get_preferred_height(GTK_WIDGET(impl_->window), &barHeight, nullptr);
  GdkGeometry hints{};
  hints.max_width = G_MAXSHORT;
  hints.max_height = std::max(height, barHeight);
  impl_->barHeight = barHeight;
  gtk_window_set_geometry_hints(impl_->window, nullptr, &hints, GDK_HINT_MAX_SIZE);
}

bool TForm::Visible() const { return impl_->window && gtk_widget_get_visible(GTK_WIDGET(impl_->window)); }
void TForm::Show() {
  // Back where it was and as wide as it was: the window system forgets both while it is hidden.
  impl_->Place();
  gtk_widget_show(GTK_WIDGET(impl_->window));
  Flush();
}
void TForm::Hide() {
  gtk_widget_hide(GTK_WIDGET(impl_->window));
  Flush();  // hidden now, even if the thread then sleeps
}
void TForm::BringToFront() {
  gtk_window_present(impl_->window);
  Flush();
}
void TForm::DestroyNativeWindow() {
  GtkWindow* closing = impl_->window;
  impl_->window = nullptr;
  impl_->native.window = nullptr;
  if (closing) gtk_widget_destroy(GTK_WIDGET(closing));
}
WindowHandle TForm::Handle() const { return &impl_->native; }

// ---- timer ----

struct TTimer::Impl {
  TTimer* timer;
  unsigned interval;
  guint source = 0;

  static gboolean OnTick(gpointer self) {
    DeliverTimerEvent(*static_cast<Impl*>(self)->timer);
    return G_SOURCE_CONTINUE;
  }
};

TTimer::TTimer(unsigned interval, bool enabled) : impl_(std::make_unique<Impl>(Impl{this, interval})) {
  SetEnabled(enabled);
}

TTimer::~TTimer() { SetEnabled(false); }

bool TTimer::Enabled() const { return impl_->source != 0; }
void TTimer::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  if (enabled) {
    impl_->source = g_timeout_add(impl_->interval, &Impl::OnTick, impl_.get());
    if (impl_->source == 0) throw WindowSystemError("タイマーを作成できません。");
  } else {
    g_source_remove(impl_->source);
    impl_->source = 0;
  }
}

// ---- application ----

namespace backend {
void Start() {
  // X11 first, also in a Wayland session (through XWayland): only there do keep-above,
  // placement and leaving the taskbar work. Wayland alone is the fallback.
  gdk_set_allowed_backends("x11,*");
  gtk::Arguments& arguments = gtk::ProcessArguments();
  if (!gtk_init_check(&arguments.count, &arguments.values)) {
    // Said on the terminal, where a user without a display reads English; the Japanese
    // message follows, as the boxes say it.
    const char* display = g_getenv("WAYLAND_DISPLAY") ? g_getenv("WAYLAND_DISPLAY") : g_getenv("DISPLAY");
    g_printerr("tiverlank: cannot open the display%s%s\n", display ? " " : "", display ? display : "");
    throw WindowSystemError("ディスプレイを開けません。");
  }
  AddStyle();
}
NativeWindow* ApplicationWindow() { return &applicationWindow; }
void SetApplicationTitle(const std::string& title) { g_set_application_name(title.c_str()); }
void RunLoop() { gtk_main(); }
void QuitLoop() {
  if (gtk_main_level() > 0) gtk_main_quit();
}
void ProcessPendingMessages() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}
void Finish() {}
}  // namespace backend

}  // namespace platform
