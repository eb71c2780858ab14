// The form and the timer on GTK 3. The form is a window whose only content is its
// own title bar (a header bar, drawn by GTK, not by the window manager), so it
// looks the same under every window manager and its outer width is its width.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend.hpp"
#include "platform/gtk/arguments.hpp"
#include "platform/gtk/caption/caption_painter.hpp"
#include "platform/gtk/caption/title_frames.hpp"
#include "platform/gtk/edge_resize.hpp"
#include "platform/gtk/layer/layer_bar.hpp"
#include "platform/gtk/native_window.hpp"
#include "platform/gtk/rules/timer_ticks.hpp"
#include "platform/gtk/rules/virtual_key.hpp"
#include "platform/gtk/session_end.hpp"
#include "platform/gtk/window/window_bar.hpp"
#include "platform/gtk/window_system.hpp"

namespace platform {

namespace gtk {
// The clock's ticks a display's frame takes: every enabled timer's, in the frame that shows what
// it computes.
void TakeTickInFrame();
}  // namespace gtk

namespace {

bool skipTaskbar = false;
// GTK has no application window: this one stands for it and owns nothing.
NativeWindow applicationWindow{nullptr};

// Small type and paddings: a bar as low as a small window's title bar, and no wider than the
// caption and the close box need. Unfocused is the window's usual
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
window.tiverlank-layer { background-color: transparent; }
)css";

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
  TForm* form;
  GtkWindow* window = nullptr;
  GtkWidget* title = nullptr;  // draws the caption itself: a label would re-lay out the bar 100 times a second
  std::unique_ptr<gtk::CaptionPainter> painter;
  std::unique_ptr<gtk::TitleFrames> frames;  // while the window lives
  std::unique_ptr<gtk::BarPlacement>
      placement;             // where the settings say the bar is, and keeps it so; while the window lives
  gtk::Place placeAtTheEnd;  // where it was when its window went
  NativeWindow native{nullptr};
  std::string caption;
  gint64 titleSetAt = 0;                 // when the window's title last took the caption
  int heightLimit = 0;                   // asked by SetMaxHeight; 0 for none
  int heightHeld = 0;                    // the window's height limit now
  std::vector<gulong> settingsHandlers;  // on the screen's settings, which outlive the form

  explicit Impl(TForm* owner) : form(owner) {}
  ~Impl() {
    std::erase(openForms, this);
    if (GdkScreen* screen = gdk_screen_get_default())
      for (gulong handler : settingsHandlers) g_signal_handler_disconnect(gtk_settings_get_for_screen(screen), handler);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Forms whose window title may lag their caption (by a second at most).
  static inline std::vector<Impl*> openForms;

  void SetTitle() {
    titleSetAt = g_get_monotonic_time();
    gtk_window_set_title(window, caption.c_str());
  }

  void AddTitle(GtkWidget* bar);
  void SetUpWindow(const FormDescription& description);

  gtk::Place Stored() const { return placement ? placement->Stored() : placeAtTheEnd; }
  void SetPlaceField(int gtk::Place::*field, int value) {
    if (!placement) return;
    gtk::Place place = placement->Stored();
    place.*field = value;
    placement->Ask(place);
  }

  // The title a line high and a little air above and below it: a bar as low as a small window's
  // title bar. The line is the desktop's font at the screen's resolution (the text scale included),
  // as the title's was measured before it had its place, and style, in the bar. Whether its height
  // changed.
  bool FitTitleToItsFont() {
    GdkScreen* screen = gtk_widget_get_screen(title);
    PangoContext* context = gdk_pango_context_get_for_screen(screen);
    if (const double resolution = gdk_screen_get_resolution(screen); resolution > 0)
      pango_cairo_context_set_resolution(context, resolution);
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_for_screen(screen), "gtk-font-name", &name, nullptr);
    PangoFontDescription* font = pango_font_description_from_string(name ? name : "Sans 10");
    g_free(name);
    pango_context_set_font_description(context, font);
    pango_font_description_free(font);
    // The clock is Latin text, shaped as for English (as the painter shapes it).
    pango_context_set_language(context, pango_language_from_string("en"));
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_text(layout, "0:00 00.00", -1);
    int lineHeight = 0;
    pango_layout_get_pixel_size(layout, nullptr, &lineHeight);
    g_object_unref(layout);
    g_object_unref(context);
    constexpr int kTitleAir = 4;
    int before = 0;
    gtk_widget_get_size_request(title, nullptr, &before);
    gtk_widget_set_size_request(title, 1, lineHeight + kTitleAir);
    return before != lineHeight + kTitleAir;
  }

