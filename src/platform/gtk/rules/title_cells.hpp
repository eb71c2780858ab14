#pragma once
// What a new caption changes on the screen, and which frame shows it.
//
// The caption changes a hundred times a second, mostly in its last digit or two, and is drawn from
// the left end of the title: a frame need only touch the pixels from the first piece that differs
// to the end of the longer of the two lines. Repainting the whole title (and the header bar's
// style behind it) every frame cost more than the clock itself.
//
// Plain values in, orders out: the drawing is done by the GTK side.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gtk {

// A run of pixel columns of the title, [from, to).
struct Columns {
  int from = 0;
  int to = 0;
  bool Empty() const { return to <= from; }
  friend bool operator==(const Columns&, const Columns&) = default;
};

// One piece of a caption as drawn: what it shows (equal for equal glyphs; null for a piece that
// may differ from any other) and its advance, in Pango units.
struct Piece {
  const void* shows = nullptr;
  int advance = 0;
};

// The columns that differ between two drawn lines, both starting at column 0: from the first piece
// that differs to the end of the longer line, widened by `overhang` pixels each side for ink that
// reaches past a glyph's advance, and held within [0, room). Empty where nothing differs.
Columns ChangedColumns(const std::vector<Piece>& before, const std::vector<Piece>& after, int unitsPerPixel,
                       int overhang, int room);

// The pieces of a line whose ink may reach into `columns`: [first, last), the first starting `x`
// Pango units from the line's start.
struct Reach {
  std::size_t first = 0;
  std::size_t last = 0;
  long long x = 0;
  friend bool operator==(const Reach&, const Reach&) = default;
};
Reach PiecesIn(const std::vector<Piece>& line, Columns columns, int unitsPerPixel, int overhang);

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
  Phase Now() const { return phase_; }

 private:
  Phase phase_ = Phase::Hidden;
};

}  // namespace platform::gtk
