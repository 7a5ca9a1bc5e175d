// Real input for the journeys: key presses, typing and mouse clicks that go
// through the X server to the app's window as a person's do, in a session
// started under a window manager (`{ windowManager: true }`). WebDriver only
// reads the page here: where an element is and what it shows.
import { execFile } from "node:child_process";
import { afterEach } from "vitest";
import { AppSession, appProcessIds, ELEMENT, elementWithText, sleep, until } from "./app_session";

// One xdotool call: typing a long line at the delay below stays well within.
const XDOTOOL_MS = 20000;
// One pointer move: the X server applies it at once, so only a stuck server takes longer.
const MOVE_MS = 5000;
// Between two keys typed or pressed, a little like a hand types: the page's
// handlers get a turn between keys, as they do for a person.
const KEY_DELAY_MS = 12;

export function xdotool(...args: string[]): Promise<string> {
  return new Promise((resolve, reject) =>
    execFile("xdotool", args, { timeout: XDOTOOL_MS }, (error, stdout, stderr) =>
      error ? reject(new Error(`xdotool ${args.join(" ")}: ${stderr.trim() || error.message}`)) : resolve(stdout),
    ),
  );
}

/**
 * Moves the pointer (`mousemove` arguments, without `--sync`) and returns once the X server has
 * done so. `--sync` waits until the pointer leaves where it was, so a move to where it already
 * rests waits out xdotool's own 15 s. The location asked for after the move is answered only once
 * the server has handled the move on the same connection, so it is done when this resolves.
 */
export function movePointer(...args: string[]): Promise<string> {
  return new Promise((resolve, reject) =>
    execFile("xdotool", ["mousemove", ...args, "getmouselocation"], { timeout: MOVE_MS }, (error, stdout, stderr) =>
      error
        ? reject(new Error(`xdotool mousemove ${args.join(" ")}: ${stderr.trim() || (error.killed ? `not done within ${MOVE_MS} ms` : error.message)}`))
        : resolve(stdout),
    ),
  );
}

const isStale = (error: unknown) => /stale element reference|no such element/.test(String(error));

/** An element's box in the page's CSS pixels. */
export interface PageBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The box of the first element matching `selector` (whose trimmed text is `text`, when given) once
 * two looks in a row find it in the same place with `ready(box)` true: laid out and no longer moved
 * by what the page still does, so a place read from it is still right when the pointer gets there.
 */
export async function stillBox(session: AppSession, selector: string, { text, ready = () => true, ms = 10000 }: { text?: string; ready?: (box: PageBox) => boolean; ms?: number } = {}): Promise<PageBox> {
  let last: PageBox | null = null;
  return until(async () => {
    const box: PageBox | null = await session.execute(
      `const e = [...document.querySelectorAll(arguments[0])].find((e) => arguments[1] === null || e.textContent.trim() === arguments[1]);
       const b = e?.getBoundingClientRect();
       return b ? { x: Math.round(b.left), y: Math.round(b.top), width: Math.round(b.width), height: Math.round(b.height) } : null;`,
      selector,
      text ?? null,
    );
    const still = box !== null && last !== null && JSON.stringify(box) === JSON.stringify(last) && ready(box);
    last = box;
    return still ? box : null;
  }, `${selector}${text === undefined ? "" : ` "${text}"`} holding still`, ms).catch((error: Error) => {
    throw new Error(`${error.message}; last seen at ${JSON.stringify(last)}`);
  });
}

/**
 * Starts the app under a window manager for a file's tests, each with its real
 * window; the sessions still in `open` (latest last) end after each test, their
 * homes kept.
 */
export function realSessionsPerTest(): {
  readonly open: AppSession[];
  start(env: Record<string, string>): Promise<{ session: AppSession; window: RealWindow }>;
} {
  const open: AppSession[] = [];
  afterEach(async () => {
    for (const session of open.splice(0)) await session.quit({ keptOpen: true });
  });
  return {
    open,
    async start(env) {
      const session = await AppSession.start(env, [], { windowManager: true });
      open.push(session);
      return { session, window: await RealWindow.of(session) };
    },
  };
}

/** The app's main window on the X display, driven by real input. */
export class RealWindow {
  private constructor(
    readonly session: AppSession,
    /** The X window id, as xdotool names it. */
    readonly id: string,
  ) {}

