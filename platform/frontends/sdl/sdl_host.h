// The window front end: the display in an SDL2 window, the learner's keys from it, real-time
// pauses and the PC speaker through the sound card.
//
// The window shows the same image as the PNG snapshots (pc::render_display), as the PC's
// monitor did: 80-column text line-doubled, 40-column text and the graphics screen doubled,
// giving a 640x400 picture, times an integer scale (or stretched to 4:3). Alt+Enter toggles
// fullscreen; F12 writes a screenshot into the learner's data directory and says where in the
// title, where the course's notices (a printout written) show too. Closing the window
// ends the run (pc::SessionEnded) at the next key wait, pause or tone.
//
// Where the video driver offers a window surface of its own (X11's shared image, SDL's drivers
// that draw into memory) the window is drawn there by the host, and a changed screen redraws
// and shows only the window pixels of the parts that changed. Elsewhere SDL's renderer draws
// it, which presents the whole window for every change.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/frontends/sdl/pause_clock.h"
#include "platform/frontends/sdl/picture_layout.h"
#include "platform/frontends/sdl/speaker_stream.h"
#include "platform/pc/host.h"
#include "platform/pc/render.h"

namespace frontends {

// How the window is drawn: into the window surface where the video driver offers one, else
// through SDL's renderer; or through the renderer always.
enum class SdlDrawing { surface_where_offered, renderer };

struct SdlOptions {
    int scale = 2;        // integer scale of the 640x400 picture
    bool aspect = false;  // stretch the picture to 4:3 (640x480 times the scale)
    bool sound = true;    // open the sound card for the speaker
    std::ostream* messages =
        nullptr;  // where the window says what it did; standard output when null
    std::filesystem::path
        screenshot_dir;  // where screenshots go; the learner's data directory when empty
    SdlDrawing drawing = SdlDrawing::surface_where_offered;
};

// The size of the window's picture at scale 1.
struct PictureSize {
    int width = 0, height = 0;
};
PictureSize picture_size(bool aspect);

// The largest scale up to `requested` (at least 1) at which the picture fits in bounds_w x
// bounds_h.
int fitting_scale(int requested, PictureSize picture, int bounds_w, int bounds_h);

class SdlHost final : public pc::Host {
  public:
    // Opens the window (and the sound card). Throws pc::CourseDataError when no window can be
    // opened here; without a sound device it says so once and the course goes on silently.
    explicit SdlHost(SdlOptions options = {});
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    bool interactive() const override { return true; }
    void present(const pc::Display& display) override;
    void collect_keys(pc::Keyboard& keyboard, int wait_ms) override;
    void sleep_ms(double ms) override;
    void play_tone(double hz, double ms) override;
    // Shown in the window's title for a few seconds.
    void notice(const std::string& text) override;

    bool has_sound() const { return audio_device_ != 0; }
    int scale() const { return scale_; }
    // How the window is drawn: "window surface", or the name of the SDL renderer in use
    // ("opengl renderer", "software renderer", ...).
    std::string drawing_name() const;
    SDL_Window* window() const { return window_.get(); }
    // What the window shows now, pixel for pixel (0xRRGGBB): the window surface as it stands,
    // or the renderer's picture drawn again from its textures and read back.
    pc::Image read_window();
    // Writes the screen last presented as a screenshot and says where; nullopt when there is
    // nothing to show yet or the file could not be written (the learner is told why).
    std::optional<std::filesystem::path> take_screenshot();

  private:
    struct SdlDeleter {
        void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
        void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
        void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    };
    // Initialises an SDL subsystem for the host's lifetime.
    struct Subsystem {
        Uint32 flags = 0;
        Subsystem() = default;
        Subsystem(const Subsystem&) = delete;
        Subsystem& operator=(const Subsystem&) = delete;
        ~Subsystem() {
            if (flags) SDL_QuitSubSystem(flags);
        }
    };

    void open_window();
    void open_sound();
    void finish_sound();
    void create_monitor_texture();
    void upload(const pc::Image& image, const std::vector<Area>& changed);
    void draw_frame();
    void redraw();
    // Draws the changed parts of the screen image into the window surface and shows them; the
    // whole window when `whole`, or when the surface is not the one drawn last (the window was
    // resized or made fullscreen).
    void draw_on_surface(const std::vector<Area>& changed, bool whole);
    void draw_surface_area(SDL_Surface* surface, const Area& area);
    // Whether `surface` is the one drawn last, in the layout of the screen image now shown.
    bool surface_drawn(const SDL_Surface* surface) const;
    // What an event means to a wait: a key for the program, or the sound card having taken
    // another buffer of the speaker's sound.
    enum class Wake { nothing, key, speaker };
    // Handles window events until `until`, or until an event of the kind `wake_on` has come.
    // Never waits past `until`; returns at once when the window is closed.
    void pump_events(SteadyClock::time_point until, Wake wake_on);
    Wake handle(const SDL_Event& event);
    void toggle_fullscreen();
    void throw_if_closed();
    std::ostream& messages() const;

    SdlOptions options_;
    int scale_ = 1;
    Subsystem video_;
    Subsystem audio_;
    std::unique_ptr<SDL_Window, SdlDeleter> window_;
    std::unique_ptr<SDL_Renderer, SdlDeleter> renderer_;
    std::unique_ptr<SDL_Texture, SdlDeleter> screen_texture_;  // the PC image, 640 or 320 by 200
    std::unique_ptr<SDL_Texture, SdlDeleter>
        monitor_texture_;                  // 4:3 only: the picture at integer scale
    bool on_surface_ = false;              // drawn into the window surface, not by a renderer
    std::optional<PictureLayout> layout_;  // the surface's layout
    const SDL_Surface* drawn_surface_ = nullptr;  // the surface last drawn whole
    std::vector<std::uint32_t> scratch_;          // an area's pixels, for surfaces of other formats
    std::optional<pc::Image> frame_;              // the image last presented
    std::optional<std::uint64_t> shown_revision_;
    bool fullscreen_ = false;
    int windowed_x_ = 0, windowed_y_ = 0;  // the window's place and size before full screen
    int windowed_w_ = 0, windowed_h_ = 0;

    // What the audio callback works on, under the device lock.
    struct SpeakerFeed {
        explicit SpeakerFeed(int sample_rate) : stream(sample_rate) {}
        SpeakerStream stream;
        Uint32 wake_event = 0;  // pushed after each buffer while a tone waits for its end (0: none)
        std::atomic<bool> waiting = false;
    };
    static void feed_speaker(void* feed, Uint8* samples, int bytes);

    std::unique_ptr<SpeakerFeed> speaker_;
    SDL_AudioDeviceID audio_device_ = 0;
    int lead_samples_ = 0;  // one device buffer: the next tone is queued this far before one ends

    std::deque<pc::Key> pending_keys_;
    std::optional<std::string> ended_;  // why the run ends (the window was closed)
    std::optional<SteadyClock::time_point> pause_end_;
    std::optional<SteadyClock::time_point> title_reset_at_;
};

}  // namespace frontends
