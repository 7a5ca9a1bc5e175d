#include "platform/panels/x11_global_keys.hpp"

#include <X11/Xlib.h>
#include "platform/panels/x11_short_names.hpp"
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <set>

#include "platform/main_loop.hpp"

namespace velmar::platform {

namespace {

struct KeyGrab {
  KeyCode code = 0;
  unsigned mods = 0;
  bool operator==(const KeyGrab&) const = default;
};

// The modifier bit a key is mapped to, 0 when it is on none.
unsigned modifier_of(Display* dpy, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(dpy, sym);
  if (code == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(dpy);
  unsigned mask = 0;
  for (int mod = 0; map && mod < 8 && mask == 0; ++mod)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[mod * map->max_keypermod + k] == code) mask = 1u << mod;
  if (map) XFreeModifiermap(map);
  return mask;
}

}  // namespace

struct X11GlobalKeys::State {
  GdkDisplay* gdk = nullptr;
  Display* dpy = nullptr;
  Window root = 0;
  std::function<void()> pressed;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::vector<KeyGrab> grabs;        // the shortcuts' own grabs
  std::vector<KeyGrab> super_keys;   // right-Super shortcuts: their keys with Super
  std::vector<KeyGrab> super_grabs;  // held only while right Super is held alone
  std::set<KeyCode> down;            // grabbed keys held now: their repeats do nothing
  // Which keys are held, from raw events; kept in memory only, never logged.
  std::set<int> held;
  int xi_opcode = -1;
  bool raw_keys = false;
  bool watching = false;

  // The lock keys' masks: every grab is taken for each of their states.
  unsigned lock_mask() const {
    return LockMask | modifier_of(dpy, XK_Num_Lock) | modifier_of(dpy, XK_Scroll_Lock);
  }
  std::vector<unsigned> lock_variants() const {
    const unsigned locks[] = {LockMask, modifier_of(dpy, XK_Num_Lock), modifier_of(dpy, XK_Scroll_Lock)};
    std::vector<unsigned> out;
    for (unsigned pick = 0; pick < 8; ++pick) {
      unsigned m = 0;
      for (int i = 0; i < 3; ++i)
        if (pick & (1u << i)) m |= locks[i];
      if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    }
    return out;
  }

  // Each variant is checked on its own, synchronously: the server refuses
  // one another client holds with BadAccess.
  bool grab_all_variants(const KeyGrab& g) {
    const auto variants = lock_variants();
    bool refused = false;
    for (unsigned v : variants) {
      gdk_x11_display_error_trap_push(gdk);
      XGrabKey(dpy, g.code, g.mods | v, root, False, GrabModeAsync, GrabModeAsync);
      if (gdk_x11_display_error_trap_pop(gdk) != 0) refused = true;
    }
    if (refused) ungrab_all_variants(g);
    return !refused;
  }
  void ungrab_all_variants(const KeyGrab& g) {
    gdk_x11_display_error_trap_push(gdk);
    for (unsigned v : lock_variants()) XUngrabKey(dpy, g.code, g.mods | v, root);
    gdk_x11_display_error_trap_pop_ignored(gdk);
  }
  // Releases `list`, except grabs the other list still needs.
  void release(std::vector<KeyGrab>& list, const std::vector<KeyGrab>& keep) {
    for (const auto& g : list)
      if (std::find(keep.begin(), keep.end(), g) == keep.end()) ungrab_all_variants(g);
    list.clear();
    down.clear();
  }

  bool holds(KeySym sym) const {
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    return code != 0 && held.count(code);
  }
  // Grabs the right-Super shortcuts' keys exactly while right Super is held
  // without left Super, so the key goes to us and nowhere else.
  void follow_super() {
    const bool alone = watching && holds(XK_Super_R) && !holds(XK_Super_L);
    if (alone && super_grabs.empty()) {
      for (const auto& g : super_keys)
        if (grab_all_variants(g)) super_grabs.push_back(g);
    } else if (!alone && !super_grabs.empty()) {
      release(super_grabs, grabs);
    }
  }

