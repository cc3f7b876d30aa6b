/*
 * Works out where an image sits in a window and draws any part of it there. The constructor fixes
 * the picture's rectangle and builds one tap for each of its columns and rows: the two image
 * pixels to mix and the weight of the second. window_area and draw both read these taps, so the
 * area found for a change covers the window pixels that change can affect. For a partial update,
 * changed_areas compares two images, window_area converts each result to window pixels, and draw
 * fills them. A new window or image size needs a new layout.
 */
#include "platform/frontends/sdl/picture_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace frontends {
namespace {

constexpr int kMonitorWidth = 640;
constexpr int kMonitorHeight = 400;
constexpr int kAspectWidth = 640;  // the 4:3 picture at scale 1
constexpr int kAspectHeight = 480;
// Changed rows this close together are drawn as one area: fewer, larger updates of the window.
constexpr int kJoinedRowGap = 8;

// a and b (0x00RRGGBB) mixed, b by weight/256.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, int weight) {
    if (weight == 0 || a == b) return a;
    const auto w = static_cast<std::uint32_t>(weight);
    // Red and blue share one multiplication because 8 empty bits lie above each. The weights add
    // up to 256, so the sums fit in 32 bits: 0 and 0xFF at weight 128 give 255 * 128 >> 8 = 127.
    const std::uint32_t rb = ((a & 0xFF00FFu) * (256 - w) + (b & 0xFF00FFu) * w) >> 8;
    const std::uint32_t g = ((a & 0x00FF00u) * (256 - w) + (b & 0x00FF00u) * w) >> 8;
    return (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

}  // namespace

// The areas come out from top to bottom and do not overlap. Images of different sizes cannot be
// compared row by row, so the whole new image counts as changed.
std::vector<Area> changed_areas(const pc::Image& before, const pc::Image& after, int most) {
    std::vector<Area> areas;
    if (before.width != after.width || before.height != after.height) {
        areas.push_back({0, 0, after.width, after.height});
        return areas;
    }
    const int width = after.width;
    for (int y = 0; y < after.height; ++y) {
        const std::uint32_t* was = before.pixels.data() + static_cast<std::size_t>(y) * width;
        const std::uint32_t* now = after.pixels.data() + static_cast<std::size_t>(y) * width;
        if (std::memcmp(was, now, static_cast<std::size_t>(width) * sizeof *now) == 0) continue;
        // The rows are known to differ here, so the mismatch lies inside the row and the area is
        // at least one pixel wide; right is exclusive.
        const int left = static_cast<int>(std::mismatch(was, was + width, now).first - was);
        int right = width;
        while (right > left && was[right - 1] == now[right - 1]) --right;
        // The difference is the number of unchanged rows in between. After an area covering rows
        // 10 to 12, row 21 is 8 rows on and joins it, while row 22 starts a new one. Joining
        // widens the area to hold both column ranges.
        if (!areas.empty() && y - (areas.back().y + areas.back().h) <= kJoinedRowGap) {
            Area& last = areas.back();
            const int from = std::min(last.x, left);
            const int to = std::max(last.x + last.w, right);
            last = {from, last.y, to - from, y + 1 - last.y};
        } else {
            areas.push_back({left, y, right - left, 1});
        }
    }
    // Too many areas become one that encloses them all. Their order lets the first give the top
    // and the last the bottom; a limit below 1 acts as 1.
    if (static_cast<int>(areas.size()) > std::max(most, 1)) {
        int from = width, to = 0;
        for (const Area& area : areas) {
            from = std::min(from, area.x);
            to = std::max(to, area.x + area.w);
        }
        const int top = areas.front().y;
        const int bottom = areas.back().y + areas.back().h;
        areas = {{from, top, to - from, bottom - top}};
    }
    return areas;
}

// The monitor picture (monitor_length pixels, each image pixel a block of `block`) scaled to
// `length` without mixing: every window pixel shows the image pixel under its centre.
std::vector<PictureLayout::Tap> PictureLayout::nearest_taps(int length, int monitor_length,
                                                            int block) {
    std::vector<Tap> taps(static_cast<std::size_t>(std::max(length, 0)));
    for (int i = 0; i < length; ++i) {
        // Integer form of (i + 0.5) * monitor_length / length, in 64 bits to avoid overflow. For
        // 640 monitor pixels on 1280 window pixels, i = 3 gives 7 * 640 / 2560 = 1, which is image
        // pixel 0 when the block is 2.
        const auto centre = static_cast<int>((2LL * i + 1) * monitor_length / (2LL * length));
        const int pixel = std::min(centre, monitor_length - 1) / block;
        taps[i] = {pixel, pixel, 0};
    }
    return taps;
}

// Linear filtering of the sharp picture (sharp_length pixels, each image pixel a block of
// sharp_block) stretched to `length`: every window pixel's centre taken back into the sharp
// picture, mixing the two sharp pixels on either side. Only where those show different image
// pixels is there anything to mix.
std::vector<PictureLayout::Tap> PictureLayout::stretched_taps(int length, int sharp_length,
                                                              int sharp_block) {
    std::vector<Tap> taps(static_cast<std::size_t>(std::max(length, 0)));
    for (int i = 0; i < length; ++i) {
        // Pixel centres lie at half positions, hence the two halves. Stretching 640 to 960, i = 1
        // gives u = 0.5: sharp pixels 0 and 1 at weight 128. With a block of 2 both belong to
        // image pixel 0, and the tap ends up unmixed.
        const double u = (i + 0.5) * sharp_length / length - 0.5;
        int near = 0, far = 0, weight = 0;
        // Left of the first sharp pixel's centre there is nothing to mix with, so the tap stays on
        // pixel 0.
        if (u > 0) {
            near = std::min(static_cast<int>(std::floor(u)), sharp_length - 1);
            far = std::min(near + 1, sharp_length - 1);
            weight = static_cast<int>(std::lround((u - std::floor(u)) * 256));
        }
        Tap tap{near / sharp_block, far / sharp_block, weight};
        // A fraction just below 1 rounds to 256, which means the second pixel alone.
        if (tap.weight >= 256) tap = {tap.second, tap.second, 0};
        if (tap.weight == 0 || tap.first == tap.second) tap = {tap.first, tap.first, 0};
        taps[i] = tap;
    }
    return taps;
}

PictureLayout::PictureLayout(int window_w, int window_h, int image_w, int image_h, bool aspect,
                             int sharp_scale)
    : window_w_(std::max(window_w, 0)),
      window_h_(std::max(window_h, 0)),
      image_w_(std::max(image_w, 1)),
      image_h_(std::max(image_h, 1)) {
    // A 320-pixel wide image gets 2 monitor pixels per pixel; one wider than 640 divides to 0 and
    // is raised to 1.
    const int across = std::max(kMonitorWidth / image_w_, 1);  // monitor pixels per image pixel
    const int down = std::max(kMonitorHeight / image_h_, 1);
    const int monitor_w = image_w_ * across, monitor_h = image_h_ * down;
    // As large as fits, centred: at a whole multiple of the picture's size (when it fits at
    // all), or with `aspect` at any size that keeps 4:3.
    const double picture_w = aspect ? kAspectWidth : monitor_w;
    const double picture_h = aspect ? kAspectHeight : monitor_h;
    if (window_w_ > 0 && window_h_ > 0) {
        const double fit = std::min(window_w_ / picture_w, window_h_ / picture_h);
        // A 1500x900 window fits 640x400 2.25 times, so without aspect the factor is 2 and the
        // 1280x800 picture starts at (110, 50). Below 1 the fraction is kept, since rounding down
        // would leave no picture.
        const double factor = !aspect && fit >= 1 ? std::floor(fit) : fit;
        picture_.w = std::min(window_w_, static_cast<int>(std::lround(picture_w * factor)));
        picture_.h = std::min(window_h_, static_cast<int>(std::lround(picture_h * factor)));
        picture_.x = (window_w_ - picture_.w) / 2;
        picture_.y = (window_h_ - picture_.h) / 2;
    }
    if (aspect) {
        const int sharp = std::max(sharp_scale, 1);
        columns_ = stretched_taps(picture_.w, monitor_w * sharp, across * sharp);
        rows_ = stretched_taps(picture_.h, monitor_h * sharp, down * sharp);
    } else {
        columns_ = nearest_taps(picture_.w, monitor_w, across);
        rows_ = nearest_taps(picture_.h, monitor_h, down);
    }
}

void PictureLayout::touching(const std::vector<Tap>& taps, int start, int from, int to, int& first,
                             int& count) {
    // The taps run in order, `second` never before `first`.
    const auto begin = std::partition_point(taps.begin(), taps.end(),
                                            [&](const Tap& tap) { return tap.second < from; });
    const auto end =
        std::partition_point(begin, taps.end(), [&](const Tap& tap) { return tap.first < to; });
    first = start + static_cast<int>(begin - taps.begin());
    count = static_cast<int>(end - begin);
}

Area PictureLayout::window_area(const Area& image_area) const {
    const int from_x = std::max(image_area.x, 0);
    const int to_x = std::min(image_area.x + image_area.w, image_w_);
    const int from_y = std::max(image_area.y, 0);
    const int to_y = std::min(image_area.y + image_area.h, image_h_);
    // An area wholly outside the image touches nothing in the window.
    if (from_x >= to_x || from_y >= to_y) return {};
    Area area;
    touching(columns_, picture_.x, from_x, to_x, area.x, area.w);
    touching(rows_, picture_.y, from_y, to_y, area.y, area.h);
    return area.empty() ? Area{} : area;
}

// `out` points at the area's top left pixel, not the window's, and stride counts pixels, not
// bytes. Parts of the area outside the picture are filled with black.
void PictureLayout::draw(const pc::Image& image, const Area& area, std::uint32_t* out,
                         std::size_t stride) const {
    if (area.empty()) return;
    // The clamps keep from_x and to_x inside the area even when the picture lies wholly to one
    // side; the loop then draws nothing and the fills cover the line.
    const int from_x = std::clamp(picture_.x, area.x, area.x + area.w);
    const int to_x = std::clamp(picture_.x + picture_.w, from_x, area.x + area.w);
    // The taps index an image of the size given to the constructor, so one of another size is
    // drawn as black rather than read out of bounds.
    const bool fits = image.width == image_w_ && image.height == image_h_;
    const Tap* previous = nullptr;  // the row drawn just before, when it is the picture's
    for (int r = 0; r < area.h; ++r) {
        std::uint32_t* line = out + static_cast<std::size_t>(r) * stride;
        const int y = area.y + r;
        if (!fits || y < picture_.y || y >= picture_.y + picture_.h) {
            std::fill(line, line + area.w, 0u);
            // The line above is now black, so the next picture row must not copy it.
            previous = nullptr;
            continue;
        }
        const Tap& row = rows_[static_cast<std::size_t>(y - picture_.y)];
        if (previous && *previous == row) {  // the same image rows: the same pixels
            std::memcpy(line, line - stride, static_cast<std::size_t>(area.w) * sizeof *line);
            continue;
        }
        previous = &row;
        std::fill(line, line + (from_x - area.x), 0u);
        std::fill(line + (to_x - area.x), line + area.w, 0u);
        const std::uint32_t* upper =
            image.pixels.data() + static_cast<std::size_t>(row.first) * image.width;
        const std::uint32_t* lower =
            image.pixels.data() + static_cast<std::size_t>(row.second) * image.width;
        const Tap* tap = columns_.data() + (from_x - picture_.x);
        std::uint32_t* pixel = line + (from_x - area.x);
        for (int x = from_x; x < to_x; ++x, ++tap, ++pixel) {
            std::uint32_t colour = mix(upper[tap->first], upper[tap->second], tap->weight);
            // At weight 0 both rows are the same, so the second mix is skipped.
            if (row.weight)
                colour = mix(colour, mix(lower[tap->first], lower[tap->second], tap->weight),
                             row.weight);
            *pixel = colour;
        }
    }
}

}  // namespace frontends
