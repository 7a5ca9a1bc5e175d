// @vitest-environment node
// The analytics cache and its loads over a controlled clock.
import { describe, expect, it } from "vitest";
import { SocialsAnalyticsLoader } from "../../../src/stores/socials";
import { LruCache } from "../../../src/stores/socials/lruCache";
import type { ZernioAnalytics } from "../../../src/model/socials/analytics";

const READY: ZernioAnalytics = { state: "ready", overview: null, posts: [{ postId: "p1" }], hasAnalyticsAccess: true, message: null };

describe("the cache", () => {
  it("keeps the newest entries within its count, its age and its total cost, a read making an entry newest", () => {
    let now = 0;
    const cache = new LruCache<string>({ capacity: 2, ttlMs: 1000, maxCost: 10, cost: (v) => v.length, now: () => now });
    cache.set("a", "aaa");
    cache.set("b", "bbb");
    expect(cache.get("a")?.value).toBe("aaa");
    cache.set("c", "ccc");
    expect([cache.get("a")?.value, cache.get("b")?.value, cache.get("c")?.value]).toEqual(["aaa", undefined, "ccc"]);
    cache.set("d", "dddddddd"); // 8 more: only the newest fits within 10
    expect([cache.size, cache.get("d")?.value]).toEqual([1, "dddddddd"]);
    cache.set("e", "e".repeat(11)); // costs more than the whole cache: not kept
    expect(cache.get("e")).toBeUndefined();
    now = 1000;
    expect(cache.get("d")).toBeUndefined();
  });
});

describe("the analytics loads", () => {
  function world() {
    const asked: ((result: ZernioAnalytics) => void)[] = [];
    let now = 0;
    const loader = new SocialsAnalyticsLoader({ listAnalytics: () => new Promise((answer) => asked.push(answer)) }, () => now);
    return { loader, asked, tick: (ms: number) => (now += ms) };
  }
  const RANGE = { from: "2026-03-01", to: "2026-03-31" };

  it("shares a load that still runs, keeps its answer for an hour, and keys by range and profile", async () => {
    const w = world();
    const one = w.loader.load(RANGE, null);
    const two = w.loader.load(RANGE, null);
    void w.loader.load(RANGE, "prof-1");
    expect(w.asked).toHaveLength(2);
    w.asked[0]!(READY);
    expect(await one).toEqual({ result: READY, loadedAt: 0 });
    expect(await two).toEqual({ result: READY, loadedAt: 0 });
    expect(w.loader.cached(RANGE, null)?.result).toBe(READY);
    expect(w.loader.cached(RANGE, "prof-1")).toBeNull();
    w.tick(3_600_000);
    expect(w.loader.cached(RANGE, null)).toBeNull();
  });

  it("drops the answer of a load that a reset overtook, and everything kept", async () => {
    const w = world();
    await Promise.all([w.loader.load(RANGE, null), Promise.resolve(w.asked[0]!(READY))]);
    const running = w.loader.load(RANGE, "prof-1");
    w.loader.reset();
    w.asked[1]!(READY);
    expect(await running).toBeNull();
    expect(w.loader.cached(RANGE, null)).toBeNull();
    expect(w.loader.cached(RANGE, "prof-1")).toBeNull();
  });
});
