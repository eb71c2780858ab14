#include "platform/gtk/kept_bar.hpp"

#include "platform/gtk/edge_resize.hpp"
#include "platform/gtk/layer_shell.hpp"
#include "platform/gtk/wayland_globals.hpp"
#include "relative-pointer-unstable-v1-client-protocol.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include <algorithm>
#include <utility>

namespace platform::gtk {

namespace {

constexpr GdkWindowState kSizeImposing =
    static_cast<GdkWindowState>(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);

WindowStates StatesOf(GdkWindowState state) {
  return {(state & kSizeImposing) != 0, (state & GDK_WINDOW_STATE_ICONIFIED) != 0};
}

WindowSystem SystemOf(GtkWindow* window) {
  if (LayerSurfaces()) return WindowSystem::LayerSurface;
  return GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))) ? WindowSystem::X11
                                                                         : WindowSystem::WaylandToplevel;
}

// The compositor's maker of relative pointers, if it has one.
zwp_relative_pointer_manager_v1* RelativePointers(GdkDisplay* display) {
  zwp_relative_pointer_manager_v1* manager = nullptr;
  BindGlobals(gdk_wayland_display_get_wl_display(display),
              {{&zwp_relative_pointer_manager_v1_interface, 1, reinterpret_cast<void**>(&manager)}});
  return manager;
}

}  // namespace

KeptBar::KeptBar(GtkWindow* window, GtkWidget* bar, Place asked)
    : window_(window), bar_(bar), system_(SystemOf(window)), keeper_(asked, system_) {
  // A small window of its own kind, which tiling window managers float (i3 tiles normal windows).
  // Openbox takes no notice of the functions a window asks for: it takes minimising and maximising
  // away only from toolbars and menus, and offers them in its window menu to all others. There the
  // bar is a toolbar, which it floats, keeps above and lets take the keyboard as it does a utility.
  GdkScreen* screen = gdk_screen_get_default();
  const bool openbox =
      GDK_IS_X11_SCREEN(screen) && g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "Openbox") == 0;
  gtk_window_set_type_hint(window, openbox ? GDK_WINDOW_TYPE_HINT_TOOLBAR : GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_widget_add_events(GTK_WIDGET(window), GDK_STRUCTURE_MASK);
  if (LayerSurface()) FollowTheUsersHand();
  g_signal_connect(window, "realize", G_CALLBACK(&KeptBar::OnRealize), this);
  g_signal_connect(window, "map-event", G_CALLBACK(&KeptBar::OnMap), this);
  g_signal_connect(window, "unmap-event", G_CALLBACK(&KeptBar::OnUnmap), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(&KeptBar::OnConfigure), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(&KeptBar::OnWindowState), this);
}

KeptBar::~KeptBar() {
  if (LayerSurface()) EndDragging();
  for (guint* source : {&wake_, &afterEvent_}) {
    if (*source != 0) g_source_remove(*source);
    *source = 0;
  }
  g_signal_handlers_disconnect_by_data(gtk_widget_get_display(GTK_WIDGET(window_)), this);
  if (travel_) zwp_relative_pointer_v1_destroy(travel_);
  if (relativePointers_) zwp_relative_pointer_manager_v1_destroy(relativePointers_);
  if (GObject* press = G_OBJECT(g_object_get_data(G_OBJECT(window_), "tiverlank-drag-press")))
    g_signal_handlers_disconnect_by_data(press, this);
  g_signal_handlers_disconnect_by_data(window_, this);
}

// A layer surface: moved and widened by the program as the pointer goes, as the compositor does
// neither for it.
void KeptBar::FollowTheUsersHand() {
  MakeLayerSurface(window_);
  relativePointers_ = RelativePointers(gtk_widget_get_display(GTK_WIDGET(window_)));
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK);
  // The press is taken before the title bar's own handling.
  GtkGesture* press = gtk_gesture_multi_press_new(GTK_WIDGET(window_));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_PRIMARY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(press, "pressed", G_CALLBACK(&KeptBar::OnDragPressed), this);
  g_object_set_data_full(G_OBJECT(window_), "tiverlank-drag-press", press, g_object_unref);
  g_signal_connect(window_, "button-release-event", G_CALLBACK(&KeptBar::OnDragReleased), this);
  g_signal_connect(window_, "enter-notify-event", G_CALLBACK(&KeptBar::OnPointerIn), this);
  g_signal_connect(gtk_widget_get_display(GTK_WIDGET(window_)), "monitor-removed",
                   G_CALLBACK(&KeptBar::OnOutputGone), this);
}

