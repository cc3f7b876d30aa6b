#include "platform/frontends/sdl/sdl_host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/frontends/sdl/key_mapping.h"
#include "platform/frontends/sdl/screenshots.h"
#include "platform/pc/errors.h"

namespace frontends {
namespace {

constexpr const char* kTitle = "course";
constexpr int kScreenHeight = 200;
constexpr int kSampleRate = 44100;
constexpr int kAudioBufferSamples = 512;
constexpr auto kTitleMessageTime = std::chrono::seconds(5);
// How often a wait looks for events under a driver that cannot wait for them.
constexpr long long kMemoryDriverLookMs = 50;

std::string no_window_message(const std::string& why) {
    return "the window front end cannot open a window here (" + why +
           "); run the course with --frontend terminal, or unattended with --frontend headless "
           "--keys FILE";
}

// Drivers that draw into memory: no one sees the window, and there is no screen to fit it to.
bool draws_into_memory() {
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    return driver == "dummy" || driver == "offscreen" || driver == "evdev";
}

// Drivers that draw into memory and read no input device: SDL has nothing to wait on there.
bool nothing_to_wait_on() {
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    return driver == "dummy" || driver == "offscreen";
}

// Without a display SDL falls back to drawing into memory; a course in such a window could not
// be seen, so that is only done when asked for by name (SDL_VIDEODRIVER, as the tests do).
bool memory_driver_unasked() {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return draws_into_memory() && !(asked && *asked);
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

PictureSize picture_size(bool aspect) {
    return aspect ? PictureSize{640, 480} : PictureSize{640, 400};
}

int fitting_scale(int requested, PictureSize picture, int bounds_w, int bounds_h) {
    int scale = std::max(1, requested);
    while (scale > 1 && (picture.width * scale > bounds_w || picture.height * scale > bounds_h))
        --scale;
    return scale;
}

SdlHost::SdlHost(SdlOptions options) : options_(std::move(options)) {
    // Ctrl-C and friends are the course driver's to handle, the same in every front end.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window surface is wanted in the driver's own memory (X11's shared image), which
    // shows changed rectangles alone; SDL would otherwise keep it in a texture of a GPU
    // renderer and present the whole window for every change. The environment's
    // SDL_FRAMEBUFFER_ACCELERATION still decides when it is set.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Unless a video driver is asked for by name, only the display that is there is tried:
    // without one there is no window to open, and probing for the others prints noise such
    // as libwayland's "XDG_RUNTIME_DIR is invalid" on the learner's terminal.
    if (!environment("SDL_VIDEODRIVER")) {
        const bool wayland = environment("WAYLAND_DISPLAY").has_value();
        if (!wayland && !environment("DISPLAY"))
            throw pc::CourseDataError(no_window_message("there is no display to show it on"));
        if (!wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw pc::CourseDataError(no_window_message(SDL_GetError()));
    video_.flags = SDL_INIT_VIDEO;
    if (memory_driver_unasked())
        throw pc::CourseDataError(no_window_message("there is no display to show it on"));
    open_window();
    if (options_.sound) open_sound();
    SDL_StartTextInput();
}

SdlHost::~SdlHost() {
    if (!audio_device_) return;
    finish_sound();
    SDL_CloseAudioDevice(audio_device_);
}

// A tone returns to the program a little before its end (so that the next one can join it);
// at the end of the run that rest is still to be heard, and one buffer more to let the card
// play it out.
void SdlHost::finish_sound() {
    const auto give_up = SteadyClock::now() + std::chrono::milliseconds(500);
    SDL_LockAudioDevice(audio_device_);
    const std::int64_t played_out = speaker_->stream.queued_until() + lead_samples_;
    SDL_UnlockAudioDevice(audio_device_);
    for (;;) {
        SDL_LockAudioDevice(audio_device_);
        const bool done = speaker_->stream.samples_rendered() >= played_out;
        SDL_UnlockAudioDevice(audio_device_);
        if (done || SteadyClock::now() >= give_up) return;
        SDL_Delay(2);
    }
}

std::ostream& SdlHost::messages() const {
    return options_.messages ? *options_.messages : std::cout;
}

void SdlHost::open_window() {
    const PictureSize picture = picture_size(options_.aspect);
    scale_ = std::max(1, options_.scale);
    SDL_Rect bounds;
    if (!draws_into_memory() && SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
        const int fitted = fitting_scale(scale_, picture, bounds.w, bounds.h);
        if (fitted < scale_)
            messages() << "course: the window at scale " << scale_
                       << " is larger than the screen; using scale " << fitted << "\n";
        scale_ = fitted;
    }
    window_.reset(SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   picture.width * scale_, picture.height * scale_,
                                   SDL_WINDOW_RESIZABLE));
    if (!window_) throw pc::CourseDataError(no_window_message(SDL_GetError()));
    if (options_.drawing == SdlDrawing::surface_where_offered &&
        SDL_GetWindowSurface(window_.get())) {
        on_surface_ = true;
        return;
    }
    // No vsync: the window is drawn only when the screen changed, and a pause must not wait for
    // the monitor's next frame.
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) throw pc::CourseDataError(no_window_message(SDL_GetError()));
    if (options_.aspect) create_monitor_texture();
}

// At 4:3 the picture is first drawn at an integer scale, every PC pixel a sharp block, and that
// is then stretched smoothly to the window, so that rows of unequal height do not show.
void SdlHost::create_monitor_texture() {
    if (!SDL_RenderTargetSupported(renderer_.get())) return;
    const PictureSize monitor = picture_size(false);
    monitor_texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_TARGET, monitor.width * scale_,
                                             monitor.height * scale_));
    if (monitor_texture_) SDL_SetTextureScaleMode(monitor_texture_.get(), SDL_ScaleModeLinear);
}

void SdlHost::open_sound() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        messages() << "course: no sound device (" << SDL_GetError()
                   << "); the course goes on without sound\n";
        return;
    }
    audio_.flags = SDL_INIT_AUDIO;
    speaker_ = std::make_unique<SpeakerFeed>(kSampleRate);
    if (const Uint32 type = SDL_RegisterEvents(1); type != static_cast<Uint32>(-1))
        speaker_->wake_event = type;
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = kAudioBufferSamples;
    wanted.callback = feed_speaker;
    wanted.userdata = speaker_.get();
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the card takes, so the stream's rate holds.
    audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (!audio_device_) {
        messages() << "course: no sound device (" << SDL_GetError()
                   << "); the course goes on without sound\n";
        return;
    }
    lead_samples_ = obtained.samples;
    SDL_PauseAudioDevice(audio_device_, 0);
}

