#pragma once
// An X11 window or a Wayland toplevel kept a bar where the user put it: its kind, the functions
// the window manager is offered (moving, widening, closing), and the window system's events handed
// to the BarKeeper, whose orders are carried out here. One timer wakes the keeper at its deadline;
// one idle source carries out what is to be done after the event in hand.
#include <gtk/gtk.h>

#include "platform/gtk/bar_placement.hpp"
#include "platform/gtk/rules/bar_keeper.hpp"

namespace platform::gtk {

class WindowBar : public BarPlacement {
 public:
  // Takes the window's events from now on; before the window is realised. `bar` is its header
  // bar, which grows to a height the window system holds the window to (i3's 50 px). `system`:
  // X11 or WaylandToplevel.
  WindowBar(GtkWindow* window, GtkWidget* bar, Place asked, WindowSystem system);
  // Lets go of the window, which outlives this.
  ~WindowBar() override;
  WindowBar(const WindowBar&) = delete;
  WindowBar& operator=(const WindowBar&) = delete;

  void Ask(Place place) override;
  Place Stored() const override { return keeper_.Stored(); }
  void SetBarHeight(int height) override;

 private:
  void Carry(BarKeeper::Orders orders);
  void CarryNow(BarKeeper::Orders orders);
  void Request(Place place);
  // X11: tells GTK where the window is, as the window manager's answer to an ask would.
  void SendSyntheticConfigure();
  void Reschedule();
  Place PlaceNow(int* height) const;
  WindowStates StatesNow() const;

  static gboolean OnWake(gpointer self);
  static gboolean OnAfterEvent(gpointer self);
  static void OnRealize(GtkWidget* widget, gpointer self);
  static GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer self);
  static gboolean OnMap(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnUnmap(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);

  GtkWindow* window_;
  GtkWidget* bar_;
  WindowSystem system_;
  BarKeeper keeper_;
  int barHeight_ = 0;  // 0 until known
  guint wake_ = 0;     // the timer for the keeper's deadline, if one is set
  BarKeeper::Microseconds wakeAt_ = BarKeeper::kNever;
  guint afterEvent_ = 0;  // the idle source for orders after the event in hand, if any
  BarKeeper::Orders afterEventOrders_;
  // X11: the serial of the latest ask's first request, and of the latest report read: a report
  // the server made before it had the ask carries a smaller one.
  unsigned long askSerial_ = 0;
  unsigned long reportSerial_ = 0;
};

}  // namespace platform::gtk
