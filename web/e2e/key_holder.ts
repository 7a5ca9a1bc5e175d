// Another program on the display: a plain X window that can take the
// keyboard focus and that holds one key combination grabbed on the root
// window, as a desktop's own shortcut does. Built from source for the test
// with the system's Xlib. It reports "held" or "refused" once the server has
// answered the grab, and keeps both until it is ended.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { until } from "./app_session";

const KEY_HOLDER_C = `
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
static int refused;
static int on_error(Display* d, XErrorEvent* e) { if (e->error_code == BadAccess) refused = 1; return 0; }
int main(int argc, char** argv) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) return 2;
  XSetErrorHandler(on_error);
  Window root = DefaultRootWindow(dpy);
  KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(argv[1]));
  XGrabKey(dpy, code, (unsigned)strtoul(argv[2], NULL, 0), root, False, GrabModeAsync, GrabModeAsync);
  Window w = XCreateSimpleWindow(dpy, root, 0, 0, 200, 120, 0, 0, 0xffffff);
  XStoreName(dpy, w, "velmar key holder");
  XSelectInput(dpy, w, KeyPressMask | FocusChangeMask);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  printf(refused ? "refused\\n" : "held\\n");
  fflush(stdout);
  for (;;) { XEvent e; XNextEvent(dpy, &e); }
}`;

let built: string | null = null;

function program(): string {
  if (built) return built;
  const folder = mkdtempSync(join(tmpdir(), "velmar-key-holder-"));
  writeFileSync(join(folder, "key_holder.c"), KEY_HOLDER_C);
  const flags = spawnSync("pkg-config", ["--cflags", "--libs", "x11"], { encoding: "utf8" }).stdout.trim().split(/\s+/);
  const compiled = spawnSync("cc", [join(folder, "key_holder.c"), "-o", join(folder, "key_holder"), ...flags], { encoding: "utf8" });
  if (compiled.status !== 0) throw new Error(`the key holder did not build: ${compiled.stderr}`);
  built = join(folder, "key_holder");
  return built;
}

export interface KeyHolder {
  /** The X window id of its window, as xdotool names it. */
  window: string;
  stop(): void;
}

/** X modifier masks, as the grab takes them. */
export const SHIFT = 1 << 0;
export const CONTROL = 1 << 2;

/** Grabs `keysym` with `modifiers` on the root window and shows the holder's window. */
export async function startKeyHolder(keysym: string, modifiers: number): Promise<KeyHolder> {
  const child: ChildProcess = spawn(program(), [keysym, String(modifiers)], { stdio: ["ignore", "pipe", "ignore"] });
  let said = "";
  child.stdout!.on("data", (chunk: Buffer) => (said += chunk.toString()));
  try {
    await until(() => said.includes("\n"), "the key holder's grab answered", 30000);
    if (!said.startsWith("held")) throw new Error(`the key holder could not grab ${keysym}: ${said.trim()}`);
    const window = await until(
      () => spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^velmar key holder$"], { encoding: "utf8" }).stdout.trim().split("\n")[0],
      "the key holder's window",
      30000,
    );
    return { window, stop: () => void child.kill() };
  } catch (error) {
    child.kill();
    throw error;
  }
}
