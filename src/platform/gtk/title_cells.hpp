#pragma once
// What a new caption changes on the screen, and when it may be shown.
//
// The caption changes a hundred times a second, mostly in its last digit or two, and is drawn from
// the left end of the title: a frame need only touch the pixels from the first piece that differs
// to the end of the longer of the two lines. Repainting the whole title (and the header bar's
// style behind it) every frame cost more than the clock itself.
//
// Frames are drawn no faster than the display shows them: a caption that comes sooner waits for
// the frame's time, and only the newest waiting is drawn.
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

// When the next frame is drawn, given the display's frame interval. A caption that comes a frame
// or more after the last frame drawn is drawn at once; one that comes sooner waits for the next
// caption (the clock's 10 ms make frames of 20 ms) and, where none comes, for a wake one interval
// after the frame was due.
class FramePacer {
 public:
  enum class Phase {
    Idle,     // nothing waits to be drawn
    Waiting,  // a caption waits for its frame; captions until then only replace it
  };
  struct Orders {
    bool drawNow = false;
    std::int64_t wakeAt = -1;  // microseconds; -1: no wake wanted
    bool forgetWake = false;   // the wake asked for is no longer wanted
    friend bool operator==(const Orders&, const Orders&) = default;
  };

  explicit FramePacer(std::int64_t interval) : interval_(interval) {}
  // A new caption, at `now` (microseconds).
  Orders Changed(std::int64_t now);
  // The wake asked for has come.
  Orders Woken(std::int64_t now);
  Phase Now() const { return phase_; }

 private:
  std::int64_t interval_;
  std::int64_t drawnAt_ = INT64_MIN / 2;
  Phase phase_ = Phase::Idle;
};

// Where the compositor says when it wants the next frame (Wayland's frame callbacks, as swaybar
// draws): a caption is drawn at once unless a frame awaits its callback; then the newest waits
// for it.
class FrameCallbacks {
 public:
  enum class Phase {
    Idle,
    Awaited,             // a frame was shown; its callback has not come
    AwaitedWithCaption,  // and a caption waits for it
  };
  // A new caption: whether to draw it now.
  bool Changed();
  // A frame was shown, whose callback is awaited.
  void Shown() { phase_ = Phase::Awaited; }
  // The callback came: whether a caption waited and is to be drawn now.
  bool Done();
  // The frame shown is gone (its surface with it): no callback will come.
  void Forget() { phase_ = Phase::Idle; }
  Phase Now() const { return phase_; }

 private:
  Phase phase_ = Phase::Idle;
};

}  // namespace platform::gtk
