/*
 * Turns the PC's screen image into a PNG: `write_screenshot` makes the directory, picks an unused
 * name in it, scales the image to 640x400 and saves that.
 */
#include "platform/frontends/sdl/screenshots.h"

#include <ctime>

#include "platform/frontends/headless/png.h"
#include "platform/pc/errors.h"

namespace frontends {

std::filesystem::path screenshot_directory(const EnvLookup& getenv) {
    std::filesystem::path data;
    // An empty variable counts as unset; with neither set, the path starts from the current
    // directory.
    if (auto xdg = getenv("XDG_DATA_HOME"); xdg && !xdg->empty())
        data = *xdg;
    else if (auto home = getenv("HOME"); home && !home->empty())
        data = std::filesystem::path(*home) / ".local" / "share";
    else
        data = std::filesystem::current_path();
    return data / "course" / "screenshots";
}

std::filesystem::path new_screenshot_file(const std::filesystem::path& dir,
                                          std::chrono::system_clock::time_point when) {
    const std::time_t time = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&time, &local);
    // The stamp takes 26 characters and its terminator, so 32 is enough for four-digit years.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "screenshot-%Y%m%d-%H%M%S", &local);
    std::filesystem::path file = dir / (std::string(stamp) + ".png");
    // A third shot within the same second finds the plain name and "-2" taken and gets "-3".
    for (int n = 2; std::filesystem::exists(file); ++n)
        file = dir / (std::string(stamp) + "-" + std::to_string(n) + ".png");
    return file;
}

pc::Image monitor_picture(const pc::Image& screen) {
    constexpr int width = 640, height = 400;
    pc::Image picture{width, height,
                      std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    // Integer division repeats source pixels: at 320x200, x 638 and 639 both read column 319, and
    // y 399 reads row 199.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels[static_cast<std::size_t>(y) * width + x] =
                screen.at(x * screen.width / width, y * screen.height / height);
    return picture;
}

std::filesystem::path write_screenshot(const pc::Image& screen, const std::filesystem::path& dir) {
    // With an error code no filesystem_error is thrown here; `SdlHost::take_screenshot` catches
    // only CourseDataError. A directory that already exists is no error.
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error)
        throw pc::CourseDataError("cannot create the screenshot directory " + dir.string() + ": " +
                                  error.message());
    const std::filesystem::path file = new_screenshot_file(dir, std::chrono::system_clock::now());
    save_png(monitor_picture(screen), file);
    return file;
}

}  // namespace frontends
