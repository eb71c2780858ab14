#include "platform/gtk/window/window_bar.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <utility>

namespace platform::gtk {

namespace {

constexpr GdkWindowState kSizeImposing =
    static_cast<GdkWindowState>(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);

WindowStates StatesOf(GdkWindowState state) {
  return {(state & kSizeImposing) != 0, (state & GDK_WINDOW_STATE_ICONIFIED) != 0};
}

}  // namespace

WindowBar::WindowBar(GtkWindow* window, GtkWidget* bar, Place asked, WindowSystem system)
    : window_(window), bar_(bar), system_(system), keeper_(asked, system_) {
  // A small window of its own kind, which tiling window managers float (i3 tiles normal windows).
  // Openbox takes no notice of the functions a window asks for: it takes minimising and maximising
  // away only from toolbars and menus, and offers them in its window menu to all others. There the
  // bar is a toolbar, which it floats, keeps above and lets take the keyboard as it does a utility.
  GdkScreen* screen = gdk_screen_get_default();
  const bool openbox =
      GDK_IS_X11_SCREEN(screen) && g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "Openbox") == 0;
  gtk_window_set_type_hint(window, openbox ? GDK_WINDOW_TYPE_HINT_TOOLBAR : GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_widget_add_events(GTK_WIDGET(window), GDK_STRUCTURE_MASK);
  g_signal_connect(window, "realize", G_CALLBACK(&WindowBar::OnRealize), this);
  g_signal_connect(window, "map-event", G_CALLBACK(&WindowBar::OnMap), this);
  g_signal_connect(window, "unmap-event", G_CALLBACK(&WindowBar::OnUnmap), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(&WindowBar::OnConfigure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(&WindowBar::OnWindowState), this);
}

WindowBar::~WindowBar() {
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_)); gdk && system_ == WindowSystem::X11)
    gdk_window_remove_filter(gdk, &WindowBar::OnXEvent, this);
  for (guint* source : {&wake_, &afterEvent_}) {
    if (*source != 0) g_source_remove(*source);
    *source = 0;
  }
  g_signal_handlers_disconnect_by_data(window_, this);
}

void WindowBar::Ask(Place place) {
  keeper_.Ask(place, g_get_monotonic_time());
  Request(place);
  Reschedule();
}

void WindowBar::SetBarHeight(int height) {
  barHeight_ = height;
  keeper_.SetBarHeight(height);
}

void WindowBar::Request(Place place) {
  if (system_ == WindowSystem::X11)
    askSerial_ = XNextRequest(GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(GTK_WIDGET(window_))));
  gtk_window_move(window_, place.left, place.top);
  // The bar's height, not the least there is: GTK leaves the header bar out of the window's
  // size while full screen, and a size asked then would be a 1 px strip that a window manager
  // may restore afterwards (fluxbox).
  const int width = std::max(1, place.width);
  const int height = std::max(1, barHeight_);
  gtk_window_resize(window_, width, height);
  // GTK asks the window manager again only when the size it wants has changed: one that kept a
  // size of its own (fluxbox, out of maximised, restores the width it had before) is asked
  // directly, as GTK itself asks for a move of a window on screen.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (system_ == WindowSystem::X11 && barHeight_ > 0 && gdk && gtk_widget_get_mapped(GTK_WIDGET(window_)) &&
      (gdk_window_get_width(gdk) != width || gdk_window_get_height(gdk) != height)) {
    gdk_window_resize(gdk, width, height);
  }
}

void WindowBar::Carry(BarKeeper::Orders orders) {
  if (orders.afterThisEvent) {
    afterEventOrders_.leaveStates |= orders.leaveStates;
    afterEventOrders_.askStored |= orders.askStored;
    afterEventOrders_.sendSyntheticConfigure |= orders.sendSyntheticConfigure;
    if (afterEvent_ == 0) afterEvent_ = g_idle_add(&WindowBar::OnAfterEvent, this);
  } else {
    CarryNow(orders);
  }
  Reschedule();
}

void WindowBar::CarryNow(BarKeeper::Orders orders) {
  if (orders.leaveStates) {
    // Unasked too: Weston never says it maximised the window.
    gtk_window_unmaximize(window_);
    gtk_window_unfullscreen(window_);
    if (StatesNow().minimised) gtk_window_deiconify(window_);
  }
  if (orders.askStored) Request(keeper_.Stored());
  if (orders.sendSyntheticConfigure) SendSyntheticConfigure();
}

// A synthetic ConfigureNotify of where the window is, in the root's coordinates: what a window
// manager that refuses an ask sends. GTK holds back its drawing from each ask it sends until such
// a notice comes.
void WindowBar::SendSyntheticConfigure() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (system_ != WindowSystem::X11 || !gdk) return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const Window window = GDK_WINDOW_XID(gdk);
  XWindowAttributes attributes{};
  Window child = None;
  XEvent notice{};
  if (!XGetWindowAttributes(display, window, &attributes) ||
      !XTranslateCoordinates(display, window, attributes.root, 0, 0, &notice.xconfigure.x, &notice.xconfigure.y,
                             &child))
    return;
  notice.xconfigure.type = ConfigureNotify;
  notice.xconfigure.send_event = True;
  notice.xconfigure.display = display;
  notice.xconfigure.event = window;
  notice.xconfigure.window = window;
  notice.xconfigure.width = attributes.width;
  notice.xconfigure.height = attributes.height;
  notice.xconfigure.above = None;
  XSendEvent(display, window, False, StructureNotifyMask, &notice);
}

