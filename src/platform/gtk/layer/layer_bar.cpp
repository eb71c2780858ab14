#include "platform/gtk/layer/layer_bar.hpp"

#include "platform/gtk/edge_resize.hpp"
#include "platform/gtk/layer/layer_surface.hpp"
#include "platform/gtk/wayland_globals.hpp"
#include "platform/gtk/window_system.hpp"
#include "relative-pointer-unstable-v1-client-protocol.h"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include <algorithm>
#include <utility>

namespace platform::gtk {

namespace {

// Only the pointer's own coming to the bar and going from it: not its going over to the close box
// or the title, inside the bar (told by their own windows too), nor the crossings a grab makes (a
// press, a drag).
bool CrossesTheBar(GtkWidget* widget, const GdkEventCrossing* event) {
  return event->window == gtk_widget_get_window(widget) && event->detail != GDK_NOTIFY_INFERIOR &&
         event->detail != GDK_NOTIFY_VIRTUAL && event->mode == GDK_CROSSING_NORMAL;
}

// A press taken before the title bar's own handling.
GtkGesture* PressBefore(GtkWindow* window, guint button, GCallback pressed, gpointer data) {
  GtkGesture* press = gtk_gesture_multi_press_new(GTK_WIDGET(window));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), button);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(press, "pressed", pressed, data);
  return press;
}

// Where a pointer event happened, on the bar's own window (it may be told on a child's).
void OnTheBar(const GdkEvent* event, GdkWindow* bar, double* x, double* y) {
  gdk_event_get_coords(event, x, y);
  for (GdkWindow* window = gdk_event_get_window(event); window && window != bar; window = gdk_window_get_parent(window))
    gdk_window_coords_to_parent(window, *x, *y, x, y);
}

}  // namespace

LayerBar::LayerBar(GtkWindow* window, Place asked)
    : window_(window), keeper_(asked, WindowSystem::LayerSurface), keyboard_(LayerShellVersion() >= 4) {
  MakeLayerSurface(window_);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  BindGlobals(gdk_wayland_display_get_wl_display(display),
              {{&zwp_relative_pointer_manager_v1_interface, 1, reinterpret_cast<void**>(&relativePointers_)},
               {&wl_seat_interface, 1, reinterpret_cast<void**>(&seat_)}});
  if (seat_) {
    static const wl_seat_listener listener{&LayerBar::OnSeatCapabilities, [](void*, wl_seat*, const char*) {}};
    wl_seat_add_listener(seat_, &listener, this);
  }
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                                 GDK_LEAVE_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK | GDK_TOUCH_MASK);
  // Made first, so that it sees each press before the drag claims it for itself.
  keyboardPress_ = PressBefore(window_, 0, G_CALLBACK(&LayerBar::OnPressedForKeyboard), this);
  dragPress_ = PressBefore(window_, GDK_BUTTON_PRIMARY, G_CALLBACK(&LayerBar::OnDragPressed), this);
  g_signal_connect(window_, "button-release-event", G_CALLBACK(&LayerBar::OnDragReleased), this);
  g_signal_connect(window_, "touch-event", G_CALLBACK(&LayerBar::OnTouch), this);
  g_signal_connect(window_, "enter-notify-event", G_CALLBACK(&LayerBar::OnPointerIn), this);
  g_signal_connect(window_, "leave-notify-event", G_CALLBACK(&LayerBar::OnPointerOut), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(&LayerBar::OnKeyboardCame), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(&LayerBar::OnKeyboardGone), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(&LayerBar::OnKeyboardGone), this);
  g_signal_connect(display, "monitor-removed", G_CALLBACK(&LayerBar::OnOutputGone), this);
  // After the keyboard's: hidden, the bar gives the keyboard back first.
  g_signal_connect(window_, "map-event", G_CALLBACK(&LayerBar::OnMap), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(&LayerBar::OnUnmap), this);
}

