// The SDL window: in-process under SDL's dummy video driver (frames shown
// through the palette, the 320x200 screen stretched, keys through the
// buffer, window close), and the real program in a real X window under
// its own Xvfb, driven by xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <SDL2/SDL.h>

#include <cerrno>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/palette.h"
#include "app/startup.h"
#include "platform/grx.h"
#include "platform/keyboard.h"
#include "platform/sdl_display.h"
#include "platform/vga.h"
#include "tests/harness.h"
#include "tests/x_close.h"

namespace {

// ---- the backend under the dummy driver --------------------------------

uint32_t argb(const uint8_t rgb[3]) {
    return 0xFF000000u | static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
}

void openDummyWindow() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    grReset();
    vgaReset();
    ASSERT_TRUE(sdlOpen());
}

void pushKeyDown(SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void pushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// readKey presents what changed, then takes the pushed key.
std::vector<uint32_t> presentAndRead() {
    pushText("k");
    EXPECT_EQ(readKey(), 'k');
    std::vector<uint32_t> pixels(GR_SCREEN_WIDTH * GR_SCREEN_HEIGHT);
    EXPECT_TRUE(sdlReadPixels(pixels.data()));
    return pixels;
}

size_t framePixelsWrong(const std::vector<uint32_t>& shown) {
    size_t wrong = 0;
    for (int y = 0; y < GR_SCREEN_HEIGHT; y++)
        for (int x = 0; x < GR_SCREEN_WIDTH; x++)
            if (shown[y * GR_SCREEN_WIDTH + x] != argb(grPalette[grFrame[y][x]])) wrong++;
    return wrong;
}

TEST(SdlDisplay, ShowsFrameThenTitleScreenThenFrameAgain) {
    openDummyWindow();
    GrSetMode(GR_width_height_color_graphics, 640, 480, 256);
    for (int i = 0; i < 256; i++) GrSetColor(i, i, 255 - i, (i * 5) & 0xFF);
    for (int y = 0; y < GR_SCREEN_HEIGHT; y++)
        for (int x = 0; x < GR_SCREEN_WIDTH; x++) GrPlot(x, y, (x * 3 + y * 11 + x * y / 7) & 0xFF);
    EXPECT_EQ(framePixelsWrong(presentAndRead()), 0u);

    // A palette change alone must reach the window.
    GrSetColor(grFrame[10][20], 1, 2, 3);
    std::vector<uint32_t> shown = presentAndRead();
    EXPECT_EQ(shown[10 * GR_SCREEN_WIDTH + 20], 0xFF010203u);
    EXPECT_EQ(framePixelsWrong(shown), 0u);

    // The 320x200 screen: every source row is its own DAC colour, every
    // column pair a different one, so the stretch can be traced back.
    biosSetVideoMode(VGA_MODE_320X200);
    outportb(VGA_DAC_WRITE_INDEX, 0);
    for (int i = 0; i < 256; i++) {
        outportb(VGA_DAC_DATA, static_cast<uint8_t>(i & 63));
        outportb(VGA_DAC_DATA, static_cast<uint8_t>(i >> 2));
        outportb(VGA_DAC_DATA, static_cast<uint8_t>(63 - (i & 63)));
    }
    std::vector<uint8_t> screen(VGA_SCREEN_SIZE);
    for (int y = 0; y < VGA_SCREEN_HEIGHT; y++)
        for (int x = 0; x < VGA_SCREEN_WIDTH; x++) screen[y * 320 + x] = static_cast<uint8_t>(y + (x == 0 ? 0 : 56));
    copyToVideoMemory(screen.data(), screen.size());
    shown = presentAndRead();
    auto dacColour = [](int i) {
        uint8_t rgb[3] = {vgaWiden(vgaDac[i][0]), vgaWiden(vgaDac[i][1]), vgaWiden(vgaDac[i][2])};
        return argb(rgb);
    };
    // Column 0 of the screen covers window columns 0 and 1 only.
    int lastRow = -1;
    int repeats = 0;
    std::set<int> rowsSeen;
    for (int y = 0; y < GR_SCREEN_HEIGHT; y++) {
        uint32_t c = shown[y * GR_SCREEN_WIDTH];
        int source = -1;
        for (int r = 0; r < VGA_SCREEN_HEIGHT && source < 0; r++)
            if (dacColour(r) == c) source = r;
        ASSERT_GE(source, 0) << "window row " << y << " shows no screen row";
        EXPECT_EQ(shown[y * GR_SCREEN_WIDTH + 1], c) << "row " << y;
        EXPECT_EQ(shown[y * GR_SCREEN_WIDTH + 2], dacColour(source + 56)) << "row " << y;
        EXPECT_EQ(shown[y * GR_SCREEN_WIDTH + 639], dacColour(source + 56)) << "row " << y;
        if (source == lastRow) {
            repeats++;
        } else {
            // Rows go down in order, each one 2 or 3 window rows tall.
            EXPECT_EQ(source, lastRow + 1) << "window row " << y;
            if (lastRow >= 0) {
                EXPECT_TRUE(repeats == 2 || repeats == 3) << "screen row " << lastRow;
            }
            repeats = 1;
            lastRow = source;
        }
        rowsSeen.insert(source);
    }
    EXPECT_EQ(rowsSeen.size(), 200u);

    // Text mode gives the editor's frame back, as it was.
    biosSetVideoMode(VGA_MODE_TEXT);
    EXPECT_EQ(framePixelsWrong(presentAndRead()), 0u);
    sdlClose();
}

TEST(SdlDisplay, KeysThroughTheBuffer) {
    openDummyWindow();
    // A held arrow while the editor was busy: 15 keystrokes wait.
    for (int i = 0; i < 20; i++) pushKeyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, i > 0);
    for (int i = 0; i < 15; i++) {
        EXPECT_EQ(readKey(), 0) << "keystroke " << i;
        EXPECT_EQ(readKey(), 77) << "keystroke " << i;
    }
    // Twins dropped, then a layout letter, Ctrl+Q and a keypad arrow.
    pushKeyDown('1', SDL_SCANCODE_1, KMOD_LCTRL);
    pushText("1");
    pushKeyDown('q', SDL_SCANCODE_Q, KMOD_RALT);
    pushText("@");
    pushKeyDown('q', SDL_SCANCODE_Q, KMOD_LCTRL);
    pushKeyDown(SDLK_KP_8, SDL_SCANCODE_KP_8);
    const int expected[] = {'@', 17, 0, 72};
    for (int k : expected) EXPECT_EQ(readKey(), k);
    sdlClose();
}