gboolean WindowBar::OnAfterEvent(gpointer self) {
  auto* bar = static_cast<WindowBar*>(self);
  bar->afterEvent_ = 0;
  bar->CarryNow(std::exchange(bar->afterEventOrders_, {}));
  return G_SOURCE_REMOVE;
}

// One timer, set for the keeper's deadline whenever that moves.
void WindowBar::Reschedule() {
  const BarKeeper::Microseconds deadline = keeper_.Deadline();
  if (deadline == wakeAt_) return;
  if (wake_ != 0) g_source_remove(wake_);
  wake_ = 0;
  wakeAt_ = deadline;
  if (deadline == BarKeeper::kNever) return;
  const BarKeeper::Microseconds wait = std::max<BarKeeper::Microseconds>(0, deadline - g_get_monotonic_time());
  wake_ = g_timeout_add(static_cast<guint>((wait + 999) / 1000), &WindowBar::OnWake, this);
}

gboolean WindowBar::OnWake(gpointer self) {
  auto* bar = static_cast<WindowBar*>(self);
  bar->wake_ = 0;
  bar->wakeAt_ = BarKeeper::kNever;
  bar->Carry(bar->keeper_.Wake(g_get_monotonic_time()));
  return G_SOURCE_REMOVE;
}

// Where the window is now, as the window system has it (asked of the server: reports that came
// before the window was shown may predate the window manager's placing).
Place WindowBar::PlaceNow(int* height) const {
  Place now;
  gtk_window_get_position(window_, &now.left, &now.top);
  gtk_window_get_size(window_, &now.width, height);
  return now;
}

WindowStates WindowBar::StatesNow() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk ? StatesOf(gdk_window_get_state(gdk)) : WindowStates{};
}

void WindowBar::OnRealize(GtkWidget* widget, gpointer self) {
  GdkWindow* gdk = gtk_widget_get_window(widget);
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_CLOSE));
  if (static_cast<WindowBar*>(self)->system_ == WindowSystem::X11)
    gdk_window_add_filter(gdk, &WindowBar::OnXEvent, self);
}

// Each report as GDK reads it, before it is handed on: GDK reads the next event only once this
// one is handled.
GdkFilterReturn WindowBar::OnXEvent(GdkXEvent* native, GdkEvent*, gpointer self) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type == ConfigureNotify && event->xconfigure.event == event->xconfigure.window)
    static_cast<WindowBar*>(self)->reportSerial_ = event->xconfigure.serial;
  return GDK_FILTER_CONTINUE;
}

gboolean WindowBar::OnMap(GtkWidget*, GdkEvent*, gpointer self) {
  auto* bar = static_cast<WindowBar*>(self);
  int height = 0;
  bar->keeper_.Mapped(bar->PlaceNow(&height), g_get_monotonic_time());
  bar->Reschedule();
  return FALSE;
}

gboolean WindowBar::OnUnmap(GtkWidget*, GdkEvent*, gpointer self) {
  auto* bar = static_cast<WindowBar*>(self);
  bar->keeper_.Unmapped();
  bar->Reschedule();
  return FALSE;
}

gboolean WindowBar::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* bar = static_cast<WindowBar*>(self);
  const WindowStates states = bar->StatesNow();
  int height = 0;
  const Place now = bar->PlaceNow(&height);
  // Made a little taller than its bar (i3 holds floating windows to 50 px at least): the bar
  // grows to the window's height, its caption and close box centred, rather than leave an empty
  // space under it. A size the window system imposed is undone instead.
  if (bar->barHeight_ > 0) {
    const bool grow = !states.sizeImposed && !states.minimised && !bar->keeper_.ImposedHeight(height) &&
                      event->height > bar->barHeight_;
    gtk_widget_set_size_request(bar->bar_, -1, grow ? event->height : -1);
  }
  // Serials are counted on and wrap: the difference's sign tells which came first.
  const bool afterTheAsk =
      bar->system_ != WindowSystem::X11 || static_cast<long>(bar->reportSerial_ - bar->askSerial_) >= 0;
  bar->Carry(bar->keeper_.Reported(now, height, states, g_get_monotonic_time(), afterTheAsk));
  return FALSE;
}

gboolean WindowBar::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* bar = static_cast<WindowBar*>(self);
  const auto before = static_cast<GdkWindowState>(event->new_window_state ^ event->changed_mask);
  bar->Carry(bar->keeper_.StateChanged(StatesOf(before), StatesOf(event->new_window_state), g_get_monotonic_time()));
  return FALSE;
}

}  // namespace platform::gtk