LayerBar::~LayerBar() {
  if (lookAgain_ != 0) g_source_remove(lookAgain_);
  EndDragging();
  g_signal_handlers_disconnect_by_data(gtk_widget_get_display(GTK_WIDGET(window_)), this);
  g_signal_handlers_disconnect_by_data(window_, this);
  for (GtkGesture* press : {keyboardPress_, dragPress_}) {
    g_signal_handlers_disconnect_by_data(press, this);
    g_object_unref(press);
  }
  ForgetRelativeMotion();
  if (touch_) wl_touch_destroy(touch_);
  if (seat_) wl_seat_destroy(seat_);
  if (relativePointers_) zwp_relative_pointer_manager_v1_destroy(relativePointers_);
}

// ---- where it is shown ----

std::vector<Area> LayerBar::Outputs() const {
  std::vector<Area> outputs;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle r{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
    outputs.push_back({r.x, r.y, r.width, r.height});
  }
  return outputs;
}

void LayerBar::Ask(Place place) {
  keeper_.Ask(place, g_get_monotonic_time());
  ShowAt(place);
}

void LayerBar::SetBarHeight(int height) {
  height_ = height;
  keeper_.SetBarHeight(height);
  // Its close box and the least of its title GTK lays out: the narrowest a drag makes it.
  int narrowest = 1;
  gtk_widget_get_preferred_width(GTK_WIDGET(window_), &narrowest, nullptr);
  keeper_.SetNarrowest(std::max(1, narrowest));
}

void LayerBar::ShowAt(Place place) {
  const std::vector<Area> outputs = Outputs();
  const LayerPlacement at = OnOutputs(place, height_, outputs);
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

gboolean LayerBar::OnMap(GtkWidget*, GdkEvent*, gpointer self) {
  auto* bar = static_cast<LayerBar*>(self);
  // The map GDK tells of comes after the call that made the surface anew.
  if (std::exchange(bar->remapping_, false)) return FALSE;
  bar->FollowRelativeMotion(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(bar->window_))));
  bar->keeper_.Mapped(bar->keeper_.LayerShown(), g_get_monotonic_time());
  return FALSE;
}

gboolean LayerBar::OnUnmap(GtkWidget*, GdkEvent*, gpointer self) {
  auto* bar = static_cast<LayerBar*>(self);
  if (!bar->remapping_) bar->keeper_.Unmapped();
  return FALSE;
}

// The compositor takes a layer surface away with its output: shown again on the outputs there
// are, where the stored place is, or on the first.
void LayerBar::OnOutputGone(GdkDisplay*, GdkMonitor*, gpointer self) {
  auto* input = static_cast<LayerBar*>(self);
  GtkWidget* window = GTK_WIDGET(input->window_);
  if (!gtk_widget_get_visible(window)) return;
  gtk_widget_hide(window);
  input->ShowAt(input->keeper_.Stored());
  gtk_widget_show(window);
}

// ---- the keyboard ----

void LayerBar::CarryKeyboard(KeyboardKeeper::Orders orders) {
  if (orders.ask) {
    constexpr GtkLayerShellKeyboardMode kModes[] = {GTK_LAYER_SHELL_KEYBOARD_MODE_NONE,
                                                    GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND,
                                                    GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE};
    gtk_layer_set_keyboard_mode(window_, kModes[static_cast<int>(*orders.ask)]);
  }
  if (orders.leaveTheScreen && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    gtk_widget_hide(GTK_WIDGET(window_));
    gtk_widget_show(GTK_WIDGET(window_));
  }
  if (orders.lookAgain && lookAgain_ == 0)
    lookAgain_ = g_timeout_add(KeyboardKeeper::kLookAgainAfter, &LayerBar::OnLookAgain, this);
}

gboolean LayerBar::OnLookAgain(gpointer self) {
  auto* bar = static_cast<LayerBar*>(self);
  bar->lookAgain_ = 0;
  bar->CarryKeyboard(bar->keyboard_.KeyboardStillHere(bar->dragging_));
  return G_SOURCE_REMOVE;
}