// The wait a running build uses: a key that is there or none, at once or
// within the time given; a closed window reads as Escape.
TEST(SdlDisplay, PollKeyGivesWhatIsThereWithoutBlocking) {
    openDummyWindow();
    EXPECT_EQ(pollKey(0), -1);
    EXPECT_EQ(pollKey(5), -1);
    pushKeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    pushKeyDown(SDLK_F9, SDL_SCANCODE_F9, KMOD_LCTRL);
    EXPECT_EQ(pollKey(0), KEY_ESCAPE);
    EXPECT_EQ(pollKey(0), 0);
    EXPECT_EQ(pollKey(0), 102);
    EXPECT_EQ(pollKey(0), -1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(pollKey(0), KEY_ESCAPE);
    EXPECT_TRUE(quitRequested());
    sdlClose();
    clearQuitRequest();
}

// The program as main runs it, with a closed window or a display that
// stops giving events: the editor returns the exit status, the keys that
// were still waiting untaken, and the title (which waits for the first
// key) still shown, so nothing ran past the wait.
TEST(SdlDisplay, WindowCloseAndDisplayFailureEndTheEditorWithTheirStatus) {
    struct Case {
        const char* name;
        void (*endTheWindow)();
        QuitCause cause;
        int status;
        const char* saysFirst;  // the start of what stderr gets
    };
    const Case cases[] = {
        {"close button",
         [] {
             SDL_Event e{};
             e.type = SDL_QUIT;
             ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
         },
         QuitCause::WindowClosed, 0, ""},
        // Without its event queue the window has nothing more to give. The
        // video part holds the queue too, so it takes more than one call.
        {"events stop",
         [] {
             for (int i = 0; i < 4 && SDL_WasInit(SDL_INIT_EVENTS); i++) SDL_QuitSubSystem(SDL_INIT_EVENTS);
             ASSERT_FALSE(SDL_WasInit(SDL_INIT_EVENTS));
         },
         QuitCause::DisplayFailed, 1, "braxo: SDL_WaitEvent: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openDummyWindow();
        pushText(" ");
        pushText("m");
        c.endTheWindow();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(editorMain(), c.status);
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.substr(0, std::strlen(c.saysFirst)), c.saysFirst);
        EXPECT_EQ(said.empty(), *c.saysFirst == '\0') << said;
        EXPECT_EQ(quitCause(), c.cause);
        EXPECT_EQ(vgaMode, VGA_MODE_320X200) << "the title was left";
        EXPECT_EQ(readKey(), KEY_ESCAPE) << "a key wait after the request returns at once";
        sdlClose();
    }
}

// ---- the real program under Xvfb ----------------------------------------

using Clock = std::chrono::steady_clock;

struct Spawn {
    std::vector<std::string> argv;
    std::string display;   // DISPLAY for the child; empty: unchanged
    std::string cwd;       // empty: unchanged
    int stdoutFd = -1;     // -1: /dev/null
    std::string stderrFile;  // empty: /dev/null
    std::vector<std::pair<std::string, std::string>> env;  // set in the child
};

pid_t spawn(const Spawn& s) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    // The child. The test process has no other threads, so setenv and
    // open are safe between fork and exec.
    if (!s.cwd.empty() && chdir(s.cwd.c_str()) != 0) _exit(126);
    if (!s.display.empty()) setenv("DISPLAY", s.display.c_str(), 1);
    // The tests of the backend set the dummy driver in this process.
    unsetenv("SDL_VIDEODRIVER");
    for (const auto& [name, value] : s.env) setenv(name.c_str(), value.c_str(), 1);
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(s.stdoutFd >= 0 ? s.stdoutFd : devNull, 1);
    int err = s.stderrFile.empty() ? devNull : open(s.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err >= 0 ? err : devNull, 2);
    std::vector<char*> args;
    for (const std::string& a : s.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Waits at most `limit` for the child to end; false if it is still running.
bool waitExit(pid_t pid, std::chrono::milliseconds limit, int& status) {
    auto deadline = Clock::now() + limit;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return false;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void stop(pid_t pid, int signal) {
    if (pid <= 0) return;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    kill(pid, signal);
    if (!waitExit(pid, std::chrono::seconds(5), status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// Ends whatever the test started, on every way out of it.
struct Reaper {
    pid_t program = -1;
    pid_t windowManager = -1;
    pid_t xvfb = -1;
    ~Reaper() {
        stop(program, SIGKILL);
        stop(windowManager, SIGTERM);
        // Terminated, not killed, so Xvfb removes its lock and socket.
        stop(xvfb, SIGTERM);
    }
};

struct ToolResult {
    bool finished = false;
    int status = -1;
    std::string out;
};

// Runs a tool to its end within `limit`, killing it if it takes longer.
ToolResult runTool(const std::vector<std::string>& argv, const std::string& display,
                   std::chrono::milliseconds limit) {
    ToolResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    Spawn s{argv, display, "", fds[1], "", {}};
    pid_t pid = spawn(s);
    close(fds[1]);
    auto deadline = Clock::now() + limit;
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, n);
    }
    close(fds[0]);
    int status = 0;
    auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (waitExit(pid, std::max(rest, std::chrono::milliseconds(100)), status)) {
        r.finished = true;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        stop(pid, SIGKILL);
    }
    return r;
}

// Starts Xvfb on a display number it finds free itself; -1 when it cannot.
pid_t startXvfb(std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    Spawn s{{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
             "-noreset"},
            "", "", -1, "", {}};
    pid_t pid = spawn(s);
    close(fds[1]);
    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char c[16];
        ssize_t n = read(fds[0], c, sizeof c);
        if (n <= 0) break;
        number.append(c, n);
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        stop(pid, SIGTERM);
        return -1;
    }
    display = ":" + number.substr(0, number.find('\n'));
    return pid;
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// A binary PPM as ImageMagick writes it: 8 or 16 bits a sample.
bool readPpm(const std::string& path, Image& img) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    if (magic != "P6") return false;
    int values[3];
    for (int& v : values) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        if (!(in >> v)) return false;
    }
    in.get();
    if (values[0] <= 0 || values[1] <= 0 || values[0] > 8192 || values[1] > 8192) return false;
    if (values[2] != 255 && values[2] != 65535) return false;
    int sampleBytes = values[2] == 255 ? 1 : 2;
    img.width = values[0];
    img.height = values[1];
    std::vector<uint8_t> raw(static_cast<size_t>(img.width) * img.height * 3 * sampleBytes);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (static_cast<size_t>(in.gcount()) != raw.size()) return false;
    img.rgb.resize(raw.size() / sampleBytes);
    // 16-bit samples are big-endian; the high byte is the 8-bit value.
    for (size_t i = 0; i < img.rgb.size(); i++) img.rgb[i] = raw[i * sampleBytes];
    return true;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

bool parseGeometry(const std::string& shell, Geometry& g) {
    std::istringstream in(shell);
    std::string line;
    int found = 0;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value, found++;
        if (key == "Y") g.y = value, found++;
        if (key == "WIDTH") g.width = value, found++;
        if (key == "HEIGHT") g.height = value, found++;
    }
    return found == 4 && g.width >= 640 && g.height >= 480;
}

struct View {
    int left = 0, top = 0, scale = 1;  // where frame pixel (0, 0) lands
};

// Integer scaling with black bars, centred as SDL places the frame.
View viewOf(const Geometry& g) {
    View v;
    v.scale = std::max(1, std::min(g.width / 640, g.height / 480));
    v.left = g.x + (g.width - 640 * v.scale) / 2;
    v.top = g.y + (g.height - 480 * v.scale) / 2;
    return v;
}

bool near(const uint8_t* p, const uint8_t colour[3]) {
    return std::abs(p[0] - colour[0]) <= 2 && std::abs(p[1] - colour[1]) <= 2 && std::abs(p[2] - colour[2]) <= 2;
}

// The share of the shot's pixels of frame area x0..x1, y0..y1 (every
// pixel of every scaled block) that are near `colour`.
double share(const Image& shot, const View& v, int x0, int y0, int x1, int y1, const uint8_t colour[3]) {
    long match = 0, total = 0;
    for (int sy = v.top + y0 * v.scale; sy < v.top + (y1 + 1) * v.scale; sy++)
        for (int sx = v.left + x0 * v.scale; sx < v.left + (x1 + 1) * v.scale; sx++) {
            total++;
            if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
            if (near(&shot.rgb[(static_cast<size_t>(sy) * shot.width + sx) * 3], colour)) match++;
        }
    return static_cast<double>(match) / total;
}

// The status panel (x 400..639, y 300..479) mostly in its colour, and
// its left and top edges exactly where the frame has them.
bool panelShows(const Image& shot, const View& v) {
    const uint8_t* panel = kBuiltinPalette[25];
    const uint8_t* background = kBuiltinPalette[0];
    return share(shot, v, 400, 300, 639, 479, panel) >= 0.7 &&
           share(shot, v, 400, 390, 400, 390, panel) == 1 && share(shot, v, 399, 390, 399, 390, background) == 1 &&
           share(shot, v, 600, 300, 600, 300, panel) == 1 && share(shot, v, 600, 299, 600, 299, background) == 1;
}

using Rgb = std::array<uint8_t, 3>;

// The frame the editor shows after `keys`, run here headless in `dir` as
// the program runs there, one colour a pixel.
std::vector<Rgb> editorFrameAfter(const std::string& keys, const std::string& dir) {
    WorkIn in(dir);
    runEditor(keys);
    std::vector<Rgb> frame;
    for (int y = 0; y < GR_SCREEN_HEIGHT; y++)
        for (int x = 0; x < GR_SCREEN_WIDTH; x++) {
            const uint8_t* c = grPalette[grFrame[y][x]];
            frame.push_back({c[0], c[1], c[2]});
        }
    return frame;
}

// How many frame pixels the shot does not show in their colour, every
// pixel of each scaled block counted.
long pixelsOff(const Image& shot, const View& v, const std::vector<Rgb>& frame) {
    long off = 0;
    for (int y = 0; y < GR_SCREEN_HEIGHT; y++)
        for (int x = 0; x < GR_SCREEN_WIDTH; x++) {
            const Rgb& want = frame[static_cast<size_t>(y) * GR_SCREEN_WIDTH + x];
            bool shown = true;
            for (int sy = v.top + y * v.scale; sy < v.top + (y + 1) * v.scale; sy++)
                for (int sx = v.left + x * v.scale; sx < v.left + (x + 1) * v.scale; sx++)
                    shown = shown && sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height &&
                            near(&shot.rgb[(static_cast<size_t>(sy) * shot.width + sx) * 3], want.data());
            if (!shown) off++;
        }
    return off;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The real editor in its own Xvfb, its window found and focused, started
// in `run`, a folder with no base.wad and no PC8X14 of its own.
struct XEditor {
    Reaper reaper;
    std::string display, window, dir, run, log;
    std::vector<std::pair<std::string, std::string>> env;  // more for the editor's environment
};

// Whether window `id` shows anything but black, as the editor's window
// does from its first picture (the title) on.
bool windowDrawn(const XEditor& x, const std::string& id) {
    const std::string shotPath = x.dir + "/window.ppm";
    ToolResult r = runTool({"import", "-window", id, "-depth", "8", "ppm:" + shotPath}, x.display,
                           std::chrono::seconds(20));
    Image shot;
    if (!r.finished || r.status != 0 || !readPpm(shotPath, shot)) return false;
    for (uint8_t v : shot.rgb)
        if (v > 2) return true;
    return false;
}

// SDL maps a window titled BRAXO, then drops it for a second one when it
// sets up its renderer, so a search can meet the first. The editor's
// window is the one it draws into: wait until a window shows the title.
std::string editorWindow(const XEditor& x) {
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        ToolResult search =
            runTool({"xdotool", "search", "--onlyvisible", "--name", "^BRAXO$"}, x.display, std::chrono::seconds(10));
        std::istringstream ids(search.out);
        for (std::string id; std::getline(ids, id);)
            if (!id.empty() && windowDrawn(x, id)) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Fails the test (through the asserts) when a step does not work; skips
// it when Xvfb cannot run here. Full screen is the window manager's to
// give, so a test of it runs a small one.
void startInX(XEditor& x, bool withWindowManager = false, const std::function<void(XEditor&)>& prepare = nullptr) {
    namespace fs = std::filesystem;
    using std::chrono::seconds;
    const std::string binary = BRAXO_BINARY_DIR "/braxo";
    ASSERT_TRUE(fs::exists(binary)) << binary;

    x.reaper.xvfb = startXvfb(x.display);
    if (x.reaper.xvfb < 0) GTEST_SKIP() << "Xvfb cannot start here, so no real window can be tested";
    if (withWindowManager) {
        // Its title font from xfonts-base; it draws no title here.
        x.reaper.windowManager = spawn(Spawn{{"evilwm", "-fn", "fixed"}, x.display, "", -1, "", {}});
        ASSERT_GT(x.reaper.windowManager, 0);
        // A window mapped while the manager starts can lose its focus
        // request, which SDL takes as fatal: wait until it answers.
        bool ready = false;
        for (int attempt = 0; attempt < 100 && !ready; attempt++) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ToolResult desktops = runTool({"xdotool", "get_num_desktops"}, x.display, seconds(5));
            ready = desktops.finished && desktops.status == 0;
        }
        ASSERT_TRUE(ready) << "evilwm does not run in Xvfb";
    }

    x.dir = tempDir();
    x.run = x.dir + "/run";
    fs::create_directory(x.run);
    x.log = x.dir + "/braxo-stderr.txt";
    if (prepare) prepare(x);
    // In sanitizer builds the GL driver, unloaded at exit, leaves blocks
    // that the leak check would count against the exit status.
    std::vector<std::pair<std::string, std::string>> env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    env.insert(env.end(), x.env.begin(), x.env.end());
    x.reaper.program = spawn(Spawn{{binary}, x.display, x.run, -1, x.log, env});
    ASSERT_GT(x.reaper.program, 0);

    x.window = editorWindow(x);
    ASSERT_FALSE(x.window.empty()) << "no window titled BRAXO shows the title; braxo said: " << fileText(x.log);

    ToolResult focus = runTool({"xdotool", "windowfocus", "--sync", x.window}, x.display, seconds(15));
    ASSERT_TRUE(focus.finished && focus.status == 0) << "windowfocus failed";
}

bool windowGeometry(const XEditor& x, Geometry& g) {
    ToolResult geometry =
        runTool({"xdotool", "getwindowgeometry", "--shell", x.window}, x.display, std::chrono::seconds(15));
    return geometry.finished && parseGeometry(geometry.out, g);
}

// Waits until the window has the size `wanted` tells.
bool windowBecomes(const XEditor& x, Geometry& g, const std::function<bool(const Geometry&)>& wanted) {
    for (int attempt = 0; attempt < 40; attempt++) {
        if (windowGeometry(x, g) && wanted(g)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

void pressKeys(const XEditor& x, const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "50"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    ToolResult r = runTool(argv, x.display, std::chrono::seconds(15));
    ASSERT_TRUE(r.finished && r.status == 0) << "xdotool key failed";
}

// The program draws when it gets to the keys; look until it has: the
// panel first, then the whole frame pixel for pixel. `lastOff` tells how
// far the last look was (-1: not even the status panel).
bool frameAppears(const XEditor& x, const View& v, const std::vector<Rgb>& expected, long& lastOff) {
    const std::string shotPath = x.dir + "/shot.ppm";
    lastOff = -1;
    for (int attempt = 0; attempt < 40; attempt++) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ToolResult shot = runTool({"import", "-window", "root", "-depth", "8", "ppm:" + shotPath}, x.display,
                                  std::chrono::seconds(20));
        Image img;
        if (!shot.finished || shot.status != 0 || !readPpm(shotPath, img) || !panelShows(img, v)) continue;
        lastOff = pixelsOff(img, v, expected);
        if (lastOff == 0) return true;
    }
    return false;
}

void quitWithStatusZero(XEditor& x) {
    pressKeys(x, {"ctrl+q"});
    int status = 0;
    ASSERT_TRUE(waitExit(x.reaper.program, std::chrono::seconds(20), status)) << "braxo still runs after Ctrl-Q";
    x.reaper.program = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "braxo ended by signal; it said: " << fileText(x.log);
    EXPECT_EQ(WEXITSTATUS(status), 0) << fileText(x.log);
}

TEST(RealWindow, KeysInAnXWindowAndCtrlQEndsWithStatusZero) {
    using std::chrono::seconds;
    XEditor x;
    startInX(x);
    if (HasFatalFailure() || IsSkipped()) return;
    Geometry g;
    ASSERT_TRUE(windowGeometry(x, g));
    // The largest whole scale of 640x480 that fits the 1600x1200 screen.
    EXPECT_EQ(g.width, 1280);
    EXPECT_EQ(g.height, 960);
    // Past the title, a 64-unit box at the origin, Move mode, one pan up:
    // what the window must show.
    const std::vector<Rgb> expected = editorFrameAfter(" A\r\r\r64\r64\r64\rm" + kUp, x.run);
    pressKeys(x, {"space", "a", "Return", "Return", "Return", "6", "4", "Return", "6", "4", "Return", "6", "4", "Return",
                  "m", "Up"});
    long lastOff = -1;
    EXPECT_TRUE(frameAppears(x, viewOf(g), expected, lastOff))
        << "the window does not show the editor after the keys: " << lastOff
        << " pixels off (-1: not even the status panel)";

    // A bigger window shows the frame at twice the size between black
    // bars, drawn again by the window itself while the editor waits.
    ToolResult move = runTool({"xdotool", "windowmove", "--sync", x.window, "0", "0"}, x.display, seconds(15));
    ASSERT_TRUE(move.finished && move.status == 0) << "xdotool windowmove failed";
    ToolResult resize = runTool({"xdotool", "windowsize", "--sync", x.window, "1300", "1000"}, x.display, seconds(15));
    ASSERT_TRUE(resize.finished && resize.status == 0) << "xdotool windowsize failed";
    ASSERT_TRUE(windowGeometry(x, g));
    ASSERT_EQ(viewOf(g).scale, 2) << g.width << "x" << g.height;
    EXPECT_TRUE(frameAppears(x, viewOf(g), expected, lastOff))
        << "the frame is not where a 2x frame puts it: " << lastOff << " pixels off (-1: not even the status panel)";

    quitWithStatusZero(x);
}

// Ctrl-F9 and F9 from the real keyboard, and Escape reaching a build
// while its step runs. The stand-in compiler builds the first time and
// never ends on its own the second.
TEST(RealWindow, CtrlF9PlaysF9BuildsAndEscapeCancelsAStepThatRuns) {
    XEditor x;
    startInX(x, false, [](XEditor& e) {
        std::filesystem::create_directory(e.dir + "/bin");
        std::ofstream(e.dir + "/bin/qbsp") << "#!/bin/sh\n"
                                               "if [ -f first.done ]; then /bin/sleep 1000 & echo $! > child.pid; wait; fi\n"
                                               "echo > first.done; printf BSP > room.bsp\n";
        std::ofstream(e.dir + "/bin/game") << "#!/bin/sh\necho \"$@\" > game.ran\n";
        chmod((e.dir + "/bin/qbsp").c_str(), 0755);
        chmod((e.dir + "/bin/game").c_str(), 0755);
        std::ofstream(e.run + "/build.cfg") << "game = game +map {name}\n";
        e.env.push_back({"PATH", e.dir + "/bin"});
    });
    if (HasFatalFailure() || IsSkipped()) return;
    auto has = [&](const std::string& name) { return std::filesystem::exists(x.run + "/" + name); };
    auto eventually = [](const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    pressKeys(x, {"space", "ctrl+F9", "r", "o", "o", "m", "Return"});
    ASSERT_TRUE(eventually([&] { return has("game.ran"); })) << "Ctrl-F9 did not build and play; braxo said: "
                                                             << fileText(x.log);
    EXPECT_EQ(fileText(x.run + "/game.ran"), "+map room\n");
    pressKeys(x, {"space", "F9"});
    ASSERT_TRUE(eventually([&] { return has("child.pid") && !fileText(x.run + "/child.pid").empty(); }))
        << "F9 did not start the step; braxo said: " << fileText(x.log);
    pressKeys(x, {"Escape"});
    pid_t child = std::atoi(fileText(x.run + "/child.pid").c_str());
    ASSERT_GT(child, 0);
    // Gone, or a zombie waiting for whoever inherited it.
    auto gone = [&] {
        std::string stat = fileText("/proc/" + std::to_string(child) + "/stat");
        size_t paren = stat.rfind(')');
        return stat.empty() || (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z');
    };
    EXPECT_TRUE(eventually(gone)) << "the step's child still runs after Escape";
    EXPECT_TRUE(eventually([&] { return fileText(x.run + "/room-build.log").find("Build cancelled") != std::string::npos; }));
    pressKeys(x, {"space"});
    quitWithStatusZero(x);
}

// Black: every pixel of the screen outside the frame's scaled area.
bool bordersBlack(const XEditor& x, const View& v) {
    const std::string shotPath = x.dir + "/borders.ppm";
    ToolResult r = runTool({"import", "-window", "root", "-depth", "8", "ppm:" + shotPath}, x.display,
                           std::chrono::seconds(20));
    Image shot;
    if (!r.finished || r.status != 0 || !readPpm(shotPath, shot)) return false;
    for (int y = 0; y < shot.height; y++)
        for (int sx = 0; sx < shot.width; sx++) {
            bool inFrame = sx >= v.left && sx < v.left + 640 * v.scale && y >= v.top && y < v.top + 480 * v.scale;
            const uint8_t* p = &shot.rgb[(static_cast<size_t>(y) * shot.width + sx) * 3];
            if (!inFrame && (p[0] > 2 || p[1] > 2 || p[2] > 2)) return false;
        }
    return true;
}

// The close button, a quit signal and the X server going away in the real
// program, while it waits for a key: the title marks the change, the way
// out keeps it as autosave.brx in the bytes Ctrl-S writes of the same
// level, and says so.
TEST(RealWindow, TheCloseButtonAndASignalKeepTheChangesMarkedInTheTitle) {
    using std::chrono::seconds;
    enum class End { CloseButton, Signal, ServerGone };
    struct Way {
        const char* name;
        End end;
        int status;
    };
    for (const Way& way : {Way{"close button", End::CloseButton, 0}, Way{"SIGTERM", End::Signal, 128 + SIGTERM},
                           Way{"the X server ends", End::ServerGone, 1}}) {
        SCOPED_TRACE(way.name);
        XEditor x;
        startInX(x);
        if (HasFatalFailure() || IsSkipped()) return;
        pressKeys(x, {"space", "a", "Return", "Return", "Return", "6", "4", "Return", "6", "4", "Return", "6", "4",
                      "Return"});
        ToolResult marked = runTool({"xdotool", "search", "--sync", "--name", "^BRAXO \\*$"}, x.display, seconds(30));
        ASSERT_TRUE(marked.finished && marked.status == 0) << "the title does not mark the change";
        if (way.end == End::Signal) {
            ASSERT_EQ(0, kill(x.reaper.program, SIGTERM));
        } else if (way.end == End::CloseButton) {
            ASSERT_TRUE(sendWindowClose(x.display, std::stoul(x.window)));
        } else {
            stop(x.reaper.xvfb, SIGTERM);
            x.reaper.xvfb = -1;
        }
        int status = 0;
        ASSERT_TRUE(waitExit(x.reaper.program, seconds(20), status)) << "braxo still runs";
        x.reaper.program = -1;
        ASSERT_TRUE(WIFEXITED(status)) << "braxo ended by signal; it said: " << fileText(x.log);
        EXPECT_EQ(way.status, WEXITSTATUS(status));
        EXPECT_NE(std::string::npos, fileText(x.log).find("braxo: unsaved changes kept in autosave.brx\n"))
            << fileText(x.log);

        const std::string ref = x.dir + "/ref";
        std::filesystem::create_directory(ref);
        {
            WorkIn in(ref);
            runEditor(" A\r\r\r64\r64\r64\r" + ctrl('S') + "saved\r");
        }
        const std::string saved = fileText(ref + "/saved.brx");
        EXPECT_FALSE(saved.empty());
        EXPECT_EQ(saved, fileText(x.run + "/autosave.brx"));
    }
}

TEST(RealWindow, AltEnterTogglesFullScreenIntegerScaledWithBlackBorders) {
    XEditor x;
    startInX(x, true);
    if (HasFatalFailure() || IsSkipped()) return;
    Geometry windowed;
    ASSERT_TRUE(windowGeometry(x, windowed));
    const std::vector<Rgb> expected = editorFrameAfter(" A\r\r\r64\r64\r64\rm", x.run);
    pressKeys(x, {"space", "a", "Return", "Return", "Return", "6", "4", "Return", "6", "4", "Return", "6", "4", "Return",
                  "m"});
    long lastOff = -1;
    ASSERT_TRUE(frameAppears(x, viewOf(windowed), expected, lastOff)) << lastOff << " pixels off";

    // The whole 1600x1200 screen: the frame twice its size in the middle,
    // the same frame.
    pressKeys(x, {"alt+Return"});
    Geometry full;
    ASSERT_TRUE(windowBecomes(x, full, [](const Geometry& g) { return g.width == 1600 && g.height == 1200; }))
        << "not full screen: " << full.width << "x" << full.height << "; braxo said: " << fileText(x.log);
    const View v = viewOf(full);
    ASSERT_EQ(v.scale, 2);
    EXPECT_TRUE(frameAppears(x, v, expected, lastOff)) << "full screen: " << lastOff << " pixels off";
    EXPECT_TRUE(bordersBlack(x, v));

    // Once more: the window as it was.
    pressKeys(x, {"alt+Return"});
    Geometry back;
    EXPECT_TRUE(windowBecomes(x, back, [&](const Geometry& g) {
        return g.width == windowed.width && g.height == windowed.height;
    })) << "the window did not come back: " << back.width << "x" << back.height;
    EXPECT_TRUE(frameAppears(x, viewOf(back), expected, lastOff)) << "back in the window: " << lastOff << " pixels off";
    quitWithStatusZero(x);
}

}  // namespace