  // The window no higher than `heightLimit` asks, and never below the bar's own height.
  void HoldHeight() {
    if (!window || heightLimit == 0) return;
    int barHeight = 0;
    gtk_widget_get_preferred_height(GTK_WIDGET(window), &barHeight, nullptr);
    const int held = std::max(heightLimit, barHeight);
    if (held == heightHeld) return;
    heightHeld = held;
    GdkGeometry hints{};
    hints.max_width = G_MAXSHORT;
    hints.max_height = held;
    placement->SetBarHeight(barHeight);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MAX_SIZE);
  }

  // A new font or resolution of the desktop's (XSETTINGS, GSettings): the window then grows or
  // shrinks to the new height where it is; a layer surface is as high as the window asks to be.
  static void OnFontSettings(GObject*, GParamSpec*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (impl->FitTitleToItsFont()) impl->HoldHeight();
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

  // The window and all that holds on to it go; the display may be gone already.
  void DestroyWindow(bool displayGone) {
    placeAtTheEnd = Stored();
    placement.reset();
    // Off the screen before the caption's own surface goes with the frames: phoc 0.24 crashes when
    // a subsurface of a layer surface it shows is destroyed (every PhocLayer test ends a bar).
    if (window && !displayGone) gtk_widget_hide(GTK_WIDGET(window));
    frames.reset();
    std::erase(openForms, this);
    GtkWindow* closing = std::exchange(window, nullptr);
    native.window = nullptr;
    if (closing && !displayGone) gtk_widget_destroy(GTK_WIDGET(closing));
  }
};

namespace {
// A close box and nothing else: no icon, menu, minimise or maximise.
GtkWidget* NewHeaderBar() {
  GtkWidget* bar = gtk_header_bar_new();
  gtk_widget_set_direction(bar, GTK_TEXT_DIR_LTR);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "tiverlank");
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), ":close");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  return bar;
}
}  // namespace

// The title, which draws the caption itself, a line of the desktop's font high, in the bar.
void TForm::Impl::AddTitle(GtkWidget* bar) {
  title = gtk_drawing_area_new();
  painter = std::make_unique<gtk::CaptionPainter>(title);
  gtk_widget_set_direction(title, GTK_TEXT_DIR_LTR);
  gtk_style_context_add_class(gtk_widget_get_style_context(title), "tiverlank-title");
  gtk_widget_set_hexpand(title, TRUE);
  frames = std::make_unique<gtk::TitleFrames>(title, *painter, caption, &gtk::TakeTickInFrame);
  FitTitleToItsFont();
  // A new font or text scale while it is open: the bar as high as a bar started with it.
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  for (const char* setting : {"notify::gtk-xft-dpi", "notify::gtk-font-name"})
    settingsHandlers.push_back(g_signal_connect(settings, setting, G_CALLBACK(&Impl::OnFontSettings), this));
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), title);
  gtk_widget_show_all(bar);
}

// The window's start place, size and hints, and the handlers of its close and keys.
void TForm::Impl::SetUpWindow(const FormDescription& description) {
  gtk_window_set_title(window, description.caption.c_str());
  gtk_window_set_gravity(window, GDK_GRAVITY_NORTH_WEST);
  gtk_window_move(window, description.left, description.top);
  gtk_window_set_default_size(window, description.clientWidth, 1);
  gtk_window_set_keep_above(window, description.stayOnTop);
  gtk_window_set_skip_taskbar_hint(window, skipTaskbar);
  gtk_window_set_skip_pager_hint(window, skipTaskbar);
  gtk_widget_add_events(GTK_WIDGET(window), GDK_KEY_RELEASE_MASK);
  g_signal_connect(window, "delete-event", G_CALLBACK(&Impl::OnDelete), this);
  g_signal_connect(window, "key-release-event", G_CALLBACK(&Impl::OnKeyRelease), this);
}