  /**
   * Finds the window of the session's app by its process id and gives it the keyboard focus;
   * with `focusPage` false only the window is found (the embedded browser's page may hold the keys).
   */
  static async of(session: AppSession, { focusPage = true } = {}): Promise<RealWindow> {
    const find = async () => {
      for (const pid of appProcessIds(session.home)) {
        // No match is an error to xdotool: keep looking until the bound.
        const ids = (await xdotool("search", "--onlyvisible", "--pid", String(pid)).catch(() => "")).split("\n").filter(Boolean);
        if (ids.length) return ids[0];
      }
      return null;
    };
    const window = new RealWindow(session, await until(find, "the app's window on the display (xdotool search --pid)", 30000, 100));
    if (focusPage) await window.focus();
    return window;
  }

  /** Raises the window and gives it the keyboard focus, and waits until the page has it. */
  async focus(): Promise<void> {
    await until(
      async () => {
        if ((await xdotool("getactivewindow").catch(() => "")).trim() !== this.id) await xdotool("windowactivate", "--sync", this.id).catch(() => undefined);
        return this.session.execute("return document.hasFocus();").catch(() => false);
      },
      `the keyboard focus in the app's window ${this.id}`,
      10000,
      100,
    );
  }

  /** Types text at the focused element, key by key. */
  async type(text: string): Promise<void> {
    await this.focus();
    await xdotool("type", "--delay", String(KEY_DELAY_MS), "--", text);
  }

  /**
   * Types into whichever view of the window has the keyboard focus (the
   * interface, the embedded browser's page or its control strip): only the
   * window is raised.
   */
  async typeInWindow(text: string): Promise<void> {
    await this.raise();
    await xdotool("type", "--delay", String(KEY_DELAY_MS), "--", text);
  }

  /** Presses keys as `press` does, into whichever view of the window has the focus. */
  async pressInWindow(...keys: string[]): Promise<void> {
    await this.raise();
    await xdotool("key", "--delay", String(KEY_DELAY_MS * 4), "--", ...keys);
  }

  /** Presses keys or chords one after another, named as xdotool names them ("Return", "ctrl+z", "ctrl+shift+z"). */
  async press(...keys: string[]): Promise<void> {
    await this.focus();
    await xdotool("key", "--delay", String(KEY_DELAY_MS * 4), "--", ...keys);
  }

  /** Holds a chord pressed again and again for `ms`, as a held key repeats. */
  async hold(chord: string, ms: number): Promise<void> {
    await this.focus();
    const every = 100;
    await xdotool("key", "--delay", String(every), "--", ...Array<string>(Math.ceil(ms / every) + 1).fill(chord));
  }

  /** Rests the pointer on the first element matching `selector`, waiting for it, without pressing. */
  async hover(selector: string): Promise<void> {
    await this.pointFound(this.finder(selector), selector, async () => undefined);
  }

  /** Clicks the first element matching `selector`, waiting for it. */
  async click(selector: string, button: 1 | 3 = 1): Promise<void> {
    await this.pointFound(this.finder(selector), selector, () => xdotool("click", String(button)));
  }

  /** Clicks the first element matching `selector` whose trimmed text is `text`. */
  async clickText(selector: string, text: string, button: 1 | 3 = 1): Promise<void> {
    const find = () => elementWithText(this.session, selector, text).catch(() => null);
    await this.pointFound(find, `${selector} "${text}"`, () => xdotool("click", String(button)));
  }

  /** Drags one element onto another with the left button held, in steps as a hand moves; `dy` lands below the target's middle. */
  async drag(source: string, target: string, dy = 0): Promise<void> {
    let from = { x: 0, y: 0 };
    await this.pointFound(this.finder(source), source, async (point) => {
      from = point;
      await xdotool("mousedown", "1");
    });
    try {
      // The page starts a drag after 12 pixels of movement.
      const start = { x: from.x, y: from.y + 12 };
      await this.moveTo(start);
      const to = await this.middle(await until(this.finder(target), target, 30000));
      for (const part of [0.25, 0.5, 0.75, 1]) await this.moveTo({ x: start.x + (to.x - start.x) * part, y: start.y + (to.y + dy - start.y) * part });
    } finally {
      await xdotool("mouseup", "1");
    }
  }