void KeptBar::Ask(Place place) {
  keeper_.Ask(place, g_get_monotonic_time());
  Request(place);
  Reschedule();
}

void KeptBar::SetBarHeight(int height) {
  barHeight_ = height;
  keeper_.SetBarHeight(height);
  // Its close box and the least of its title GTK lays out: the narrowest a window manager
  // lets it be on X11 too.
  int narrowest = 1;
  gtk_widget_get_preferred_width(GTK_WIDGET(window_), &narrowest, nullptr);
  keeper_.SetNarrowest(std::max(1, narrowest));
}

void KeptBar::Request(Place place) {
  if (LayerSurface()) {
    RequestOnOutput(place);
    return;
  }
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

void KeptBar::Carry(BarKeeper::Orders orders) {
  if (orders.afterThisEvent) {
    afterEventOrders_.leaveStates |= orders.leaveStates;
    afterEventOrders_.askStored |= orders.askStored;
    afterEventOrders_.answerTheAsk |= orders.answerTheAsk;
    if (afterEvent_ == 0) afterEvent_ = g_idle_add(&KeptBar::OnAfterEvent, this);
  } else {
    CarryNow(orders);
  }
  Reschedule();
}

void KeptBar::CarryNow(BarKeeper::Orders orders) {
  if (orders.leaveStates) {
    // Unasked too: Weston never says it maximised the window.
    gtk_window_unmaximize(window_);
    gtk_window_unfullscreen(window_);
    if (StatesNow().minimised) gtk_window_deiconify(window_);
  }
  if (orders.askStored) Request(keeper_.Stored());
  if (orders.answerTheAsk) AnswerTheAsk();
}

// A synthetic ConfigureNotify of where the window is, in the root's coordinates: what a window
// manager that refuses an ask sends. GTK holds back its drawing from each ask it sends until such
// a notice comes.
void KeptBar::AnswerTheAsk() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (system_ != WindowSystem::X11 || !gdk) return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const Window window = GDK_WINDOW_XID(gdk);
  XWindowAttributes attributes{};
  Window child = None;
  XEvent notice{};
  if (!XGetWindowAttributes(display, window, &attributes) ||
      !XTranslateCoordinates(display, window, attributes.root, 0, 0, &notice.xconfigure.x, &notice.xconfigure.y, &child))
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

gboolean KeptBar::OnAfterEvent(gpointer self) {
  auto* bar = static_cast<KeptBar*>(self);
  bar->afterEvent_ = 0;
  bar->CarryNow(std::exchange(bar->afterEventOrders_, {}));
  return G_SOURCE_REMOVE;
}

// One timer, set for the keeper's deadline whenever that moves.
void KeptBar::Reschedule() {
  const BarKeeper::Microseconds deadline = keeper_.Deadline();
  if (deadline == wakeAt_) return;
  if (wake_ != 0) g_source_remove(wake_);
  wake_ = 0;
  wakeAt_ = deadline;
  if (deadline == BarKeeper::kNever) return;
  const BarKeeper::Microseconds wait = std::max<BarKeeper::Microseconds>(0, deadline - g_get_monotonic_time());
  wake_ = g_timeout_add(static_cast<guint>((wait + 999) / 1000), &KeptBar::OnWake, this);
}

gboolean KeptBar::OnWake(gpointer self) {
  auto* bar = static_cast<KeptBar*>(self);
  bar->wake_ = 0;
  bar->wakeAt_ = BarKeeper::kNever;
  bar->Carry(bar->keeper_.Wake(g_get_monotonic_time()));
  return G_SOURCE_REMOVE;
}

// Where the window is now, as the window system has it (asked of the server: reports that came
// before the window was shown may predate the window manager's placing).
Place KeptBar::PlaceNow(int* height) const {
  Place now;
  gtk_window_get_position(window_, &now.left, &now.top);
  gtk_window_get_size(window_, &now.width, height);
  return now;
}

WindowStates KeptBar::StatesNow() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk ? StatesOf(gdk_window_get_state(gdk)) : WindowStates{};
}

void KeptBar::OnRealize(GtkWidget* widget, gpointer) {
  gdk_window_set_functions(gtk_widget_get_window(widget),
                           static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_CLOSE));
}

