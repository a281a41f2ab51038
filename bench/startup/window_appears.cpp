// Starts a program and tells when its window appeared on the X display: when it was mapped, and
// when it was drawn. The root window is painted in a marker colour first; a program's window is
// created without a background, so until the program's first drawing reaches the server, the
// marker shows through it. Drawn means no marker pixel is left on a row and a column across the
// window. Also reads the program's memory when the window appeared and after a settling time,
// with the memory of the processes the program started.
//
//   bench_window_appears [--settle SECONDS] WIDTH HEIGHT PROGRAM [ARGS...]
//
// prints one line: mapped_ms=... visible_ms=... rss_visible_kb=... rss_settled_kb=... helpers_kb=...
// unmaps=... (times the window left the screen while the program settled)
// The window is then closed as a window manager closes it (WM_DELETE_WINDOW), and what is left of
// the program's process group after 20 s is killed. Meant for an X server of its own (Xvfb): it
// repaints the root window.
#include <xcb/xcb.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kMarker = 0xff00ff; // magenta on a TrueColor root of depth 24
constexpr double kTimeoutMs = 120000;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T* r)
{
    return Reply<T>(r, &std::free);
}

double msSince(const timespec& start)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) * 1e3 +
           static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e6;
}

void sleepMs(long ms)
{
    const timespec pause{ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&pause, nullptr);
}

long rssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = -1;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

pid_t parentOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name may hold spaces and parentheses; the fields after it may not.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    char state = 0;
    int parent = 0;
    return std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

// The memory of every process below root (the browser engine's helpers).
long helpersKb(pid_t root)
{
    long total = 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return -1;
    }
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0 || pid == root) {
            continue;
        }
        for (pid_t p = parentOf(pid); p > 1; p = parentOf(p)) {
            if (p == root) {
                total += std::max(0L, rssKb(pid));
                break;
            }
        }
    }
    closedir(proc);
    return total;
}

xcb_atom_t atom(xcb_connection_t* x, const char* name)
{
    auto r = reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Whether window is the program's window of the size looked for.
bool isTheWindow(xcb_connection_t* x, xcb_window_t window, pid_t pid, int width, int height)
{
    auto geometry = reply(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr));
    if (!geometry || geometry->width != width || geometry->height != height) {
        return false;
    }
    auto property = reply(xcb_get_property_reply(
        x, xcb_get_property(x, 0, window, atom(x, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    return property && xcb_get_property_value_length(property.get()) == 4 &&
           *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get())) ==
               static_cast<std::uint32_t>(pid);
}

// Whether a rectangle of the window holds no marker pixel.
bool drawnIn(xcb_connection_t* x, xcb_window_t window, int left, int top, int width, int height)
{
    auto image =
        reply(xcb_get_image_reply(x,
                                  xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(left),
                                                static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width),
                                                static_cast<std::uint16_t>(height), ~0u),
                                  nullptr));
    if (!image || xcb_get_image_data_length(image.get()) != width * height * 4) {
        return false;
    }
    const std::uint8_t* data = xcb_get_image_data(image.get());
    for (int i = 0; i < width * height; ++i) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, data + 4 * i, 4);
        if ((pixel & 0xffffff) == kMarker) {
            return false;
        }
    }
    return true;
}

bool drawn(xcb_connection_t* x, xcb_window_t window, int width, int height)
{
    return drawnIn(x, window, 0, height / 2, width, 1) && drawnIn(x, window, width / 2, 0, 1, height);
}

void closeWindow(xcb_connection_t* x, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(x, "WM_PROTOCOLS");
    message.data.data32[0] = atom(x, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(x);
}

// Waits up to ms for the program to end, then kills what is left of its process group.
void endProgram(pid_t pid, long ms)
{
    bool ended = false;
    for (long waited = 0; waited < ms && !ended; waited += 10) {
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        if (!ended) {
            sleepMs(10);
        }
    }
    kill(-pid, SIGKILL);
    if (!ended) {
        waitpid(pid, nullptr, 0);
    }
}

int fail(const char* what)
{
    std::fprintf(stderr, "bench_window_appears: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    long settleMs = 5000;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--settle") == 0) {
        settleMs = std::lround(std::atof(argv[arg + 1]) * 1000);
        arg += 2;
    }
    if (argc - arg < 3) {
        std::fprintf(stderr, "usage: bench_window_appears [--settle SECONDS] WIDTH HEIGHT PROGRAM [ARGS...]\n");
        return 2;
    }
    const int width = std::atoi(argv[arg]);
    const int height = std::atoi(argv[arg + 1]);
    char** program = argv + arg + 2;

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        return fail("cannot connect to the X display");
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    if (screen->root_depth != 24) {
        return fail("the screen's depth must be 24");
    }
    const std::uint32_t marker = kMarker;
    xcb_change_window_attributes(x, screen->root, XCB_CW_BACK_PIXEL, &marker);
    xcb_clear_area(x, 0, screen->root, 0, 0, 0, 0);
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &events);
    // The root is repainted and the selection in force before the program starts.
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execvp(program[0], program);
        std::perror(program[0]);
        _exit(127);
    }
    if (pid < 0) {
        return fail("cannot start the program");
    }
    setpgid(pid, pid);

    xcb_window_t window = XCB_WINDOW_NONE;
    double mappedMs = -1;
    while (window == XCB_WINDOW_NONE) {
        if (msSince(start) > kTimeoutMs || waitpid(pid, nullptr, WNOHANG) == pid) {
            endProgram(pid, 0);
            return fail("the program's window did not appear");
        }
        pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
        poll(&fd, 1, 100);
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && window == XCB_WINDOW_NONE) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                const double at = msSince(start);
                if (isTheWindow(x, map->window, pid, width, height)) {
                    window = map->window;
                    mappedMs = at;
                }
            }
            std::free(event);
        }
    }

    double visibleMs = -1;
    long rssVisible = -1;
    while (visibleMs < 0) {
        if (drawn(x, window, width, height)) {
            visibleMs = msSince(start);
            rssVisible = rssKb(pid);
        } else if (msSince(start) > kTimeoutMs || waitpid(pid, nullptr, WNOHANG) == pid) {
            endProgram(pid, 0);
            return fail("the program's window was never drawn");
        } else {
            sleepMs(1);
        }
    }

    // A window that is taken off the screen and put back after it appeared (a native window
    // recreated, say) flickers: such unmaps are counted while the program settles.
    int unmaps = 0;
    timespec settling{};
    clock_gettime(CLOCK_MONOTONIC, &settling);
    while (msSince(settling) < static_cast<double>(settleMs)) {
        pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
        poll(&fd, 1, 50);
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            if ((event->response_type & 0x7f) == XCB_UNMAP_NOTIFY &&
                reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window) {
                ++unmaps;
            }
            std::free(event);
        }
    }
    const long rssSettled = rssKb(pid);
    const long helpers = helpersKb(pid);
    std::printf("mapped_ms=%.1f visible_ms=%.1f rss_visible_kb=%ld rss_settled_kb=%ld helpers_kb=%ld unmaps=%d\n",
                mappedMs, visibleMs, rssVisible, rssSettled, helpers, unmaps);
    std::fflush(stdout);

    closeWindow(x, window);
    endProgram(pid, 20000);
    xcb_disconnect(x);
    return 0;
}
