// @vitest-environment node
import { describe, expect, it } from "vitest";
import { QueuedTextWrites, QueuedWriteAggregateError } from "../../../src/stores/documentStore";
import { rejection } from "./memoryFiles";

function deferred() {
  let resolve!: () => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<void>((ok, fail) => ((resolve = ok), (reject = fail)));
  return { promise, resolve, reject };
}

describe("queued text writes", () => {
  it("runs writes of one path in order, even after a failure, and other paths independently", async () => {
    const order: string[] = [];
    const gate = deferred();
    const queue = new QueuedTextWrites(async (path, content) => {
      order.push(`start ${path} ${content}`);
      if (content === "1") await gate.promise;
      if (content === "2") throw new Error("no space");
      order.push(`end ${path} ${content}`);
    });
    const writes = [queue.queuedWrite("/a", "1"), queue.queuedWrite("/a", "2"), queue.queuedWrite("/a", "3"), queue.queuedWrite("/b", "x")];
    await queue.settlePath("/b");
    expect(order).toEqual(["start /a 1", "start /b x", "end /b x"]);
    expect(queue.getPendingPathCount()).toBe(1);
    gate.resolve();
    await Promise.allSettled(writes);
    expect(order.slice(3)).toEqual(["end /a 1", "start /a 2", "start /a 3", "end /a 3"]);
    // The later success clears the earlier failure of the same path.
    expect(queue.getFailures()).toEqual([]);
    expect(queue.getPendingPathCount()).toBe(0);
  });

  it.each([
    [["/app/appstate.json"], "Failed to persist 1 queued path: /app/appstate.json"],
    [["/lib/Tracker.md", "/app/appstate.json"], "Failed to persist 2 queued paths: /lib/Tracker.md, /app/appstate.json"],
  ])("names the failed paths, oldest attempt first: %j", async (paths, message) => {
    const queue = new QueuedTextWrites(async () => {
      throw new Error("read-only");
    });
    for (const path of paths) void queue.queuedWrite(path, `text of ${path}`).catch(() => undefined);
    const error = await rejection<QueuedWriteAggregateError>(queue.flushAll());
    expect(error).toBeInstanceOf(QueuedWriteAggregateError);
    expect(error.message).toBe(message);
    expect(queue.getFailures().map((failure) => [failure.path, failure.content, failure.attempt])).toEqual(paths.map((path, index) => [path, `text of ${path}`, index + 1]));
    await expect(queue.flushPath(paths[0])).rejects.toThrow(`Failed to persist 1 queued path: ${paths[0]}`);
  });

  it("retries failures with their saved content and the operation they used", async () => {
    let broken = true;
    const written: string[] = [];
    const queue = new QueuedTextWrites(async () => {
      throw new Error("default writer must not be used");
    });
    const custom = async (path: string, content: string) => {
      if (broken) throw new Error("busy");
      written.push(`${path}=${content}`);
    };
    await queue.queuedWriteWith("/a", "saved", custom).catch(() => undefined);
    await expect(queue.retryFailures()).rejects.toThrow("Failed to persist 1 queued path: /a");
    broken = false;
    await queue.retryFailures();
    expect(written).toEqual(["/a=saved"]);
    expect(queue.getFailures()).toEqual([]);
  });
});