gboolean KeptBar::OnMap(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* bar = static_cast<KeptBar*>(self);
  // The map GDK tells of comes after the call that made the surface anew.
  if (std::exchange(bar->remapping_, false)) return FALSE;
  bar->FollowTheTravel(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  int height = 0;
  bar->keeper_.Mapped(bar->PlaceNow(&height), g_get_monotonic_time());
  bar->Reschedule();
  return FALSE;
}

gboolean KeptBar::OnUnmap(GtkWidget*, GdkEvent*, gpointer self) {
  auto* bar = static_cast<KeptBar*>(self);
  if (bar->remapping_) return FALSE;
  bar->keeper_.Unmapped();
  bar->Reschedule();
  return FALSE;
}

gboolean KeptBar::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* bar = static_cast<KeptBar*>(self);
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
  bar->Carry(bar->keeper_.Reported(now, height, states, g_get_monotonic_time()));
  return FALSE;
}

gboolean KeptBar::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* bar = static_cast<KeptBar*>(self);
  const auto before = static_cast<GdkWindowState>(event->new_window_state ^ event->changed_mask);
  bar->Carry(bar->keeper_.StateChanged(StatesOf(before), StatesOf(event->new_window_state), g_get_monotonic_time()));
  return FALSE;
}

// ---- a layer surface ----

std::vector<Area> KeptBar::Outputs() const {
  std::vector<Area> outputs;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle r{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    outputs.push_back({r.x, r.y, r.width, r.height});
  }
  return outputs;
}

void KeptBar::RequestOnOutput(Place place) {
  const std::vector<Area> outputs = Outputs();
  const LayerPlacement at = OnOutputs(place, barHeight_, outputs);
  Place shown{at.left, at.top, at.width};
  if (!outputs.empty()) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    // Onto another output, gtk-layer-shell makes the surface anew: a drag under way goes on with
    // the new one, as the compositor hands it the pointer.
    GdkMonitor* monitor = gdk_display_get_monitor(display, at.output);
    if (dragging_ && gtk_layer_get_monitor(window_) != monitor) remapping_ = true;
    gtk_layer_set_monitor(window_, monitor);
    shown.left += outputs[static_cast<std::size_t>(at.output)].left;
    shown.top += outputs[static_cast<std::size_t>(at.output)].top;
  }
  gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT, at.left);
  gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_TOP, at.top);
  // A layer surface is as wide as the window asks to be, not as wide as it is resized.
  gtk_widget_set_size_request(GTK_WIDGET(window_), shown.width, -1);
  keeper_.LayerShownAt(shown);
}

// The compositor takes a layer surface away with its output: shown again on the outputs there
// are, where the stored place is, or on the first.
void KeptBar::OnOutputGone(GdkDisplay*, GdkMonitor*, gpointer self) {
  auto* bar = static_cast<KeptBar*>(self);
  if (!gtk_widget_get_visible(GTK_WIDGET(bar->window_))) return;
  gtk_widget_hide(GTK_WIDGET(bar->window_));
  bar->RequestOnOutput(bar->keeper_.Stored());
  gtk_widget_show(GTK_WIDGET(bar->window_));
}

// From the layer surface's showing, or where the seat had no pointer then, from the pointer's
// coming in: a program that reads its events late learns of the pointer's coming in, the press and
// the travel at once, and the travel is told only once asked for. A pointer unplugged and another
// plugged in (a mouse woken, a KVM switch) is a new one, whose travel is asked for as it comes in.
void KeptBar::FollowTheTravel(GdkSeat* seat) {
  if (!relativePointers_ || !seat) return;
  GdkDevice* device = gdk_seat_get_pointer(seat);
  wl_pointer* pointer = device ? gdk_wayland_device_get_wl_pointer(device) : nullptr;
  if (!pointer || (travel_ && travelFor_ == pointer)) return;
  if (travel_) zwp_relative_pointer_v1_destroy(travel_);
  travel_ = zwp_relative_pointer_manager_v1_get_relative_pointer(relativePointers_, pointer);
  travelFor_ = pointer;
  static const zwp_relative_pointer_v1_listener listener{&KeptBar::OnPointerTravel};
  zwp_relative_pointer_v1_add_listener(travel_, &listener, this);
}

gboolean KeptBar::OnPointerIn(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  static_cast<KeptBar*>(self)->FollowTheTravel(gdk_event_get_seat(reinterpret_cast<GdkEvent*>(event)));
  return FALSE;
}