  /**
   * Clicks at a point of the window's page, in the page's own CSS pixels. The
   * keyboard focus may lie in another view of the window (the embedded
   * browser's): only the window is raised.
   */
  async clickAt(x: number, y: number): Promise<void> {
    await this.pointAtPagePoint(x, y);
    await xdotool("click", "1");
  }

  /**
   * Clicks the middle of the first element matching `selector` (whose trimmed text is `text`, when
   * given) by its place, as `clickAt` does: for when the keyboard may lie in the embedded browser's
   * view. The place is read once it holds still, right before the move.
   */
  async clickPlaceOf(selector: string, text?: string): Promise<void> {
    await this.pointAtPlaceOf(selector, text);
    await xdotool("click", "1");
  }

  /** Moves the pointer onto the middle of an element by its place, as `clickPlaceOf` does. */
  async pointAtPlaceOf(selector: string, text?: string): Promise<void> {
    await this.raise();
    const bar = await this.menuBarHeight();
    const ratio: number = await this.session.execute("return window.devicePixelRatio;");
    const box = await stillBox(this.session, selector, text === undefined ? {} : { text });
    await this.moveTo({ x: (box.x + box.width / 2) * ratio, y: (box.y + box.height / 2) * ratio }, bar);
  }

  /** Moves the pointer to a point of the window's page, in the page's own CSS pixels, as `clickAt` does. */
  async pointAtPagePoint(x: number, y: number): Promise<void> {
    await this.raise();
    const ratio: number = await this.session.execute("return window.devicePixelRatio;");
    await this.moveTo({ x: x * ratio, y: y * ratio });
  }

  /** Double-clicks the first element matching `selector`, waiting for it. */
  async doubleClick(selector: string): Promise<void> {
    await this.pointFound(this.finder(selector), selector, () => xdotool("click", "--repeat", "2", "--delay", "80", "1"));
  }

  /**
   * Presses on the first element matching `selector` and moves the pointer by
   * (`dx`, `dy`) on the screen before letting go, in steps: the window itself
   * may move under the pointer meanwhile. `whileHeld` looks at the page before the button is let go.
   */
  async pressAndMoveBy(selector: string, dx: number, dy: number, whileHeld?: () => Promise<void>): Promise<void> {
    await this.pointFound(this.finder(selector), selector, () => xdotool("mousedown", "1"));
    try {
      for (let step = 0; step < 5; step++) {
        await xdotool("mousemove_relative", "--sync", "--", String(Math.round(dx / 5)), String(Math.round(dy / 5)));
        await sleep(60);
      }
      await whileHeld?.();
    } finally {
      await xdotool("mouseup", "1");
      // The window may have moved with the pointer: off the spot it pressed, the next move to
      // that element is a move at all (a move to where the pointer is already waits for nothing).
      await xdotool("mousemove_relative", "--", "3", "3");
    }
  }

  /** Where the window is on the screen and how large, as the window manager placed it. */
  async geometry(): Promise<{ x: number; y: number; width: number; height: number }> {
    const shell = Object.fromEntries((await xdotool("getwindowgeometry", "--shell", this.id)).trim().split("\n").map((line) => line.split("=")));
    return { x: Number(shell.X), y: Number(shell.Y), width: Number(shell.WIDTH), height: Number(shell.HEIGHT) };
  }

  /** Resizes the window as the window manager would for a shorter or narrower screen, and waits until the page has the new size. */
  async resize(width: number, height: number): Promise<void> {
    const before: number = await this.session.execute("return innerHeight;");
    await xdotool("windowsize", "--sync", this.id, String(width), String(height));
    await until(
      async () => (await this.session.execute("return innerHeight;")) !== before,
      `the page resized to the window's ${width}×${height}`,
      10000,
      50,
    );
    // The page lays itself out again on the frame after its size changed.
    await this.session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
  }

  /**
   * Drags what another program's window `source` offers (pressed at its point
   * 40, 40) onto the first element matching `target`, as a file is dragged in
   * from a file manager: the press starts the drag in the source, the pointer
   * then travels across this window and is released over the target.
   */
  async dragInFrom(source: string, target: string): Promise<void> {
    const to = await this.middle(await until(this.finder(target), target, 30000));
    await movePointer("--window", source, "40", "40");
    await xdotool("mousedown", "1");
    try {
      // GTK starts a drag after a few pixels of movement inside the source.
      await movePointer("--window", source, "60", "60");
      const start = { x: Math.max(0, to.x - 200), y: Math.max(0, to.y - 120) };
      for (const part of [0, 0.25, 0.5, 0.75, 1]) {
        await this.moveTo({ x: start.x + (to.x - start.x) * part, y: start.y + (to.y - start.y) * part });
        await sleep(60);
      }
      // The window answers each position before it is told of the release.
      await sleep(300);
    } finally {
      await xdotool("mouseup", "1");
    }
  }

