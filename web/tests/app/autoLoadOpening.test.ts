// A document's auto-loading site opens in the browser once per activation by
// the user, as soon as the browser shows; never for a document the browser
// brought up itself.
import { describe, expect, it } from "vitest";
import type { Resource } from "../../src/model/documents/types";
import { startAutoLoadOpening } from "../../src/app/browserFrame";

const site = (id: string, url: string, extra: Partial<Resource> = {}): Resource => ({ id, type: "website", title: id, url, createdAt: new Date(0), ...extra }) as Resource;

function harness(data: Record<string, Resource[]>) {
  const state = { running: true, active: "/lib/Start.md" as string | null, shown: true, loaded: { ...data } as Record<string, Resource[] | undefined> };
  const listeners = new Set<() => void>();
  const opened: string[] = [];
  const opening = startAutoLoadOpening({
    running: () => state.running,
    activeFile: () => state.active,
    resourcesOf: (path) => state.loaded[path],
    browserShown: () => state.shown,
    open: (url) => void opened.push(url),
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  });
  const change = (patch: Partial<typeof state>) => {
    Object.assign(state, patch);
    listeners.forEach((listener) => listener());
  };
  return { opened, opening, change, state };
}

const PLAN = [site("a", "https://plain.example/"), site("b", "ftp://files.example/", { autoLoad: true }), site("c", " https://board.example/week ", { autoLoad: true })];

describe("auto-loading a document's site", () => {
  it("opens the first auto-loading web address once the document is current, and only once", () => {
    const h = harness({ "/lib/Start.md": PLAN, "/lib/Plan.md": PLAN });
    // The document already open when the frame got going is no activation.
    expect(h.opened).toEqual([]);
    h.change({ active: "/lib/Plan.md" });
    h.change({});
    expect(h.opened).toEqual(["https://board.example/week"]);
  });

  it("waits for the browser to show and for the document's data", () => {
    const h = harness({ "/lib/Plan.md": PLAN });
    h.state.loaded["/lib/Plan.md"] = undefined;
    h.change({ active: "/lib/Plan.md", shown: false });
    h.change({ shown: true });
    expect(h.opened).toEqual([]);
    h.state.loaded["/lib/Plan.md"] = PLAN;
    h.change({});
    expect(h.opened).toEqual(["https://board.example/week"]);
  });

  it("gives up when another document becomes current first", () => {
    const h = harness({ "/lib/Plan.md": PLAN, "/lib/Other.md": [] });
    h.change({ active: "/lib/Plan.md", shown: false });
    h.change({ active: "/lib/Other.md" });
    h.change({ shown: true });
    expect(h.opened).toEqual([]);
  });

  it("sends nothing back for a document the browser brought up, but does on the next activation", () => {
    const h = harness({ "/lib/Plan.md": PLAN, "/lib/Other.md": [] });
    h.opening.followedBrowser("/lib/Plan.md");
    h.change({ active: "/lib/Plan.md" });
    expect(h.opened).toEqual([]);
    h.change({ active: "/lib/Other.md" });
    h.change({ active: "/lib/Plan.md" });
    expect(h.opened).toEqual(["https://board.example/week"]);
  });
});
