// The web server's figures (docs/performance.md): bytes per update against the raw change, a
// full graphics screen of the demo course, key press to changed frame over loopback, and the
// memory and CPU of idle sessions.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <fstream>
#include <thread>

#include "driver/session.h"
#include "platform/pc/machine.h"
#include "platform/printers/sinks.h"
#include "server/accounts.h"
#include "server/protocol.h"
#include "server/web_server.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Both paths are joined from string literals at compile time, so the build has to define the two
// directory macros as quoted strings. kDemo is the script of the direct run and also the course
// that the loopback server offers.
const std::filesystem::path kDemo = COURSE_BINARY_DIR "/courses/demo/course.toml";
const std::filesystem::path kKeys = COURSE_SOURCE_DIR "/courses/demo/keys.txt";

// --- Bytes per update ---------------------------------------------------------------------

void BM_BytesOneTypedCharacter(benchmark::State& state) {
    pc::Display display;
    display.set_cursor_visible(true);
    server::wire::FrameEncoder encoder;
    // The encoder sends changes against the last frame it saw. This first call, whose size is
    // dropped, takes the starting screen as that frame, so the loop doesn't count it.
    encoder.encode(display);
    std::size_t bytes = 0;
    int typed = 0;
    for (auto _ : state) {
        // Each pass over the screen types another letter, so every key changes its cell.
        display.print(std::string(1, static_cast<char>('a' + (typed++ / (78 * 24)) % 26)));
        bytes += encoder.encode(display).size();
        // Rows hold 78 letters: once the cursor reaches column 79 it goes to column 1 of the next
        // row. Row 24 leads back to row 1 (24 % 24 + 1), so row 25 is never typed on, and 78 * 24
        // keys make one pass.
        if (display.cursor_column() >= 79) {
            display.locate(display.cursor_row() % 24 + 1, 1);
            bytes -= encoder.encode(display).size();  // the move to the next row is not typing
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.counters["raw_bytes"] = 2;  // one cell: character and colours
}
BENCHMARK(BM_BytesOneTypedCharacter);

void BM_BytesOneLine(benchmark::State& state) {
    pc::Display display;
    server::wire::FrameEncoder encoder;
    encoder.encode(display);
    std::size_t bytes = 0;
    int row = 0;
    for (auto _ : state) {
        display.locate(row % 24 + 1, 1);
        // The letter depends on the pass, not the row: rows 0 to 23 of the counter print 'a', 24
        // to 47 print 'b'. A line therefore always replaces a different one, and all 78 cells
        // change.
        display.print(std::string(78, static_cast<char>('a' + (row / 24) % 26)));
        bytes += encoder.encode(display).size();
        ++row;
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.counters["raw_bytes"] = 78 * 2;
}
BENCHMARK(BM_BytesOneLine);

void BM_BytesFullTextScreen(benchmark::State& state) {
    pc::Display display;
    for (int row = 1; row <= 25; ++row) {
        display.locate(row, 1);
        display.set_foreground(row % 16);
        // Each row gets its own letter, 'B' to 'Z'. The bottom row stops at 79, leaving the last
        // cell of the screen unprinted.
        display.print(std::string(row == 25 ? 79 : 80, static_cast<char>('A' + row)));
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new encoder has no earlier frame to compare with, so it must encode the whole screen.
        // Moved out of the loop, it would find nothing changed from the second pass on.
        server::wire::FrameEncoder encoder;
        bytes = encoder.encode(display).size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["raw_bytes"] = 80 * 25 * 2;
}
BENCHMARK(BM_BytesFullTextScreen);

// A host that runs the demo course's scripted learner and measures every frame the page
// would get: the change against the last frame, and each graphics screen sent whole.
class MeasuringHost final : public pc::Host {
  public:
    bool interactive() const override { return false; }
    void present(const pc::Display& display) override {
        // Encoding also makes this screen the one the next call is compared with. An empty result
        // means nothing changed, and such a frame is not counted as an update.
        const std::string change = encoder.encode(display);
        if (change.empty()) return;
        ++updates;
        update_bytes += change.size();
        if (display.is_graphics()) {
            // The separate encoder gives the size of the full screen without disturbing the member
            // encoder's record of the last frame. Only graphics frames that changed get here.
            server::wire::FrameEncoder whole;
            const std::size_t size = whole.encode(display).size();
            largest_graphics = std::max(largest_graphics, size);
            graphics_screens.push_back(size);
        }
    }
    // Waiting, sleeping and sound do nothing, so the run isn't held up by them; the learner's keys
    // come from the script file named in the options.
    void collect_keys(pc::Keyboard&, int) override {}
    void sleep_ms(double) override {}
    void play_tone(double, double) override {}

    server::wire::FrameEncoder encoder;
    std::size_t updates = 0, update_bytes = 0, largest_graphics = 0;
    std::vector<std::size_t> graphics_screens;
};

void BM_DemoCourseFrames(benchmark::State& state) {
    MeasuringHost host;
    for (auto _ : state) {
        // Assigning a new host clears the counts and the encoder's last frame, so the counters set
        // after the loop describe one run and not a sum.
        host = MeasuringHost();
        driver::RunOptions options;
        options.script = kDemo;
        options.keys = kKeys;
        options.pace_ms = 0;
        options.fresh = true;
        options.progress = std::filesystem::temp_directory_path() / "server-bench-progress.toml";
        options.printer = "none";
        // The run gets a plain pointer to the local host, which therefore has to live until
        // run_course returns.
        options.services.host = &host;
        options.services.printer = [](const std::string&) {
            return printers::make_file_sink("/dev/null");
        };
        std::ostringstream out, err;
        driver::run_course(options, out, err);
    }
    // Sorted for the median, taken at index size / 2: with 4 screens that is the third smallest.
    std::sort(host.graphics_screens.begin(), host.graphics_screens.end());
    state.counters["updates"] = static_cast<double>(host.updates);
    state.counters["bytes_per_update"] =
        static_cast<double>(host.update_bytes) / std::max<std::size_t>(1, host.updates);
    state.counters["graphics_full_max"] = static_cast<double>(host.largest_graphics);
    state.counters["graphics_full_median"] =
        host.graphics_screens.empty()
            ? 0.0
            : static_cast<double>(host.graphics_screens[host.graphics_screens.size() / 2]);
    // 320 by 200 pixels at four colours, two bits each: 320 * 200 / 4 = 16000 bytes.
    state.counters["graphics_raw"] = 16000;
}
BENCHMARK(BM_DemoCourseFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- Key press to changed frame over loopback ---------------------------------------------

// Echoes each key as a character on the screen: the smallest change a key makes.
std::string echo_run(server::WebHost& host) {
    pc::Machine machine(host);
    machine.display.set_cursor_visible(true);
    // The loop has no break or return, so the run can end only by an exception from one of the
    // calls in it.
    for (;;) {
        const pc::Key key = machine.wait_key();
        if (machine.display.cursor_column() >= 79)
            machine.display.locate(machine.display.cursor_row() % 24 + 1, 1);
        machine.display.print(key);
    }
}

// Runs a web server on a thread of its own, with a database in a temporary directory, for clients
// in the same process. The thread holds a pointer to this object, so the object must stay where it
// was built.
struct LoopbackServer {
    // The process id keeps two benchmark processes running at once out of each other's directory.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("server-bench-" + std::to_string(::getpid()));
    std::unique_ptr<server::Storage> storage;
    std::unique_ptr<server::WebServer> web;
    std::thread runner;
    std::string cookie;

    explicit LoopbackServer(std::function<server::SessionRun(std::int64_t)> make_run) {
        std::filesystem::create_directories(dir);
        storage = std::make_unique<server::Storage>(dir / "server.db");
        for (int i = 0; i < 200; ++i)
            storage->add_learner("learner" + std::to_string(i),
                                 server::hash_password("pw", server::HashStrength::minimum));
        server::ServerSettings settings;
        // Port 0 lets the system pick a free port; clients ask web->port() for the real one.
        settings.port = 0;
        settings.course = {kDemo, 0.0, dir};
        settings.hash_strength = server::HashStrength::minimum;
        settings.make_run = std::move(make_run);
        web = std::make_unique<server::WebServer>(*storage, settings);
        // Called before the thread is started, so that callers can use the port as soon as the
        // constructor returns.
        web->start();
        runner = std::thread([this] { web->run(); });
    }
    ~LoopbackServer() {
        // The order matters: stop() lets run() return, join() waits for that, and only then may
        // the server the thread was using be destroyed. Destroying a thread that was not joined
        // would end the process.
        web->stop();
        runner.join();
        web.reset();
        // With an error code, remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Posts the sign-in form on a connection of its own and returns the cookie as a client sends
    // it back: "a=b; Path=/" is cut at the semicolon to "a=b". The name goes into the form
    // unescaped, so it must be plain letters and digits. Without a cookie in the answer the result
    // is empty.
    std::string sign_in(const std::string& name) {
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), web->port()));
        http::request<http::string_body> req{http::verb::post, "/api/sign-in", 11};
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::content_type, "application/x-www-form-urlencoded");
        req.body() = "name=" + name + "&password=pw";
        // Sets the content length from the body, so it has to follow the assignment of the body.
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        const std::string set_cookie(res[http::field::set_cookie]);
        return set_cookie.substr(0, set_cookie.find(';'));
    }
};

struct Page {
    // Declared before the stream, which is built on it and must be destroyed first.
    net::io_context ioc;
    websocket::stream<beast::tcp_stream> ws{ioc};
    beast::flat_buffer buffer;
    void connect(unsigned short port, const std::string& cookie) {
        beast::get_lowest_layer(ws).connect(
            tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));  // as browsers do
        // The decorator adds these headers to the upgrade request, so it must be set before the
        // handshake. It keeps its own copies of the cookie and the port.
        ws.set_option(websocket::stream_base::decorator([=](websocket::request_type& req) {
            req.set(http::field::cookie, cookie);
            req.set(http::field::origin, "http://127.0.0.1:" + std::to_string(port));
        }));
        ws.handshake("127.0.0.1:" + std::to_string(port), "/ws");
        // Holds for later writes too, so the key messages also go out as binary.
        ws.binary(true);
        ws.write(net::buffer(server::wire::page_hello()));
    }
    // Reads until a message that holds one of the given record types.
    void read_until(server::wire::Record type,
                    server::wire::Record or_type = server::wire::Record::hello) {
        for (;;) {
            // A read appends to the buffer; without emptying it, the previous message would be
            // parsed again along with the new one. Messages without a wanted record are dropped,
            // and a closed connection leaves the loop by an exception.
            buffer.consume(buffer.size());
            ws.read(buffer);
            const auto records =
                server::wire::parse_records(beast::buffers_to_string(buffer.data()));
            if (records)
                for (const auto& record : *records)
                    if (record.type == static_cast<std::uint8_t>(type) ||
                        record.type == static_cast<std::uint8_t>(or_type))
                        return;
        }
    }
};

void BM_KeyToChangedFrameOverLoopback(benchmark::State& state) {
    LoopbackServer server([](std::int64_t) { return server::SessionRun(echo_run); });
    Page page;
    page.connect(server.web->port(), server.sign_in("learner0"));
    // The first key is timed only once the program is waiting for it, so starting the session is
    // not measured.
    page.read_until(server::wire::Record::waiting);
    std::vector<double> times_ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        page.ws.write(net::buffer(server::wire::key_message("k")));
        page.read_until(server::wire::Record::text_cells, server::wire::Record::cursor);
        times_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times_ms.begin(), times_ms.end());
    // With the 2000 passes fixed below, the sorted times are read at index 1000 and, for p99, at
    // 2000 * 99 / 100 = 1980.
    state.counters["median_ms"] = times_ms[times_ms.size() / 2];
    state.counters["p99_ms"] = times_ms[std::min(times_ms.size() - 1, times_ms.size() * 99 / 100)];
}
BENCHMARK(BM_KeyToChangedFrameOverLoopback)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// --- Idle sessions --------------------------------------------------------------------------