std::string SdlHost::drawing_name() const {
    if (on_surface_) return "window surface";
    SDL_RendererInfo info{};
    return std::string(SDL_GetRendererInfo(renderer_.get(), &info) == 0 && info.name ? info.name
                                                                                     : "unknown") +
           " renderer";
}

void SdlHost::present(const pc::Display& display) {
    if (shown_revision_ == display.revision() && frame_) return;
    pc::Image image = pc::render_display(display);
    shown_revision_ = display.revision();
    const bool first = !frame_;
    const std::vector<Area> changed = first ? std::vector<Area>{{0, 0, image.width, image.height}}
                                            : changed_areas(*frame_, image);
    frame_ = std::move(image);
    if (changed.empty()) return;  // the revision moved, the picture did not
    if (on_surface_) {
        draw_on_surface(changed, first);
    } else {
        upload(*frame_, changed);
        redraw();
    }
}

// Copies the changed areas of the screen image into the screen texture (all of it when the
// texture is new).
void SdlHost::upload(const pc::Image& image, const std::vector<Area>& changed) {
    int width = 0;
    if (screen_texture_) SDL_QueryTexture(screen_texture_.get(), nullptr, nullptr, &width, nullptr);
    std::vector<Area> areas = changed;
    if (width != image.width) {
        screen_texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                                SDL_TEXTUREACCESS_STREAMING, image.width,
                                                kScreenHeight));
        if (!screen_texture_) return;
        SDL_SetTextureScaleMode(screen_texture_.get(), SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(screen_texture_.get(), SDL_BLENDMODE_NONE);
        areas = {{0, 0, image.width, std::min(image.height, kScreenHeight)}};
    }
    for (const Area& area : areas) {
        const SDL_Rect rect{area.x, area.y, area.w, std::min(area.h, kScreenHeight - area.y)};
        void* pixels = nullptr;
        int pitch = 0;
        if (rect.h <= 0 || SDL_LockTexture(screen_texture_.get(), &rect, &pixels, &pitch) != 0)
            continue;
        for (int y = 0; y < rect.h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                         static_cast<std::size_t>(y) * pitch);
            const std::uint32_t* from =
                image.pixels.data() + static_cast<std::size_t>(rect.y + y) * image.width + rect.x;
            for (int x = 0; x < rect.w; ++x) row[x] = 0xFF000000u | from[x];
        }
        SDL_UnlockTexture(screen_texture_.get());
    }
}