TForm::TForm(const FormDescription& description) : description_(description), impl_(std::make_unique<Impl>(this)) {
  Impl& impl = *impl_;
  impl.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!impl.window) throw WindowSystemError("ウィンドウを作成できません。");
  impl.native.window = impl.window;
  impl.caption = description.caption;
  Impl::openForms.push_back(&impl);
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(impl.window)), "tiverlank");
  // A clock reads left to right in every language: the bar is not mirrored under a
  // right-to-left locale.
  gtk_widget_set_direction(GTK_WIDGET(impl.window), GTK_TEXT_DIR_LTR);
  GtkWidget* bar = NewHeaderBar();
  impl.AddTitle(bar);
  const bool layerSurface = gtk::TheWindowSystem() == gtk::WindowSystem::LayerSurface;
  if (layerSurface) {
    // A layer surface has no title bar to decorate it (GTK shows none there): the bar is its
    // content, and covers it whole. Said to be opaque, the window would hide the caption's own
    // surface under the title from the compositor.
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(impl.window)), "tiverlank-layer");
    gtk_container_add(GTK_CONTAINER(impl.window), bar);
  } else {
    gtk_window_set_titlebar(impl.window, bar);
  }
  impl.SetUpWindow(description);
  const gtk::Place asked{description.left, description.top, description.clientWidth};
  if (layerSurface) {
    impl.placement = std::make_unique<gtk::LayerBar>(impl.window, asked);
  } else {
    impl.placement = std::make_unique<gtk::WindowBar>(impl.window, bar, asked, gtk::TheWindowSystem());
  }
  // Widened by the window manager, or on a layer surface by the program itself.
  gtk::WidenByEdges(impl.window, !layerSurface);
}

TForm::~TForm() { impl_->DestroyWindow(false); }

std::string TForm::Caption() const { return impl_->caption; }
void TForm::SetCaption(std::string_view caption) {
  impl_->caption = caption;
  if (!impl_->window) return;
  impl_->frames->ShowCaption(impl_->caption);
  // The window's title is what window lists, scripts and screen readers read. It follows the
  // caption once a second: a hundred changes a second would each be sent to the window manager
  // and every other client watching, for nobody to read.
  if (impl_->titleSetAt == 0 || g_get_monotonic_time() - impl_->titleSetAt >= G_USEC_PER_SEC) impl_->SetTitle();
}

int TForm::Left() const { return impl_->Stored().left; }
int TForm::Top() const { return impl_->Stored().top; }
int TForm::Width() const { return impl_->Stored().width; }
void TForm::SetLeft(int left) { impl_->SetPlaceField(&gtk::Place::left, left); }
void TForm::SetTop(int top) { impl_->SetPlaceField(&gtk::Place::top, top); }
void TForm::SetWidth(int width) { impl_->SetPlaceField(&gtk::Place::width, width); }
int TForm::StartWidth(int designed, std::string_view caption) const {
  // The bar as narrow as it goes holds a title of 1 px: the caption takes that place.
  int narrowest = 0;
  gtk_widget_get_preferred_width(GTK_WIDGET(impl_->window), &narrowest, nullptr);
  return std::max(designed, narrowest - 1 + impl_->painter->PixelWidth(std::string(caption)));
}
// There is no client area to collapse: the window is its title bar.
void TForm::SetClientHeight(int) {}
// Never below the title bar's own height: the user can drag the width, not the height.
void TForm::SetMaxHeight(int height) {
  impl_->heightLimit = std::max(height, 1);
  impl_->heightHeld = 0;
  impl_->HoldHeight();
}

bool TForm::Visible() const { return impl_->window && gtk_widget_get_visible(GTK_WIDGET(impl_->window)); }
// A form whose window is gone (closed at the session's end during a box or the hide) is left alone.
void TForm::Show() {
  if (!impl_->window) return;
  // Back where it was and as wide as it was: the window system forgets both while it is hidden.
  impl_->placement->AskStored();
  gtk_widget_show(GTK_WIDGET(impl_->window));
  Flush();
}
void TForm::Hide() {
  if (!impl_->window) return;
  gtk_widget_hide(GTK_WIDGET(impl_->window));
  Flush();  // hidden now, even if the thread then sleeps
}
void TForm::BringToFront() {
  if (!impl_->window) return;
  gtk_window_present(impl_->window);
  Flush();
}
void TForm::DestroyNativeWindow() { impl_->DestroyWindow(gtk::DisplayLost()); }
WindowHandle TForm::Handle() const { return &impl_->native; }

// ---- timer ----

struct TTimer::Impl {
  TTimer* timer;
  GSource* source = nullptr;

  // A source of its own, whose wake is the TimerTicks' (the moments kept); the display's frames
  // take the other ticks (TakeTickInFrame).
  struct TickSource {
    GSource source;
    gtk::TimerTicks ticks;
  };
  gtk::TimerTicks& Ticks() const { return reinterpret_cast<TickSource*>(source)->ticks; }