  private finder(selector: string): () => Promise<string | null> {
    return () => this.session.find(selector).catch(() => null);
  }

  private async raise(): Promise<void> {
    if ((await xdotool("getactivewindow").catch(() => "")).trim() !== this.id) await xdotool("windowactivate", "--sync", this.id).catch(() => undefined);
  }

  // Finds the element again if the page redrew it between the look-up and the pointer's move.
  private async pointFound(find: () => Promise<string | null>, what: string, then: (point: { x: number; y: number }) => Promise<unknown>): Promise<void> {
    for (let attempt = 0; ; attempt++) {
      const element = await until(find, what, 30000);
      try {
        await then(await this.pointAt(element, what));
        return;
      } catch (error) {
        if (attempt >= 5 || !isStale(error)) throw error;
      }
    }
  }

  /** The middle of a WebDriver element in the page's pixels, scrolled into view. */
  private async middle(element: string): Promise<{ x: number; y: number }> {
    // The page notes where it last saw the pointer, for the message when it is not over an element.
    const box: { x: number; y: number; ratio: number } = await this.session.execute(
      `if (!("__pointerSeen" in window)) addEventListener("mousemove", (m) => (window.__pointerSeen = [m.clientX, m.clientY]), true);
       const e = arguments[0]; e.scrollIntoView({ block: "nearest", inline: "nearest" });
       const r = e.getBoundingClientRect();
       return { x: r.left + r.width / 2, y: r.top + r.height / 2, ratio: window.devicePixelRatio };`,
      { [ELEMENT]: element },
    );
    return { x: Math.round(box.x * box.ratio), y: Math.round(box.y * box.ratio) };
  }

  // Relative to the window itself: the place xdotool reports for a window
  // counts its offset inside the manager's frame twice. The page fills the
  // window below the menu bar.
  private async moveTo({ x, y }: { x: number; y: number }, bar?: number): Promise<void> {
    bar ??= await this.menuBarHeight();
    await movePointer("--window", this.id, String(Math.round(x)), String(Math.round(y + bar)));
  }

  private async menuBarHeight(): Promise<number> {
    const geometry = /Geometry: \d+x(\d+)/.exec(await xdotool("getwindowgeometry", this.id));
    if (!geometry) throw new Error(`no geometry for the app's window ${this.id}`);
    const page: number = await this.session.execute("return Math.round(innerHeight * devicePixelRatio);");
    return Number(geometry[1]) - page;
  }

  /** Moves the pointer onto the middle of a WebDriver element, as a mouse does, and waits until the page sees it there. */
  private async pointAt(element: string, what: string): Promise<{ x: number; y: number }> {
    const ref = { [ELEMENT]: element };
    await this.focus();
    await this.session.execute("window.__pointerSeen = null;");
    const bar = await this.menuBarHeight();
    // Read last, right before the move: what the page does meanwhile can still move the element.
    const point = await this.middle(element);
    await this.moveTo(point, bar);
    // Otherwise a click would land on whatever covers the element, and the journey would go astray.
    await until(() => this.session.execute("return arguments[0].matches(':hover');", ref), `the pointer over ${what}`, 5000).catch(async (error) => {
      if (isStale(error)) throw error;
      const seen = await this.session
        .execute(
          `const at = window.__pointerSeen; const e = at && document.elementFromPoint(at[0], at[1]);
           return at ? \`the page saw it at (\${at}), over \${e ? e.outerHTML.slice(0, 200) : "nothing"}\` : "the page saw no pointer move";`,
        )
        .catch(() => "the page did not answer");
      const now = await this.middle(element).catch(() => null);
      const moved = now && (now.x !== point.x || now.y !== point.y) ? `; the element has moved since to (${now.x}, ${now.y}): the page was not settled when it was pointed at` : "";
      throw new Error(`${error.message}, moved to (${point.x}, ${point.y}) in the page: ${seen}${moved}`);
    });
    return point;
  }
}