void SdlHost::draw_on_surface(const std::vector<Area>& changed, bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (!surface) return;
    if (!surface_drawn(surface)) {
        layout_.emplace(surface->w, surface->h, frame_ ? frame_->width : 0,
                        frame_ ? frame_->height : 0, options_.aspect, scale_);
        whole = true;
    }
    std::vector<SDL_Rect> rects;
    if (whole) {
        rects.push_back({0, 0, surface->w, surface->h});
    } else {
        for (const Area& area : changed)
            if (const Area shown = layout_->window_area(area); !shown.empty())
                rects.push_back({shown.x, shown.y, shown.w, shown.h});
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    for (const SDL_Rect& rect : rects) draw_surface_area(surface, {rect.x, rect.y, rect.w, rect.h});
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    drawn_surface_ = surface;
    if (whole)
        SDL_UpdateWindowSurface(window_.get());
    else if (!rects.empty())
        SDL_UpdateWindowSurfaceRects(window_.get(), rects.data(), static_cast<int>(rects.size()));
}

bool SdlHost::surface_drawn(const SDL_Surface* surface) const {
    return surface && surface == drawn_surface_ && layout_ &&
           layout_->window_width() == surface->w && layout_->window_height() == surface->h &&
           layout_->image_width() == (frame_ ? frame_->width : 0) &&
           layout_->image_height() == (frame_ ? frame_->height : 0);
}

void SdlHost::draw_surface_area(SDL_Surface* surface, const Area& area) {
    static const pc::Image kNothing;
    const pc::Image& image = frame_ ? *frame_ : kNothing;  // before the first screen: black
    auto* at = static_cast<std::uint8_t*>(surface->pixels) +
               static_cast<std::size_t>(area.y) * surface->pitch +
               static_cast<std::size_t>(area.x) * surface->format->BytesPerPixel;
    // The image's 0x00RRGGBB is the surface's own format on X11 at 24 bits and in memory.
    if (surface->format->format == SDL_PIXELFORMAT_RGB888 && surface->pitch % 4 == 0) {
        layout_->draw(image, area, reinterpret_cast<std::uint32_t*>(at),
                      static_cast<std::size_t>(surface->pitch) / 4);
        return;
    }
    scratch_.resize(static_cast<std::size_t>(area.w) * area.h);
    layout_->draw(image, area, scratch_.data(), static_cast<std::size_t>(area.w));
    SDL_ConvertPixels(area.w, area.h, SDL_PIXELFORMAT_RGB888, scratch_.data(), area.w * 4,
                      surface->format->format, at, surface->pitch);
}

// The picture's place is worked out from the renderer's output size at every draw, by the
// same layout as the window surface's, so that after any change of the window's size (full
// screen and back included, with or without a window manager) the picture sits in the middle
// of what the window shows.
void SdlHost::draw_frame() {
    SDL_Renderer* renderer = renderer_.get();
    SDL_RenderSetViewport(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (!screen_texture_ || !frame_) return;
    int output_w = 0, output_h = 0;
    SDL_GetRendererOutputSize(renderer, &output_w, &output_h);
    const Area picture =
        PictureLayout(output_w, output_h, frame_->width, frame_->height, options_.aspect, scale_)
            .picture();
    const SDL_Rect place{picture.x, picture.y, picture.w, picture.h};
    if (monitor_texture_) {
        SDL_SetRenderTarget(renderer, monitor_texture_.get());
        SDL_RenderCopy(renderer, screen_texture_.get(), nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderSetViewport(renderer, nullptr);
        SDL_RenderCopy(renderer, monitor_texture_.get(), nullptr, &place);
    } else {
        SDL_RenderCopy(renderer, screen_texture_.get(), nullptr, &place);
    }
}

void SdlHost::redraw() {
    if (on_surface_) {
        draw_on_surface({}, true);
        return;
    }
    draw_frame();
    SDL_RenderPresent(renderer_.get());
}

pc::Image SdlHost::read_window() {
    if (on_surface_) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
        if (!surface)
            throw pc::CourseDataError(std::string("cannot read the window's picture: ") +
                                      SDL_GetError());
        pc::Image image{
            surface->w, surface->h,
            std::vector<std::uint32_t>(static_cast<std::size_t>(surface->w) * surface->h)};
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        const int status = SDL_ConvertPixels(
            surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
            SDL_PIXELFORMAT_RGB888, image.pixels.data(), surface->w * 4);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (status != 0)
            throw pc::CourseDataError(std::string("cannot read the window's picture: ") +
                                      SDL_GetError());
        for (auto& pixel : image.pixels) pixel &= 0xFFFFFF;
        return image;
    }
    draw_frame();
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    pc::Image image{width, height,
                    std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    const SDL_Rect whole{0, 0, width, height};
    if (SDL_RenderReadPixels(renderer_.get(), &whole, SDL_PIXELFORMAT_ARGB8888, image.pixels.data(),
                             width * 4) != 0)
        throw pc::CourseDataError(std::string("cannot read the window's picture: ") +
                                  SDL_GetError());
    for (auto& pixel : image.pixels) pixel &= 0xFFFFFF;
    SDL_RenderPresent(renderer_.get());
    return image;
}

void SdlHost::collect_keys(pc::Keyboard& keyboard, int wait_ms) {
    pump_events(SteadyClock::now() + std::chrono::milliseconds(std::max(wait_ms, 0)), Wake::key);
    throw_if_closed();
    for (auto& key : pending_keys_) keyboard.push(std::move(key));
    pending_keys_.clear();
}

void SdlHost::sleep_ms(double ms) {
    const auto now = SteadyClock::now();
    if (ms <= 0) {
        pump_events(now, Wake::nothing);
        throw_if_closed();
        return;
    }
    const auto deadline = pause_deadline(now, pause_end_, ms);
    pause_end_ = deadline;
    // Events are handled until shortly before the end; the rest is slept precisely.
    pump_events(deadline - std::chrono::milliseconds(1), Wake::nothing);
    throw_if_closed();
    std::this_thread::sleep_until(deadline);
}

void SdlHost::feed_speaker(void* data, Uint8* samples, int bytes) {
    auto& feed = *static_cast<SpeakerFeed*>(data);
    feed.stream.render(reinterpret_cast<std::int16_t*>(samples),
                       static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
    if (feed.waiting && feed.wake_event) {
        SDL_Event event{};
        event.type = feed.wake_event;
        SDL_PushEvent(&event);
    }
}

// A tone's end is told by the samples the sound card has taken, not by a clock. The call
// returns once the card has taken all but its last buffer of the tone: woken right after that
// buffer, the program has a whole buffer's time to queue its next tone, which then follows on
// without a gap.
void SdlHost::play_tone(double hz, double ms) {
    if (!audio_device_) {
        sleep_ms(ms);
        return;
    }
    if (ms <= 0) return;
    SDL_LockAudioDevice(audio_device_);
    const std::int64_t end = speaker_->stream.queue_tone(hz, ms);
    SDL_UnlockAudioDevice(audio_device_);
    // A card that stops taking samples must not hang the course: give up a while after the tone's
    // length.
    const auto give_up =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                 std::chrono::duration<double, std::milli>(ms + 1000));
    speaker_->waiting = true;
    for (;;) {
        SDL_LockAudioDevice(audio_device_);
        const bool last_buffer = end - speaker_->stream.samples_rendered() <= lead_samples_;
        SDL_UnlockAudioDevice(audio_device_);
        const auto now = SteadyClock::now();
        if (last_buffer || now >= give_up) break;
        pump_events(
            speaker_->wake_event ? give_up : std::min(give_up, now + std::chrono::milliseconds(2)),
            Wake::speaker);
        if (ended_) {
            speaker_->waiting = false;
            SDL_LockAudioDevice(audio_device_);
            speaker_->stream.silence();
            SDL_UnlockAudioDevice(audio_device_);
            throw_if_closed();
        }
    }
    speaker_->waiting = false;
}

void SdlHost::pump_events(SteadyClock::time_point until, Wake wake_on) {
    SDL_Event event;
    for (;;) {
        bool woken = false;
        while (SDL_PollEvent(&event)) woken = handle(event) == wake_on || woken;
        if (title_reset_at_ && SteadyClock::now() >= *title_reset_at_) {
            SDL_SetWindowTitle(window_.get(), kTitle);
            title_reset_at_.reset();
        }
        if (ended_ || (woken && wake_on != Wake::nothing)) return;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now()).count();
        if (left <= 0) return;
        // Under a driver that draws into memory SDL has nothing to wait on, and its own wait
        // would look for events every millisecond. Only events a program pushes come there,
        // so a wait for keys or for time looks again every kMemoryDriverLookMs instead; the
        // speaker's wake-up still goes through SDL's wait, which sees it within 1 ms.
        if (wake_on != Wake::speaker && nothing_to_wait_on()) {
            SDL_Delay(static_cast<Uint32>(std::min<long long>(left, kMemoryDriverLookMs)));
            continue;
        }
        if (SDL_WaitEventTimeout(&event, static_cast<int>(left)) && handle(event) == wake_on &&
            wake_on != Wake::nothing)
            return;
    }
}

SdlHost::Wake SdlHost::handle(const SDL_Event& event) {
    if (speaker_ && speaker_->wake_event && event.type == speaker_->wake_event)
        return Wake::speaker;
    switch (event.type) {
        case SDL_QUIT:
            if (!ended_) ended_ = "the course was stopped";
            return Wake::nothing;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                ended_ = "the course window was closed";
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED && on_surface_ &&
                surface_drawn(SDL_GetWindowSurface(window_.get())))
                SDL_UpdateWindowSurface(window_.get());  // drawn already: shown again
            else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                     event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                redraw();
            return Wake::nothing;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:  // the textures' contents are lost: upload the screen again
            if (frame_) upload(*frame_, {{0, 0, frame_->width, frame_->height}});
            redraw();
            return Wake::nothing;
        case SDL_KEYDOWN:
            switch (window_command_for(event.key.keysym.sym, event.key.keysym.mod)) {
                case WindowCommand::toggle_fullscreen:
                    toggle_fullscreen();
                    return Wake::nothing;
                case WindowCommand::screenshot:
                    take_screenshot();
                    return Wake::nothing;
                case WindowCommand::none:
                    break;
            }
            if (auto key = key_for_press(event.key.keysym.sym, event.key.keysym.mod)) {
                pending_keys_.push_back(*key);
                return Wake::key;
            }
            return Wake::nothing;
        case SDL_TEXTINPUT: {
            const auto keys = keys_for_text(event.text.text);
            pending_keys_.insert(pending_keys_.end(), keys.begin(), keys.end());
            return keys.empty() ? Wake::nothing : Wake::key;
        }
        default:
            return Wake::nothing;
    }
}

// Back from full screen the window is given its size and place again: without a window
// manager the X server puts the window back but SDL is never told, and would go on drawing for
// the full screen's size, the picture shifted out of place. Nor does an X server without one
// act on the request for full screen, so there the window is first made as large as its
// screen, which full screen then keeps.
void SdlHost::toggle_fullscreen() {
    SDL_Window* window = window_.get();
    fullscreen_ = !fullscreen_;
    if (fullscreen_) {
        SDL_GetWindowPosition(window, &windowed_x_, &windowed_y_);
        SDL_GetWindowSize(window, &windowed_w_, &windowed_h_);
        const char* driver = SDL_GetCurrentVideoDriver();
        SDL_Rect bounds;
        if (driver && std::string(driver) == "x11" &&
            SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) == 0) {
            SDL_SetWindowPosition(window, bounds.x, bounds.y);
            SDL_SetWindowSize(window, bounds.w, bounds.h);
        }
    }
    SDL_SetWindowFullscreen(window, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fullscreen_ && windowed_w_ > 0 && windowed_h_ > 0) {
        SDL_SetWindowSize(window, windowed_w_, windowed_h_);
        SDL_SetWindowPosition(window, windowed_x_, windowed_y_);
    }
    redraw();
}

std::optional<std::filesystem::path> SdlHost::take_screenshot() {
    if (!frame_) return std::nullopt;
    const std::filesystem::path dir = options_.screenshot_dir.empty()
                                          ? screenshot_directory(environment)
                                          : options_.screenshot_dir;
    try {
        const std::filesystem::path file = write_screenshot(*frame_, dir);
        messages() << "course: screenshot written to " << file.string() << "\n";
        notice("Screenshot written to " + file.string());
        return file;
    } catch (const pc::CourseDataError& error) {
        messages() << "course: " << error.what() << "\n";
        return std::nullopt;
    }
}

void SdlHost::notice(const std::string& text) {
    SDL_SetWindowTitle(window_.get(), (std::string(kTitle) + " - " + text).c_str());
    title_reset_at_ = SteadyClock::now() + kTitleMessageTime;
}

void SdlHost::throw_if_closed() {
    if (ended_) throw pc::SessionEnded(0, *ended_ + "; the course stops here");
}

}  // namespace frontends