  static gboolean Prepare(GSource* source, gint* timeout) {
    const gtk::TimerTicks& ticks = reinterpret_cast<TickSource*>(source)->ticks;
    const gint64 now = g_source_get_time(source);
    const bool ready = ticks.Ready(now);
    *timeout = ready ? 0 : ticks.SleepMilliseconds(now);
    return ready;
  }
  static gboolean Check(GSource* source) {
    return reinterpret_cast<TickSource*>(source)->ticks.Ready(g_source_get_time(source));
  }
  static gboolean Dispatch(GSource* source, GSourceFunc, gpointer self) {
    reinterpret_cast<TickSource*>(source)->ticks.Ticked(g_source_get_time(source));
    DeliverTimerEvent(*static_cast<Impl*>(self)->timer);
    return G_SOURCE_CONTINUE;
  }
  static void Finalize(GSource* source) { std::destroy_at(&reinterpret_cast<TickSource*>(source)->ticks); }

  void Start();
  void Stop();
};

namespace {
// The timers enabled now, whose ticks the bar's frames take.
std::vector<TTimer::Impl*> runningTimers;
}  // namespace

void TTimer::Impl::Start() {
  static GSourceFuncs funcs{&Prepare, &Check, &Dispatch, &Finalize, nullptr, nullptr};
  source = g_source_new(&funcs, sizeof(TickSource));
  std::construct_at(&reinterpret_cast<TickSource*>(source)->ticks, g_get_monotonic_time());
  g_source_set_callback(source, nullptr, this, nullptr);
  g_source_attach(source, nullptr);
  runningTimers.push_back(this);
}

void TTimer::Impl::Stop() {
  std::erase(runningTimers, this);
  g_source_destroy(source);
  g_source_unref(std::exchange(source, nullptr));
}

void gtk::TakeTickInFrame() {
  const gint64 now = g_get_monotonic_time();
  // By place, not by a copy made each frame: a tick may stop or free any timer, this one too, and
  // one moved into its place then waits for the next frame.
  for (std::size_t i = 0; i < runningTimers.size(); ++i) {
    TTimer::Impl* impl = runningTimers[i];
    // A moment kept is its own wake's: the automatic close then runs outside the frame, whose
    // window it destroys.
    if (!impl->Ticks().FrameMayTick(now)) continue;
    impl->Ticks().Ticked(now);
    DeliverTimerEvent(*impl->timer);
  }
}

TTimer::TTimer(unsigned, bool enabled) : impl_(std::make_unique<Impl>(Impl{this})) { SetEnabled(enabled); }

TTimer::~TTimer() { SetEnabled(false); }

bool TTimer::Enabled() const { return impl_->source != nullptr; }
void TTimer::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  if (enabled) {
    impl_->Start();
  } else {
    impl_->Stop();
  }
}
void TTimer::TickAfter(unsigned milliseconds) {
  if (impl_->source) impl_->Ticks().Keep(g_get_monotonic_time() + gint64{milliseconds} * 1000);
}

// ---- application ----

namespace backend {
void Start() {
  gtk::ChooseWindowSystem();
  // The bar draws nothing with GL: GDK's probing of it at the display's opening maps Mesa (on X11,
  // 55 of the program's 84 MB resident) for nothing.
  g_setenv("GDK_GL", "disable", TRUE);
  gtk::Arguments& arguments = gtk::ProcessArguments();
  if (!gtk_init_check(&arguments.count, &arguments.values)) {
    // Said on the terminal, where a user without a display reads English; the Japanese
    // message follows, as the boxes say it.
    const char* display = g_getenv("WAYLAND_DISPLAY") ? g_getenv("WAYLAND_DISPLAY") : g_getenv("DISPLAY");
    g_printerr("tiverlank: cannot open the display%s%s\n", display ? " " : "", display ? display : "");
    throw WindowSystemError("ディスプレイを開けません。");
  }
  gtk::SettleWindowSystem();
  AddStyle();
  gtk::WatchForTheSessionsEnd();
}
NativeWindow* ApplicationWindow() { return &applicationWindow; }
void SetApplicationTitle(const std::string& title) { g_set_application_name(title.c_str()); }
void RunLoop() { gtk_main(); }
void QuitLoop() {
  if (gtk_main_level() > 0) gtk_main_quit();
}
void ProcessPendingMessages() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  // What was drawn reaches the screen before the thread sleeps, and the title says what it shows:
  // the caption frozen before the automatic close is the one window lists read.
  for (TForm::Impl* impl : TForm::Impl::openForms)
    if (const char* title = gtk_window_get_title(impl->window); !title || impl->caption != title) impl->SetTitle();
  Flush();
}
void Finish() {}
}  // namespace backend

}  // namespace platform
