// Where the PC's screen image sits in the window and how each window pixel is drawn from it,
// and which parts of the image changed between two frames. The window draws only those parts
// into its surface, so that a blinking cursor costs a few hundred pixels, not the whole window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc/render.h"

namespace frontends {

// A rectangle of pixels; empty when it has no width or height.
struct Area {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Area&) const = default;
};

// The areas of `after` that differ from `before` (images of the same size): one area for each
// run of changed rows, spanning the changed columns in them. Runs a few rows apart are taken
// together; more than `most` areas become one that holds them all. Empty when nothing changed.
std::vector<Area> changed_areas(const pc::Image& before, const pc::Image& after, int most = 16);

class PictureLayout {
  public:
    // A screen image of image_w x image_h (640 or 320 by 200) in a window of window_w x
    // window_h pixels. The image is shown as the 640x400 monitor picture (80-column text
    // line-doubled, 40 columns and graphics doubled both ways) at the largest integer scale
    // that fits, centred; a window smaller than the picture gets it shrunk to fit. With
    // `aspect` it fills the largest 4:3 area that fits, centred: the monitor picture at integer
    // scale `sharp_scale`, every pixel a sharp block, stretched smoothly to that area (so rows
    // of unequal height do not show). Black around it.
    PictureLayout(int window_w, int window_h, int image_w, int image_h, bool aspect,
                  int sharp_scale);

    int window_width() const { return window_w_; }
    int window_height() const { return window_h_; }
    int image_width() const { return image_w_; }
    int image_height() const { return image_h_; }
    Area window() const { return {0, 0, window_w_, window_h_}; }
    // The part of the window the picture covers (within the window).
    Area picture() const { return picture_; }

    // The window pixels whose colour depends on any pixel of `image_area`.
    Area window_area(const Area& image_area) const;

    // Draws the window pixels of `area` (within the window) from `image`, 0x00RRGGBB, into
    // `out`, which points at the pixel for area.x, area.y; `stride` pixels from one row to the
    // next.
    void draw(const pc::Image& image, const Area& area, std::uint32_t* out,
              std::size_t stride) const;

  private:
    // How one window column (or row) of the picture is drawn: from image column (row) `first`,
    // mixed with `second` by weight/256.
    struct Tap {
        int first = 0, second = 0;
        int weight = 0;
        bool operator==(const Tap&) const = default;
    };
    static std::vector<Tap> nearest_taps(int length, int monitor_length, int block);
    static std::vector<Tap> stretched_taps(int length, int sharp_length, int sharp_block);
    // The window columns (or rows) from `start` whose taps touch image pixels [from, to).
    static void touching(const std::vector<Tap>& taps, int start, int from, int to, int& first,
                         int& count);

    int window_w_, window_h_, image_w_, image_h_;
    Area picture_;
    std::vector<Tap> columns_;  // one for every window column of the picture
    std::vector<Tap> rows_;     // one for every window row of the picture
};

}  // namespace frontends
