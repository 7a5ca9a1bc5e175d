import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appIconLoader, IconCache, ICON_CACHE_MAX_BYTES, isValidIconEntry, type IconCacheStorage } from "../../../src/stores/appIcons";
import { FakeShell, removeShell } from "../../platform/fakeShell";

const png = (tag = "") => `data:image/png;base64,iVBORw0KGgo${"A".repeat((4 - ((11 + tag.length) % 4)) % 4)}${tag}`;

class MemoryStorage implements IconCacheStorage {
  files = new Map<string, string>();
  writes: string[] = [];
  readError: unknown = null;
  dirError: unknown = null;
  gate: Promise<void> | null = null;
  async configDir() {
    if (this.dirError) throw this.dirError;
    return "/config";
  }
  async read(path: string) {
    if (this.readError) throw this.readError;
    const text = this.files.get(path);
    if (text === undefined) throw { code: "missing", message: "The path does not exist." };
    return text;
  }
  async write(path: string, text: string) {
    await this.gate;
    this.writes.push(text);
    this.files.set(path, text);
  }
}

let storage: MemoryStorage;
let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  storage = new MemoryStorage();
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("icon cache entries", () => {
  it.each([
    ["/usr/share/applications/a.desktop", png("BB"), true],
    ["", png(), false],
    ["x".repeat(16_385), png(), false],
    ["/a", "data:image/jpeg;base64,iVBORw0KGgo=", false],
    ["/a", "data:image/png;base64,AAAAiVBORw0KGgo=", false],
    ["/a", "data:image/png;base64,iVBORw0KGgo", false], // not a multiple of 4
    ["/a", "data:image/png;base64,iVBORw0KGg!o=", false],
    ["/a", "data:image/png;base64,iVBORw0KGgo===A", false],
    ["/a", `${png()}${"A".repeat(1_048_576)}`, false],
  ])("isValidIconEntry(%j, …) is %s", (path, url, valid) => {
    expect(isValidIconEntry(path, url)).toBe(valid);
  });

  it("counts a path's length in characters, not UTF-16 units", () => {
    expect(isValidIconEntry("🎵".repeat(16_384), png())).toBe(true);
    expect(isValidIconEntry("🎵".repeat(16_385), png())).toBe(false);
  });
});

describe("icon cache file", () => {
  it("keeps the last 256 of 300 valid entries and skips invalid ones", async () => {
    const entries = Object.fromEntries(Array.from({ length: 300 }, (_, i) => [`/app/${i}`, png()]));
    storage.files.set("/config/icon-cache.json", JSON.stringify({ "/bad": "data:text/plain,x", ...entries }));
    const cache = new IconCache(storage);
    await cache.load();
    expect(cache.cachedIcon("/app/43")).toBeUndefined();
    expect(cache.cachedIcon("/app/44")).toBe(png());
    expect(cache.cachedIcon("/app/299")).toBe(png());
    expect(cache.cachedIcon("/bad")).toBeUndefined();
  });

  // Nine icons of about 1 MB each do not fit in the file's byte limit.
  it("drops the oldest entries to stay under the byte limit", { timeout: 30_000 }, async () => {
    const big = png() + "A".repeat(999_996);
    const entries = Object.fromEntries(Array.from({ length: 9 }, (_, i) => [`/app/${i}`, big]));
    storage.files.set("/config/icon-cache.json", JSON.stringify(entries));
    const cache = new IconCache(storage);
    await cache.load();
    expect(cache.cachedIcon("/app/0")).toBeUndefined();
    expect(cache.cachedIcon("/app/1")).toBe(big);
    await cache.storeIcon("/app/new", big);
    const written = storage.files.get("/config/icon-cache.json")!;
    expect(written.length).toBeLessThanOrEqual(ICON_CACHE_MAX_BYTES);
    expect(Object.keys(JSON.parse(written))).toEqual(["/app/2", "/app/3", "/app/4", "/app/5", "/app/6", "/app/7", "/app/8", "/app/new"]);
  });

  it.each([
    ["a missing file", null, null, "", true],
    ["unreadable storage", { code: "access_denied", message: "Permission denied" }, null, "Icon cache could not be loaded; continuing without it:", false],
    ["no configuration folder", null, new Error("no home"), "Icon cache init failed; continuing without it:", false],
  ])("starts empty after %s, storing %s", async (_, readError, dirError, logged, canStore) => {
    storage.readError = readError;
    storage.dirError = dirError;
    const cache = new IconCache(storage);
    await cache.load();
    if (logged) expect(warn).toHaveBeenCalledWith(logged, readError ?? dirError);
    else expect(warn).not.toHaveBeenCalled();
    const store = cache.storeIcon("/a", png());
    if (canStore) await expect(store).resolves.toBeUndefined();
    else await expect(store).rejects.toThrow("Icon cache storage is unavailable");
  });

  it.each([
    ["[1, 2]", "Icon cache root must be an object"],
    ["{not json", "JSON"],
  ])("treats %s as corrupt and still stores", async (text, reason) => {
    storage.files.set("/config/icon-cache.json", text);
    const cache = new IconCache(storage);
    await cache.load();
    expect(warn).toHaveBeenCalledWith("Icon cache was corrupt; continuing without it:", expect.objectContaining({ message: expect.stringContaining(reason) }));
    await cache.storeIcon("/a", png());
    expect(JSON.parse(storage.files.get("/config/icon-cache.json")!)).toEqual({ "/a": png() });
  });

  it("refuses an invalid entry", async () => {
    await expect(new IconCache(storage).storeIcon("/a", "data:image/png;base64,xx")).rejects.toThrow("Application icon cache entry is invalid or too large");
  });

  it("makes a replaced entry the newest and coalesces writes while one is in flight", async () => {
    const cache = new IconCache(storage);
    await cache.storeIcon("/a", png());
    let release!: () => void;
    storage.gate = new Promise((resolve) => (release = resolve));
    const stores = [cache.storeIcon("/b", png()), cache.storeIcon("/c", png()), cache.storeIcon("/a", png("BBBB"))];
    await Promise.resolve();
    release();
    await Promise.all(stores);
    expect(storage.writes.length).toBeLessThanOrEqual(3);
    expect(Object.entries(JSON.parse(storage.writes.at(-1)!))).toEqual([["/b", png()], ["/c", png()], ["/a", png("BBBB")]]);
  });

  it("flush waits for the write in flight, writes again what a failed write left out, and has nothing to do once the file is current", async () => {
    const cache = new IconCache(storage);
    let release!: () => void;
    storage.gate = new Promise((resolve) => (release = resolve));
    const stored = cache.storeIcon("/a", png());
    let flushed = false;
    const flushing = cache.flush().then(() => (flushed = true));
    await Promise.resolve();
    expect(flushed).toBe(false);
    release();
    await Promise.all([stored, flushing]);
    expect(storage.writes).toHaveLength(1);

    storage.gate = Promise.reject(new Error("disk full"));
    storage.gate.catch(() => undefined);
    await expect(cache.storeIcon("/b", png())).rejects.toThrow("disk full");
    storage.gate = null;
    await cache.flush();
    expect(Object.keys(JSON.parse(storage.writes.at(-1)!))).toEqual(["/a", "/b"]);
    const writes = storage.writes.length;
    await cache.flush();
    expect(storage.writes).toHaveLength(writes);
  });
});