void KeptBar::OnDragPressed(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble y, gpointer self) {
  auto* bar = static_cast<KeptBar*>(self);
  const GdkEvent* event = gtk_gesture_get_last_event(
      GTK_GESTURE(gesture), gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture)));
  // A finger begins no drag: once it is down, GTK passes none of its moves nor its lifting to the
  // bar's gestures (seen on KWin 5.27), and such a drag would never end.
  if (event && event->type == GDK_TOUCH_BEGIN) return;
  // A press on the close box is the button's, wherever it is drawn.
  const std::optional<Grip> grip = GripOf(GTK_WIDGET(bar->window_), event, x);
  if (!event || !grip) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
    return;
  }
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  bar->FollowTheTravel(gdk_event_get_seat(event));
  // Where the pointer is by now, as far as told: a program that reads its events late has read the
  // moves after the press already, and the surface has not moved since.
  double nowX = x, nowY = y;
  if (GdkDevice* device = gdk_event_get_device(event))
    gdk_window_get_device_position_double(gtk_widget_get_window(GTK_WIDGET(bar->window_)), device, &nowX, &nowY,
                                          nullptr);
  const Place shown = bar->keeper_.LayerShown();
  bar->pointer_.Pressed(x, y, nowX, nowY, shown);
  bar->keeper_.BeginDrag(*grip, shown.left + x, shown.top + y, bar->Outputs());
  bar->EndDragging();  // one whose release never came here (the compositor took the pointer)
  bar->dragging_ = true;
  bar->dragDevice_ = gdk_event_get_device(event);
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(bar->window_))) {
    bar->painted_ = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(&KeptBar::OnPainted), bar);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
  }
  bar->Follow();
  // The drag is followed from here on (the pointer's moves, the release): the gestures forget the
  // press at once, or they would take the next press as part of this one.
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
  PressClaimed(bar->window_);
}

// The surface where the pointer has taken it.
void KeptBar::Follow() {
  const std::optional<Place> to = keeper_.DragBy(pointer_.Dx(), pointer_.Dy());
  if (!to) return;
  RequestOnOutput(*to);
  pointer_.Asked(keeper_.LayerShown());
}

// The drag's answers awaited are no longer wanted.
void KeptBar::EndDragging() {
  dragging_ = false;
  dragDevice_ = nullptr;
  if (painted_ != 0) {
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_))) g_signal_handler_disconnect(clock, painted_);
    painted_ = 0;
  }
  for (const std::unique_ptr<Answer>& answer : answers_) wl_callback_destroy(answer->callback);
  answers_.clear();
}

void KeptBar::OnPointerTravel(void* self, zwp_relative_pointer_v1*, uint32_t, uint32_t, int32_t dx, int32_t dy,
                              int32_t, int32_t) {
  auto* bar = static_cast<KeptBar*>(self);
  // Before the press is handled, the travel is in the pointer's place at the press.
  if (!bar->dragging_) return;
  bar->pointer_.Travelled(wl_fixed_to_double(dx), wl_fixed_to_double(dy));
  bar->Follow();
}

// After each frame committed while dragged: the compositor is asked for an answer, which comes
// once it has taken that commit (see PointerTravel). A frame is asked for after each, drawn or not:
// a pointer that tells only where it is is read at those answers, and the bar draws no frame of its
// own while it stands still.
void KeptBar::OnPainted(KeptBar* self, GdkFrameClock* clock) {
  if (!self->dragging_) return;
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
  self->pointer_.Committed();
  wl_display* display = gdk_wayland_display_get_wl_display(gtk_widget_get_display(GTK_WIDGET(self->window_)));
  auto answer = std::make_unique<Answer>(Answer{self, wl_display_sync(display)});
  static const wl_callback_listener listener{&KeptBar::OnAnswered};
  wl_callback_add_listener(answer->callback, &listener, answer.get());
  self->answers_.push_back(std::move(answer));
}

void KeptBar::OnAnswered(void* data, wl_callback*, uint32_t) {
  auto* answer = static_cast<Answer*>(data);
  KeptBar* bar = answer->bar;
  double x = 0, y = 0;
  gdk_window_get_device_position_double(gtk_widget_get_window(GTK_WIDGET(bar->window_)), bar->dragDevice_, &x, &y,
                                        nullptr);
  const bool moved = bar->pointer_.Answered(x, y);
  wl_callback_destroy(answer->callback);
  std::erase_if(bar->answers_, [answer](const std::unique_ptr<Answer>& a) { return a.get() == answer; });
  if (moved) bar->Follow();
}

gboolean KeptBar::OnDragReleased(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* bar = static_cast<KeptBar*>(self);
  if (!bar->dragging_ || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  bar->EndDragging();
  bar->keeper_.EndDrag();
  return TRUE;
}

}  // namespace platform::gtk