gboolean LayerBar::OnPointerIn(GtkWidget* widget, GdkEventCrossing* event, gpointer self) {
  auto* input = static_cast<LayerBar*>(self);
  input->FollowRelativeMotion(gdk_event_get_seat(reinterpret_cast<GdkEvent*>(event)));
  if (CrossesTheBar(widget, event)) input->CarryKeyboard(input->keyboard_.PointerIn());
  return FALSE;
}

gboolean LayerBar::OnPointerOut(GtkWidget* widget, GdkEventCrossing* event, gpointer self) {
  auto* input = static_cast<LayerBar*>(self);
  if (CrossesTheBar(widget, event)) input->CarryKeyboard(input->keyboard_.PointerOut());
  return FALSE;
}

void LayerBar::OnPressedForKeyboard(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer self) {
  auto* input = static_cast<LayerBar*>(self);
  input->CarryKeyboard(input->keyboard_.Pressed());
}

gboolean LayerBar::OnKeyboardCame(GtkWidget*, GdkEvent*, gpointer self) {
  auto* input = static_cast<LayerBar*>(self);
  input->CarryKeyboard(input->keyboard_.KeyboardCame(input->touchPoint_.down));
  return FALSE;
}

// The keyboard gone elsewhere, or the bar hidden.
gboolean LayerBar::OnKeyboardGone(GtkWidget*, GdkEvent*, gpointer self) {
  auto* input = static_cast<LayerBar*>(self);
  input->CarryKeyboard(input->keyboard_.KeyboardGone());
  return FALSE;
}

// ---- the drag ----

// From the layer surface's showing, or where the seat had no pointer then, from the pointer's
// coming in: a program that reads its events late learns of the pointer's coming in, the press and
// the travel at once, and the travel is told only once asked for. A pointer unplugged and another
// plugged in (a mouse woken, a KVM switch) is a new one, whose travel is asked for as it comes in.
void LayerBar::FollowRelativeMotion(GdkSeat* seat) {
  if (!relativePointers_ || !seat) return;
  GdkDevice* device = gdk_seat_get_pointer(seat);
  wl_pointer* pointer = device ? gdk_wayland_device_get_wl_pointer(device) : nullptr;
  if (!pointer || (relativePointer_ && relativePointerFor_ == pointer)) return;
  ForgetRelativeMotion();
  relativePointer_ = zwp_relative_pointer_manager_v1_get_relative_pointer(relativePointers_, pointer);
  relativePointerFor_ = pointer;
  static const zwp_relative_pointer_v1_listener listener{&LayerBar::OnRelativeMotion};
  zwp_relative_pointer_v1_add_listener(relativePointer_, &listener, this);
}

void LayerBar::ForgetRelativeMotion() {
  if (relativePointer_) zwp_relative_pointer_v1_destroy(relativePointer_);
  relativePointer_ = nullptr;
  relativePointerFor_ = nullptr;
}

// The seat's pointer gone: GTK lets go of its wl_pointer, and the one it makes for the next
// pointer may be at the same address, which would pass for the old one whose travel is told no
// more.
void LayerBar::OnSeatCapabilities(void* self, wl_seat*, uint32_t capabilities) {
  auto* input = static_cast<LayerBar*>(self);
  if (!(capabilities & WL_SEAT_CAPABILITY_POINTER)) input->ForgetRelativeMotion();
  const bool touch = (capabilities & WL_SEAT_CAPABILITY_TOUCH) != 0;
  if (touch && !input->touch_) {
    input->touch_ = wl_seat_get_touch(input->seat_);
    static const wl_touch_listener listener{&LayerBar::OnTouchDown,
                                            &LayerBar::OnTouchUp,
                                            &LayerBar::OnTouchMotion,
                                            [](void*, wl_touch*) {},
                                            &LayerBar::OnTouchCancel,
                                            [](void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {},
                                            [](void*, wl_touch*, int32_t, wl_fixed_t) {}};
    wl_touch_add_listener(input->touch_, &listener, input);
  } else if (!touch && input->touch_) {
    wl_touch_destroy(std::exchange(input->touch_, nullptr));
    input->touchPoint_ = {};
  }
}

void LayerBar::OnTouchDown(void* self, wl_touch*, uint32_t, uint32_t, wl_surface* surface, int32_t id, int32_t x,
                           int32_t y) {
  auto* input = static_cast<LayerBar*>(self);
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(input->window_));
  // The same finger coming down again was lifted unseen (off a surface made anew since).
  const bool another = input->touchPoint_.down && input->touchPoint_.id != id;
  if (another || !window || surface != gdk_wayland_window_get_wl_surface(window)) return;
  input->touchPoint_ = {true, id, wl_fixed_to_double(x), wl_fixed_to_double(y)};
}

