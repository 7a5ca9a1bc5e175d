// Keystroke to screen: presses keys through the X server's test extension, as
// a keyboard does, and reads the screen until a region of a window changes.
// Prints, one line per key, the milliseconds from the press to the change.
//
//   velmar-key-to-screen WINDOW X Y WIDTH HEIGHT MIN_MS-MAX_MS KEYSYM...
//
// WINDOW is the X window id (decimal or 0x hex, as xdotool prints it); the
// region is in that window's pixels. Before each key the region must have
// stayed the same for a moment, so a change still being drawn is not taken
// for the key's. The name `click` presses and releases the first mouse
// button where the pointer is. Between one key's change and the next key a pause passes,
// spread evenly over MIN_MS to MAX_MS in a fixed shuffled order: a person's
// pauses fall before and after work the page delays until typing stops.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr auto kStill = std::chrono::milliseconds(60);
constexpr auto kStillBound = std::chrono::seconds(10);
constexpr auto kChangeBound = std::chrono::seconds(20);
constexpr auto kPoll = std::chrono::microseconds(500);

struct ScreenArea {
  int x, y;
  unsigned width, height;
};

std::vector<char> grab(Display* display, Window root, const ScreenArea& r) {
  XImage* image = XGetImage(display, root, r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "velmar-key-to-screen: could not read the screen at %d,%d %ux%u\n", r.x, r.y, r.width,
                 r.height);
    std::exit(1);
  }
  std::vector<char> pixels(image->data, image->data + static_cast<size_t>(image->bytes_per_line) * image->height);
  XDestroyImage(image);
  return pixels;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits until the region has not changed for `kStill`; false past the bound.
bool wait_still(Display* display, Window root, const ScreenArea& r) {
  const auto bound = Clock::now() + kStillBound;
  auto seen = grab(display, root, r);
  auto since = Clock::now();
  while (Clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto now = grab(display, root, r);
    if (now != seen) {
      seen = std::move(now);
      since = Clock::now();
    } else if (Clock::now() - since >= kStill) {
      return true;
    }
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: %s WINDOW X Y WIDTH HEIGHT MIN_MS-MAX_MS KEYSYM...\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "velmar-key-to-screen: no X display\n");
    return 1;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "velmar-key-to-screen: the X server has no test extension\n");
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const Window root = DefaultRootWindow(display);
  int root_x = 0, root_y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, root, std::atoi(argv[2]), std::atoi(argv[3]), &root_x, &root_y, &child);
  const ScreenArea region{root_x, root_y, static_cast<unsigned>(std::atoi(argv[4])), static_cast<unsigned>(std::atoi(argv[5]))};
  char* dash = nullptr;
  const long min_pause = std::strtol(argv[6], &dash, 10);
  const long max_pause = *dash == '-' ? std::strtol(dash + 1, nullptr, 10) : min_pause;
  const int keys = argc - 7;

  for (int i = 7; i < argc; ++i) {
    const bool click = std::strcmp(argv[i], "click") == 0;
    const KeySym sym = click ? NoSymbol : XStringToKeysym(argv[i]);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (!click && code == 0) {
      std::fprintf(stderr, "velmar-key-to-screen: no key for %s\n", argv[i]);
      return 1;
    }
    if (!wait_still(display, root, region)) {
      std::fprintf(stderr, "velmar-key-to-screen: the region kept changing before key %d\n", i - 6);
      return 1;
    }
    const auto before = grab(display, root, region);
    const auto pressed = Clock::now();
    if (click) {
      XTestFakeButtonEvent(display, 1, True, CurrentTime);
      XTestFakeButtonEvent(display, 1, False, CurrentTime);
    } else {
      XTestFakeKeyEvent(display, code, True, CurrentTime);
      XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    XFlush(display);
    while (grab(display, root, region) == before) {
      if (Clock::now() - pressed > kChangeBound) {
        std::fprintf(stderr, "velmar-key-to-screen: nothing changed within %lld s of key %d\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kChangeBound).count()),
                     i - 6);
        return 1;
      }
      std::this_thread::sleep_for(kPoll);
    }
    std::printf("%.1f\n", ms_since(pressed));
    std::fflush(stdout);
    // Steps of 7 out of `keys` visit every pause once when 7 does not divide `keys`.
    const int step = keys > 1 ? ((i - 7) * 7) % keys : 0;
    const long pause = keys > 1 ? min_pause + (max_pause - min_pause) * step / (keys - 1) : min_pause;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }
  XCloseDisplay(display);
  return 0;
}
