import { describe, expect, it } from "vitest";
import type { BrowserBounds } from "../../../src/platform/native/browserClient";
import { boundsOf, BrowserHostSession, MEDIA_FAILED, SHOW_FAILED, type HostRect } from "../../../src/views/browser/hostSession";

const on = { active: true, covered: false, controlsAtTop: false };

// A host over a recording client: each native step is logged as the core would see it.
function host(options: { rect?: HostRect | null; fail?: string[]; media?: (path: string) => Promise<string>; showing?: Promise<void>; drawing?: Promise<void> } = {}) {
  const log: string[] = [];
  const errors: string[] = [];
  const logged: string[] = [];
  const timers: { ms: number; run: () => void }[] = [];
  let rect: HostRect | null = options.rect === undefined ? { x: 10.4, y: 20.6, width: 640, height: 480 } : options.rect;
  const step = <T = void,>(name: string, result?: T) => async (): Promise<T> => {
    log.push(name);
    if (options.fail?.includes(name.split(" ")[0]!)) throw new Error(`${name} failed`);
    return result as T;
  };
  const b = (bounds: BrowserBounds) => `${bounds.x},${bounds.y},${bounds.width}x${bounds.height}${bounds.pillTop ? " top" : ""}`;
  const session = new BrowserHostSession({
    client: {
      show: async (bounds, url, focus) => {
        await step(`show ${b(bounds)} ${url ?? "-"}${focus ? " focus" : ""}`)();
        await options.showing;
      },
      hide: step("hide"),
      setBounds: (bounds) => step(`bounds ${b(bounds)}`)(),
      navigate: (url) => step(`navigate ${url}`)(),
      snapshot: step("snapshot", Uint8Array.from([255, 216])),
      allowLocalMedia: options.media ?? (async (path) => `/granted${path}`),
    },
    measure: () => rect,
    fileSrc: (path) => `asset:${path}`,
    onError: (message) => errors.push(message),
    showSnapshot: async (src) => {
      log.push(src === null ? "snapshot removed" : "snapshot shown");
      if (src !== null) await options.drawing;
    },
    showMedia: (media) => log.push(media ? `media ${media.kind} ${media.src} “${media.title}”` : "media closed"),
    later: (run, ms) => timers.push({ ms, run }),
    log: (label) => logged.push(label),
  });
  // Each state in turn, once the steps of the one before have run.
  const go = async (...states: (typeof on)[]) => {
    for (const state of states) {
      session.update(state);
      await session.idle();
    }
  };
  return { session, go, log, errors, logged, timers, resize: (next: HostRect | null) => (rect = next) };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("the bounds sent for the host's rectangle", () => {
  it.each<[HostRect | null, boolean, BrowserBounds | null]>([
    [{ x: 10.4, y: 20.5, width: 99.5, height: 0.9 }, false, null],
    [{ x: 0, y: 0, width: 0, height: 300 }, false, null],
    [null, false, null],
    [{ x: 10.4, y: 20.5, width: 99.5, height: 1 }, true, { x: 10, y: 21, width: 100, height: 1, pillTop: true }],
    [{ x: -3.6, y: 0, width: 1, height: 1 }, false, { x: -4, y: 0, width: 1, height: 1, pillTop: false }],
  ])("%j", (rect, top, bounds) => {
    expect(boundsOf(rect, top)).toEqual(bounds);
  });
});

describe("showing and hiding the page view", () => {
  it("shows when it becomes active, focusing the address field, and takes the snapshot away 120 ms later", async () => {
    const h = host();
    h.session.update(on);
    await h.session.idle();
    expect(h.log).toEqual(["show 10,21,640x480 - focus"]);
    expect(h.timers.map((t) => t.ms)).toEqual([120]);
    h.timers[0]!.run();
    expect(h.log.at(-1)).toBe("snapshot removed");
  });

  it("never shows while the pane has no width, and shows once it has one", async () => {
    const h = host({ rect: { x: 0, y: 0, width: 0, height: 400 } });
    h.session.update(on);
    h.session.boundsChanged();
    await h.session.idle();
    expect(h.log).toEqual([]);
    h.resize({ x: 0, y: 0, width: 300, height: 400 });
    h.session.boundsChanged();
    await h.session.idle();
    expect(h.log).toEqual(["show 0,0,300x400 - focus"]);
  });

  it("stands in with a still image while covered, hides after it is drawn, and comes back at the same place", async () => {
    const h = host();
    await h.go(on, { ...on, covered: true }, on);
    expect(h.log).toEqual(["show 10,21,640x480 - focus", "snapshot", "snapshot shown", "hide", "show 10,21,640x480 -"]);
  });

  it("keeps the still image of a page covered soon after it was shown", async () => {
    const h = host();
    await h.go(on, { ...on, covered: true });
    expect(h.log.at(-1)).toBe("hide");
    h.timers[0]!.run();
    expect(h.log.at(-1)).toBe("hide");
    await h.go(on);
    h.timers[1]!.run();
    expect(h.log.slice(-2)).toEqual(["show 10,21,640x480 -", "snapshot removed"]);
  });

  it("keeps the still image that is being drawn for a hide", async () => {
    let drawn = () => {};
    const h = host({ drawing: new Promise<void>((resolve) => (drawn = resolve)) });
    await h.go(on);
    h.session.update({ ...on, covered: true });
    await flush();
    expect(h.log.at(-1)).toBe("snapshot shown");
    h.timers[0]!.run();
    drawn();
    await h.session.idle();
    expect(h.log.slice(1)).toEqual(["snapshot", "snapshot shown", "hide"]);
  });

  it("hides at once, without a snapshot, when the pane is left", async () => {
    const h = host();
    await h.go(on, { ...on, active: false }, on);
    // Becoming active again asks for the address field again.
    expect(h.log).toEqual(["show 10,21,640x480 - focus", "hide", "show 10,21,640x480 - focus"]);
  });

  it("hides anyway when the snapshot fails, and logs it", async () => {
    const h = host({ fail: ["snapshot"] });
    await h.go(on, { ...on, covered: true });
    expect(h.log).toEqual(["show 10,21,640x480 - focus", "snapshot", "hide"]);
    expect(h.logged).toEqual(["Browser snapshot:"]);
  });

  it("says so when the page cannot be shown, and goes on with the next step", async () => {
    const h = host({ fail: ["show"] });
    await h.go(on, { ...on, active: false });
    expect(h.errors).toEqual([SHOW_FAILED]);
    expect(h.logged).toEqual(["Browser:"]);
    expect(h.session.shown).toBe(false);
    // Nothing was shown, so nothing is hidden.
    expect(h.log).toEqual(["show 10,21,640x480 - focus"]);
  });

  it("hides a shown view when the host leaves the page", async () => {
    const h = host();
    await h.go(on);
    h.session.dispose();
    await h.session.idle();
    expect(h.log).toEqual(["show 10,21,640x480 - focus", "hide"]);
  });
});

describe("requests", () => {
  it("keeps the latest address until the view is shown, then navigates at once while shown", async () => {
    const h = host();
    h.session.request({ kind: "url", url: "https://one.example/", nonce: 1 });
    h.session.request({ kind: "url", url: "https://two.example/", nonce: 2 });
    h.session.update(on);
    await h.session.idle();
    h.session.request({ kind: "url", url: "https://three.example/", nonce: 3 });
    h.session.request({ kind: "url", url: "https://again.example/", nonce: 3 });
    await h.session.idle();
    // With an address to open, the address field keeps its place.
    expect(h.log).toEqual(["show 10,21,640x480 https://two.example/", "navigate https://three.example/"]);
  });

  it("opens an address asked for while the view is on its way, once it is shown", async () => {
    let shown = () => {};
    const h = host({ showing: new Promise<void>((resolve) => (shown = resolve)) });
    h.session.update(on);
    await flush();
    expect(h.log).toEqual(["show 10,21,640x480 - focus"]);
    h.session.request({ kind: "url", url: "https://late.example/", nonce: 1 });
    shown();
    await h.session.idle();
    expect(h.log).toEqual(["show 10,21,640x480 - focus", "navigate https://late.example/"]);
  });

  it("shows a local image in place of the page, and the page again after “Back to the web page”", async () => {
    const h = host();
    h.session.update(on);
    h.session.request({ kind: "media", path: "/p/a.png", media: "image", title: "A", nonce: 1 });
    await flush();
    await h.session.idle();
    h.session.closeMedia();
    await h.session.idle();
    expect(h.log).toEqual(["show 10,21,640x480 - focus", "media image asset:/granted/p/a.png “A”", "hide", "media closed", "show 10,21,640x480 -"]);
  });

  it("closes the media for an address and opens it with the view", async () => {
    const h = host();
    h.session.update(on);
    h.session.request({ kind: "media", path: "/p/v.mp4", media: "video", title: "V", nonce: 1 });
    await flush();
    h.session.request({ kind: "url", url: "https://a.example/", nonce: 2 });
    await h.session.idle();
    expect(h.log.slice(1)).toEqual(["media video asset:/granted/p/v.mp4 “V”", "hide", "media closed", "show 10,21,640x480 https://a.example/"]);
  });

  it("drops the answer for an older request and reports a refused file", async () => {
    const answers: ((path: string) => void)[] = [];
    const refusals: ((error: Error) => void)[] = [];
    const h = host({ media: (path) => new Promise((resolve, reject) => (answers.push(() => resolve(path)), refusals.push(reject))) });
    h.session.update(on);
    h.session.request({ kind: "media", path: "/old.png", media: "image", title: "Old", nonce: 1 });
    h.session.request({ kind: "media", path: "/new.png", media: "image", title: "New", nonce: 2 });
    answers[0]!("/old.png");
    refusals[1]!(new Error("no grant"));
    await flush();
    await h.session.idle();
    expect(h.log).toEqual(["show 10,21,640x480 - focus"]);
    expect(h.errors).toEqual([MEDIA_FAILED]);
    expect(h.logged).toEqual(["Browser media:"]);
  });
});

describe("following the pane", () => {
  it("sends bounds only when they changed, and the strip's side when it moves", async () => {
    const h = host();
    await h.go(on);
    h.session.boundsChanged();
    h.resize({ x: 10.4, y: 20.6, width: 500, height: 480 });
    h.session.boundsChanged();
    h.session.boundsChanged();
    await h.session.idle();
    await h.go({ ...on, controlsAtTop: true }, { ...on, controlsAtTop: true });
    expect(h.log).toEqual(["show 10,21,640x480 - focus", "bounds 10,21,500x480", "bounds 10,21,500x480 top"]);
  });

  it("logs a failed bounds update and tries again on the next change", async () => {
    const h = host({ fail: ["bounds"] });
    await h.go(on);
    h.resize({ x: 0, y: 0, width: 100, height: 100 });
    h.session.boundsChanged();
    h.session.boundsChanged();
    await h.session.idle();
    expect(h.log).toEqual(["show 10,21,640x480 - focus", "bounds 0,0,100x100", "bounds 0,0,100x100"]);
    expect(h.logged).toEqual(["Browser bounds:", "Browser bounds:"]);
  });
});
