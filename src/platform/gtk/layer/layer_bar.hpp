#pragma once
// The bar as a layer surface, where the compositor offers them: placed by the program, on the
// output that holds its place, and moved and widened by the program as the user drags it (by a
// pointer or a touch), since the compositor moves a layer surface only where its margins say; and
// who has the keyboard. The GTK and Wayland wiring only: where a drag takes the bar is the
// BarKeeper's, how far the pointer moved is PointerMotion's, and when the keyboard is asked for is
// the KeyboardKeeper's.
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "platform/gtk/bar_placement.hpp"
#include "platform/gtk/rules/bar_keeper.hpp"
#include "platform/gtk/rules/keyboard_keeper.hpp"
#include "platform/gtk/rules/pointer_motion.hpp"

struct wl_callback;
struct wl_pointer;
struct wl_seat;
struct wl_surface;
struct wl_touch;
struct zwp_relative_pointer_v1;
struct zwp_relative_pointer_manager_v1;

namespace platform::gtk {

class LayerBar : public BarPlacement {
 public:
  // Makes the window a layer surface and takes its events from now on; before it is realised.
  // The window outlives this.
  LayerBar(GtkWindow* window, Place asked);
  ~LayerBar() override;
  LayerBar(const LayerBar&) = delete;
  LayerBar& operator=(const LayerBar&) = delete;

  // Shown at once where it is asked (layout pixels), on the output that holds the place.
  void Ask(Place place) override;
  Place Stored() const override { return keeper_.Stored(); }
  void SetBarHeight(int height) override;

 private:
  // Shows the bar at `place`, on the output that holds it.
  void ShowAt(Place place);
  std::vector<Area> Outputs() const;
  void FollowRelativeMotion(GdkSeat* seat);
  void ForgetRelativeMotion();
  void Follow();
  bool StillHeld() const;
  // Where the pointer or finger that holds the bar is on the surface, as far as told.
  void HeldAt(double* x, double* y) const;
  void LetGo(const GdkEvent* event);
  void EndDragging();
  void CarryKeyboard(KeyboardKeeper::Orders orders);

  // A map or an unmap of the surface made anew on another output during a drag is not the bar's.
  static gboolean OnMap(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnUnmap(GtkWidget*, GdkEvent*, gpointer self);
  static void OnOutputGone(GdkDisplay*, GdkMonitor*, gpointer self);
  static gboolean OnPointerIn(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static gboolean OnPointerOut(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static void OnPressedForKeyboard(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer self);
  static gboolean OnKeyboardCame(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnKeyboardGone(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnLookAgain(gpointer self);
  static void OnDragPressed(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble y, gpointer self);
  static gboolean OnDragReleased(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnTouch(GtkWidget*, GdkEventTouch* event, gpointer self);
  static void OnTouchDown(void* self, wl_touch*, uint32_t, uint32_t, wl_surface* surface, int32_t id, int32_t x,
                          int32_t y);
  static void OnTouchUp(void* self, wl_touch*, uint32_t, uint32_t, int32_t id);
  static void OnTouchMotion(void* self, wl_touch*, uint32_t, int32_t id, int32_t x, int32_t y);
  static void OnTouchCancel(void* self, wl_touch*);
  static void OnSeatCapabilities(void* self, wl_seat*, uint32_t capabilities);
  static void OnRelativeMotion(void* self, zwp_relative_pointer_v1*, uint32_t, uint32_t, int32_t dx, int32_t dy,
                               int32_t, int32_t);
  static void OnPainted(LayerBar* self, GdkFrameClock*);
  static void OnSyncDone(void* sync, wl_callback*, uint32_t);

  GtkWindow* window_;
  BarKeeper keeper_;
  int height_ = 0;  // the bar's, 0 until known
  KeyboardKeeper keyboard_;
  guint lookAgain_ = 0;  // the timer for the keyboard keeper's look again, if set
  GtkGesture* keyboardPress_;  // hands the keyboard keeper every press, before the drag claims it
  GtkGesture* dragPress_;
  // Where the pointer has gone since the press, told by the compositor as places on the surface
  // and, where it can, as travel (the relative pointer).
  zwp_relative_pointer_manager_v1* relativePointers_ = nullptr;
  // The seat, bound anew: it tells when its pointer goes (and GTK's wl_pointer with it).
  wl_seat* seat_ = nullptr;
  zwp_relative_pointer_v1* relativePointer_ = nullptr;
  wl_pointer* relativePointerFor_ = nullptr;  // the seat's pointer it tells of
  // The first finger on the bar, as the compositor tells of it: GTK hands on a touch's moves and
  // its lifting only after the events read with them, and the drag reads the finger's place at
  // the compositor's syncs, as it reads a pointer's.
  wl_touch* touch_ = nullptr;
  struct TouchPoint {
    bool down = false;
    int32_t id = 0;
    double x = 0, y = 0;  // on the surface
  } touchPoint_;
  bool dragging_ = false;
  bool remapping_ = false;  // moved onto another output while dragged: unmapped and mapped anew
  PointerMotion pointer_;
  GdkDevice* dragDevice_ = nullptr;  // the pointer that pressed
  bool byTouch_ = false;             // or a finger took hold
  gulong painted_ = 0;               // while dragged: after each frame, the compositor asked for a sync
  struct Sync {
    LayerBar* input;
    wl_callback* callback;
  };
  std::vector<std::unique_ptr<Sync>> syncs_;  // asked for and not yet come, this drag's
};

}  // namespace platform::gtk