void LayerBar::OnTouchUp(void* self, wl_touch*, uint32_t, uint32_t, int32_t id) {
  auto* input = static_cast<LayerBar*>(self);
  if (input->touchPoint_.down && input->touchPoint_.id == id) input->touchPoint_.down = false;
}

void LayerBar::OnTouchMotion(void* self, wl_touch*, uint32_t, int32_t id, int32_t x, int32_t y) {
  auto* input = static_cast<LayerBar*>(self);
  if (!input->touchPoint_.down || input->touchPoint_.id != id) return;
  input->touchPoint_.x = wl_fixed_to_double(x);
  input->touchPoint_.y = wl_fixed_to_double(y);
}

void LayerBar::OnTouchCancel(void* self, wl_touch*) { static_cast<LayerBar*>(self)->touchPoint_.down = false; }

void LayerBar::OnDragPressed(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble y, gpointer self) {
  auto* input = static_cast<LayerBar*>(self);
  const GdkEvent* event = gtk_gesture_get_last_event(
      GTK_GESTURE(gesture), gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture)));
  // A press on the close box is the button's, wherever it is drawn.
  const std::optional<Grip> grip = GripOf(GTK_WIDGET(input->window_), event, x);
  if (!event || !grip) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
    return;
  }
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  input->EndDragging();  // one whose release never came here (the compositor took the pointer)
  input->byTouch_ = event->type == GDK_TOUCH_BEGIN;
  if (!input->byTouch_) input->FollowRelativeMotion(gdk_event_get_seat(event));
  // Where the pointer is by now, as far as told: a program that reads its events late has read the
  // moves after the press already, and the surface has not moved since.
  input->dragDevice_ = gdk_event_get_device(event);
  double nowX = x, nowY = y;
  if (input->StillHeld()) input->HeldAt(&nowX, &nowY);
  const Place shown = input->keeper_.LayerShown();
  input->pointer_.Pressed(x, y, nowX, nowY, shown);
  input->keeper_.BeginDrag(*grip, shown.left + x, shown.top + y, input->Outputs());
  input->dragging_ = true;
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(input->window_))) {
    input->painted_ = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(&LayerBar::OnPainted), input);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
  }
  input->Follow();
  // The drag is followed from here on (the pointer's moves, the release): the gestures forget the
  // press at once, or they would take the next press as part of this one (a double click's second
  // press, unseen by the keyboard's, which the claim denied it).
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(input->keyboardPress_));
}

// The surface where the pointer has taken it.
void LayerBar::Follow() {
  const std::optional<Place> to = keeper_.DragBy(pointer_.Dx(), pointer_.Dy());
  if (!to) return;
  ShowAt(*to);
  pointer_.Asked(keeper_.LayerShown());
}

// Whether the button that took hold is held still, as far as the compositor has told: its release
// is handled after the travel and places told since, which are the pointer's own and not the
// drag's (a click on the bar and a quick move away would take the bar along).
bool LayerBar::StillHeld() const {
  if (byTouch_) return touchPoint_.down;
  GdkModifierType mask{};
  if (dragDevice_) gdk_device_get_state(dragDevice_, gtk_widget_get_window(GTK_WIDGET(window_)), nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

void LayerBar::HeldAt(double* x, double* y) const {
  if (byTouch_) {
    *x = touchPoint_.x;
    *y = touchPoint_.y;
  } else {
    gdk_window_get_device_position_double(gtk_widget_get_window(GTK_WIDGET(window_)), dragDevice_, x, y, nullptr);
  }
}

// The drag's syncs awaited are no longer wanted.
void LayerBar::EndDragging() {
  dragging_ = false;
  dragDevice_ = nullptr;
  byTouch_ = false;
  if (painted_ != 0) {
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_)))
      g_signal_handler_disconnect(clock, painted_);
    painted_ = 0;
  }
  for (const std::unique_ptr<Sync>& sync : syncs_) wl_callback_destroy(sync->callback);
  syncs_.clear();
}