describe("application icons", () => {
  it("asks once per path at a time, one request after another, and caches the answer", async () => {
    const cache = new IconCache(storage);
    const order: string[] = [];
    const request = vi.fn(async (path: string) => {
      order.push(`start ${path}`);
      await new Promise((resolve) => setTimeout(resolve, 5));
      order.push(`end ${path}`);
      return png("CC");
    });
    const load = appIconLoader(cache, request);
    const [a1, a2, b] = [load("/a"), load("/a"), load("/b")];
    expect(a1).toBe(a2);
    expect(await Promise.all([a1, b])).toEqual([png("CC"), png("CC")]);
    expect(order).toEqual(["start /a", "end /a", "start /b", "end /b"]);
    await vi.waitFor(() => expect(storage.files.get("/config/icon-cache.json")).toBeDefined());
    expect(await load("/a")).toBe(png("CC"));
    expect(request).toHaveBeenCalledTimes(2);
  });

  it("keeps the generic icon when the request fails, and goes on with the next", async () => {
    const load = appIconLoader(new IconCache(storage), async (path) => {
      if (path === "/bad") throw { code: "unsupported", message: "no icon" };
      return png();
    });
    expect(await load("/bad")).toBeNull();
    expect(warn).toHaveBeenCalledWith("get_app_icon failed:", { code: "unsupported", message: "no icon" });
    expect(await load("/good")).toBe(png());
  });

  describe("through the native client", () => {
    let shell: FakeShell;
    beforeEach(() => {
      shell = new FakeShell().install();
    });
    afterEach(removeShell);

    it("reads and writes icon-cache.json in the configuration folder", async () => {
      shell.answers.set("plugin:path|resolve_directory", () => "/home/u/.config/com.velmar.app");
      shell.fail("read_text_file_with_revision", { code: "missing", message: "The path does not exist." });
      shell.answers.set("write_text_file_with_revision", () => ({ revision: "r1" }));
      shell.answers.set("get_app_icon", () => png());
      const cache = new IconCache();
      expect(await appIconLoader(cache)("/usr/share/applications/x.desktop")).toBe(png());
      await vi.waitFor(() => expect(shell.calls.some((call) => call.name === "write_text_file_with_revision")).toBe(true));
      const write = shell.calls.find((call) => call.name === "write_text_file_with_revision")!;
      expect(write.args).toMatchObject({ path: "/home/u/.config/com.velmar.app/icon-cache.json", precondition: { kind: "absent" } });
      expect(JSON.parse(write.args.contents as string)).toEqual({ "/usr/share/applications/x.desktop": png() });
    });
  });
});
