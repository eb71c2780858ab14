#pragma once
// The GTK side of keeping the window a bar: its kind, the functions the window manager is offered
// (moving, widening, closing), and the window system's events handed to the BarKeeper, whose
// orders are carried out here. One timer wakes the keeper at its deadline; one idle source
// carries out what is to be done after the event in hand.
#include <gtk/gtk.h>

#include <memory>

#include "platform/gtk/bar_keeper.hpp"
#include "platform/gtk/layer_input.hpp"

namespace platform::gtk {

class KeptBar {
 public:
  // Takes the window's events from now on; before the window is realised. `bar` is its header
  // bar, which grows to a height the window system holds the window to (i3's 50 px).
  KeptBar(GtkWindow* window, GtkWidget* bar, Place asked);
  // Lets go of the window, which outlives this.
  ~KeptBar();
  KeptBar(const KeptBar&) = delete;
  KeptBar& operator=(const KeptBar&) = delete;

  // The program places the window there: now if it is shown, else when it is next shown.
  void Ask(Place place);
  // Asks again for the stored place, as before the window is shown.
  void AskStored() { Ask(keeper_.Stored()); }
  Place Stored() const { return keeper_.Stored(); }
  // The bar's own height, once its content is known.
  void SetBarHeight(int height);
  // Whether the window is a layer surface, which the program itself moves and widens.
  bool LayerSurface() const { return system_ == WindowSystem::LayerSurface; }

 private:
  void Carry(BarKeeper::Orders orders);
  void CarryNow(BarKeeper::Orders orders);
  void Request(Place place);
  // X11: tells GTK where the window is, as the window manager's answer to an ask would.
  void AnswerTheAsk();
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
  std::unique_ptr<LayerInput> input_;  // a layer surface's, which the program moves and widens
  // X11: the serial of the latest ask's first request, and of the latest report read: a report
  // the server made before it had the ask carries a smaller one.
  unsigned long askSerial_ = 0;
  unsigned long reportSerial_ = 0;
};

}  // namespace platform::gtk