void LayerBar::OnRelativeMotion(void* self, zwp_relative_pointer_v1*, uint32_t, uint32_t, int32_t dx, int32_t dy,
                                int32_t, int32_t) {
  auto* input = static_cast<LayerBar*>(self);
  // Before the press is handled, the travel is in the pointer's place at the press.
  if (!input->dragging_ || input->byTouch_ || !input->StillHeld()) return;
  input->pointer_.RelativeMotion(wl_fixed_to_double(dx), wl_fixed_to_double(dy));
  input->Follow();
}

// After each frame committed while dragged: the compositor is asked for a sync, which comes
// once it has taken that commit (see PointerMotion). A frame is asked for after each, drawn or not:
// a pointer that tells only where it is is read as those are done, and the bar draws no frame of its
// own while it stands still.
void LayerBar::OnPainted(LayerBar* self, GdkFrameClock* clock) {
  if (!self->dragging_) return;
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
  self->pointer_.Committed();
  wl_display* display = gdk_wayland_display_get_wl_display(gtk_widget_get_display(GTK_WIDGET(self->window_)));
  auto sync = std::make_unique<Sync>(Sync{self, wl_display_sync(display)});
  static const wl_callback_listener listener{&LayerBar::OnSyncDone};
  wl_callback_add_listener(sync->callback, &listener, sync.get());
  self->syncs_.push_back(std::move(sync));
}

void LayerBar::OnSyncDone(void* data, wl_callback*, uint32_t) {
  auto* sync = static_cast<Sync*>(data);
  LayerBar* input = sync->input;
  wl_callback_destroy(sync->callback);
  std::erase_if(input->syncs_, [sync](const std::unique_ptr<Sync>& a) { return a.get() == sync; });
  // Once let go, the release's own place is the last.
  if (!input->StillHeld()) return;
  double x = 0, y = 0;
  input->HeldAt(&x, &y);
  if (input->pointer_.SyncDone(x, y)) input->Follow();
}

gboolean LayerBar::OnDragReleased(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* input = static_cast<LayerBar*>(self);
  if (!input->dragging_ || input->byTouch_ || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  input->LetGo(reinterpret_cast<GdkEvent*>(event));
  return TRUE;
}

// The first finger's (the one GTK makes a pointer of): the others neither drag nor hold the bar.
gboolean LayerBar::OnTouch(GtkWidget*, GdkEventTouch* event, gpointer self) {
  auto* input = static_cast<LayerBar*>(self);
  if (!event->emulating_pointer) return FALSE;
  if (event->type == GDK_TOUCH_BEGIN) input->CarryKeyboard(input->keyboard_.TouchDown());
  if (event->type != GDK_TOUCH_END && event->type != GDK_TOUCH_CANCEL) return FALSE;
  const bool dragged = input->dragging_ && input->byTouch_;
  if (dragged) input->LetGo(reinterpret_cast<GdkEvent*>(event));
  input->CarryKeyboard(input->keyboard_.TouchUp());
  return dragged;
}

void LayerBar::LetGo(const GdkEvent* event) {
  // A busy program may read the release before the answers that would have told it the places
  // before it: the last of them is the release's own.
  double x = 0, y = 0;
  OnTheBar(event, gtk_widget_get_window(GTK_WIDGET(window_)), &x, &y);
  if (pointer_.Released(x, y)) Follow();
  EndDragging();
  keeper_.EndDrag();
}

}  // namespace platform::gtk