  // On the root window for the master devices: the toolkit's own
  // selections there are for all devices and stay as they are.
  void select_raw_keys(bool on) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
      XISetMask(bits, XI_RawKeyPress);
      XISetMask(bits, XI_RawKeyRelease);
    }
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    gdk_x11_display_error_trap_push(gdk);
    XISelectEvents(dpy, root, &mask, 1);
    gdk_x11_display_error_trap_pop_ignored(gdk);
    if (!on) held.clear();
  }

  bool matches(const std::vector<KeyGrab>& list, KeyCode code, unsigned mods) const {
    return std::any_of(list.begin(), list.end(), [&](const KeyGrab& g) { return g.code == code && g.mods == mods; });
  }

  GdkFilterReturn on_event(XEvent* e) {
    if (e->type == KeyPress || e->type == KeyRelease) {
      if (e->xkey.window != root) return GDK_FILTER_CONTINUE;
      const auto code = static_cast<KeyCode>(e->xkey.keycode);
      if (e->type == KeyRelease) {
        // The modifiers may be gone before the key; a grabbed key held
        // down is ours until it is let go.
        return down.erase(code) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
      }
      const unsigned mods = e->xkey.state & ~lock_mask() & 0xff;
      if (!matches(grabs, code, mods) && !matches(super_grabs, code, mods)) return GDK_FILTER_CONTINUE;
      if (down.insert(code).second) {
        std::weak_ptr<bool> live = alive;
        post_main([live, fn = pressed] {
          if (live.lock()) fn();
        });
      }
      return GDK_FILTER_REMOVE;
    }
    if (e->type == GenericEvent && e->xcookie.extension == xi_opcode && e->xcookie.data &&
        (e->xcookie.evtype == XI_RawKeyPress || e->xcookie.evtype == XI_RawKeyRelease)) {
      const auto* raw = static_cast<const XIRawEvent*>(e->xcookie.data);
      if (e->xcookie.evtype == XI_RawKeyPress) {
        held.insert(raw->detail);
      } else {
        held.erase(raw->detail);
      }
      follow_super();
    }
    return GDK_FILTER_CONTINUE;
  }
};

namespace {

GdkFilterReturn filter_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  return static_cast<X11GlobalKeys::State*>(data)->on_event(static_cast<XEvent*>(xevent));
}

}  // namespace

std::unique_ptr<X11GlobalKeys> X11GlobalKeys::create(std::function<void()> pressed) {
  GdkDisplay* gdk = gdk_display_get_default();
  if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return nullptr;
  auto state = std::make_unique<State>();
  state->gdk = gdk;
  state->dpy = GDK_DISPLAY_XDISPLAY(gdk);
  state->root = DefaultRootWindow(state->dpy);
  state->pressed = std::move(pressed);
  // A held key's repeats arrive as presses only, never release-press pairs.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(state->dpy, True, &detectable);
  int event = 0, error = 0;
  if (XQueryExtension(state->dpy, "XInputExtension", &state->xi_opcode, &event, &error)) {
    int major = 2, minor = 2;
    state->raw_keys = XIQueryVersion(state->dpy, &major, &minor) == Success;
  }
  gdk_window_add_filter(nullptr, filter_event, state.get());
  return std::unique_ptr<X11GlobalKeys>(new X11GlobalKeys(std::move(state)));
}

X11GlobalKeys::X11GlobalKeys(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11GlobalKeys::~X11GlobalKeys() {
  gdk_window_remove_filter(nullptr, filter_event, state_.get());
  watch_right_super({});
  release_all();
}

bool X11GlobalKeys::grab(const panels::ShortcutCombo& combo) {
  const KeySym sym = XStringToKeysym(combo.keysym_name.c_str());
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(state_->dpy, sym);
  // A key this keyboard does not have can never be pressed: refused too.
  if (code == 0) return false;
  const KeyGrab g{code, combo.modifiers};
  if (!state_->grab_all_variants(g)) return false;
  state_->grabs.push_back(g);
  return true;
}

void X11GlobalKeys::release_all() { state_->release(state_->grabs, state_->super_grabs); }

bool X11GlobalKeys::watch_right_super(const std::vector<panels::ShortcutCombo>& combos) {
  auto& s = *state_;
  s.release(s.super_grabs, s.grabs);
  s.super_keys.clear();
  const unsigned super = modifier_of(s.dpy, XK_Super_R);
  for (const auto& combo : combos) {
    const KeySym sym = XStringToKeysym(combo.keysym_name.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(s.dpy, sym);
    if (code != 0 && super != 0) s.super_keys.push_back({code, super});
  }
  const bool watch = s.raw_keys && !s.super_keys.empty();
  if (watch != s.watching) s.select_raw_keys(watch);
  s.watching = watch;
  // Without a right Super on some modifier, nothing can serve them.
  return s.raw_keys && super != 0;
}

}  // namespace velmar::platform

#include "platform/panels/x11_short_names_end.hpp"
