#pragma once
// Which frame draws the caption on a surface of its own that the compositor paces with frame
// callbacks. Plain values in, orders out.

namespace platform::gtk {

// Which frame draws the caption on a surface of its own that the compositor paces with frame
// callbacks (a layer surface's subsurface, as swaybar draws). The caption is computed in the frame
// that shows it: the callback for the frame shown takes the clock's tick, and its caption is drawn
// at once. Where no callback will come (nothing was drawn, the caption standing still, or the
// surface not yet placed), GDK's frame clock gives the next frame.
class FramePacing {
 public:
  enum class Phase {
    Hidden,    // off the screen: nothing is drawn, no frame comes
    Placing,   // shown, without a frame of its own yet: the bar's next whole drawing places one
    Awaiting,  // a frame shown, whose callback is awaited; a caption meanwhile waits for it
    Asking,    // no callback awaited: the next frame is the frame clock's
  };
  struct Orders {
    bool tick = false;           // take the clock's tick now, in this frame
    bool askClockFrame = false;  // ask GDK's frame clock for a frame
    friend bool operator==(const Orders&, const Orders&) = default;
  };

  // On the screen: the bar's first frame computes the caption it shows.
  Orders Shown();
  // Off the screen, or its surface gone.
  void Hidden() { phase_ = Phase::Hidden; }
  // A frame of GDK's clock begins.
  Orders ClockFrame() const;
  // The bar's whole drawing showed a frame of the caption's own with the bar's commit.
  void Placed();
  // The callback for the frame shown came.
  Orders CallbackCame();
  // A new caption: whether it is drawn now.
  bool Caption() const { return phase_ == Phase::Asking; }
  // A frame was shown, whose callback is awaited.
  void Drawn();
  // The tick of a frame is over: where it drew nothing, the next frame is asked for.
  Orders FrameOver() const;
  Phase CurrentPhase() const { return phase_; }

 private:
  Phase phase_ = Phase::Hidden;
};

}  // namespace platform::gtk