double resident_mb() {
    // The first two fields count pages, not bytes: 25600 resident pages of 4096 bytes give 100. If
    // the file can't be read, the result is 0.
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0, pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return static_cast<double>(pages_resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1 << 20);
}

// User and system time of all threads in the process, so the benchmark's own clients count along
// with the server.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// 100 learners with the demo course open at its first screen, each page connected and idle.
void BM_HundredIdleDemoSessions(benchmark::State& state) {
    constexpr int kSessions = 100;
    for (auto _ : state) {
        LoopbackServer server(nullptr);
        std::vector<std::string> cookies;
        // Signing in comes before the first memory reading, so its cost is not charged to the
        // sessions.
        for (int i = 0; i < kSessions; ++i)
            cookies.push_back(server.sign_in("learner" + std::to_string(i)));
        const double before_mb = resident_mb();
        std::vector<std::unique_ptr<Page>> pages;
        for (int i = 0; i < kSessions; ++i) {
            // Held by pointer because a Page can't be moved when the vector grows: its io_context
            // is neither copyable nor movable.
            pages.push_back(std::make_unique<Page>());
            pages.back()->connect(server.web->port(), cookies[i]);
            // Waiting here makes sure each session has started and reached its first key wait
            // before memory is read again.
            pages.back()->read_until(server::wire::Record::waiting);
        }
        const double after_mb = resident_mb();
        std::this_thread::sleep_for(1s);  // settle
        const double cpu_before = cpu_seconds();
        const auto wall_before = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(5s);
        const double cpu = cpu_seconds() - cpu_before;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
        // The pages live in this process too, so their memory is part of the figure: growth from
        // 250 to 450 MB would give 2 per session.
        state.counters["mb_per_session"] = (after_mb - before_mb) / kSessions;
        // For example, 0.1 s of CPU time over the 5 s wait is 2 percent.
        state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
        state.counters["sessions"] = static_cast<double>(server.web->running_sessions());
    }
}
BENCHMARK(BM_HundredIdleDemoSessions)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
