// @vitest-environment node
// The maintenance queue with jobs that finish only when the test says so.
import { describe, expect, it } from "vitest";
import { KeyedJobQueue, roundRobin } from "../../../src/stores/socials/jobQueue";

function jobs() {
  const started: string[] = [];
  const finish = new Map<string, () => void>();
  const job = (name: string) => () =>
    new Promise<void>((resolve) => {
      started.push(name);
      finish.set(name, resolve);
    });
  const settle = async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  };
  return { started, job, settle, done: async (name: string) => {
      await settle();
      finish.get(name)!();
      await settle();
    }, };
}

describe("the keyed job queue", () => {
  it("runs two at a time, the higher priority first, in the order added otherwise", async () => {
    const j = jobs();
    const queue = new KeyedJobQueue();
    queue.add("a", j.job("a"));
    queue.add("b", j.job("b"));
    queue.add("c", j.job("c"));
    queue.add("d", j.job("d"), 1);
    await j.settle();
    expect(j.started).toEqual(["a", "b"]);
    await j.done("a");
    expect(j.started).toEqual(["a", "b", "d"]);
    await j.done("b");
    expect(j.started).toEqual(["a", "b", "d", "c"]);
  });

  it("accepts a running key without running it twice, and keeps the higher-priority job of a pending key", async () => {
    const j = jobs();
    const queue = new KeyedJobQueue(1);
    queue.add("a", j.job("a"));
    expect(queue.add("a", j.job("a again"))).toBe(true);
    queue.add("b", j.job("b low"));
    queue.add("b", j.job("b high"), 1);
    queue.add("b", j.job("b low again"));
    await j.settle();
    await j.done("a");
    await j.done("b high");
    expect(j.started).toEqual(["a", "b high"]);
    await queue.idle();
  });

  it("refuses new keys when full, takes them again once there is room, and settles idle after a clear", async () => {
    const j = jobs();
    const queue = new KeyedJobQueue(1, 2);
    const added = ["a", "b", "c", "d"].map((key) => queue.add(key, j.job(key)));
    expect(added).toEqual([true, true, true, false]);
    await j.done("a");
    expect(queue.add("d", j.job("d"))).toBe(true);
    queue.clear();
    const idle = queue.idle();
    await j.done("b");
    await idle;
    expect(j.started).toEqual(["a", "b"]);
  });
});

describe("the round-robin order", () => {
  it.each([
    { after: null, order: ["/a", "/b", "/c"] },
    { after: "/a", order: ["/b", "/c", "/a"] },
    { after: "/b2", order: ["/c", "/a", "/b"] },
    { after: "/c", order: ["/a", "/b", "/c"] },
  ])("continues after $after", ({ after, order }) => {
    expect(roundRobin(["/c", "/a", "/b"], after)).toEqual(order);
  });
});
