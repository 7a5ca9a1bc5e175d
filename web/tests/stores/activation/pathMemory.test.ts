// @vitest-environment node
import { describe, expect, it } from "vitest";
import { PathMemory } from "../../../src/stores/activation/pathMemory";

function memoryWith(paths: string[]): PathMemory {
  const memory = new PathMemory();
  for (const path of paths) {
    memory.bodies.set(path, `body of ${path}`);
    memory.evictedRevisions.set(path, `rev of ${path}`);
  }
  return memory;
}

describe("pending edits by path", () => {
  it("moves only paths under the renamed folder, keeping their values", () => {
    const memory = memoryWith(["/lib/old/a.md", "/lib/old", "/lib/older/b.md"]);
    memory.remap("/lib/old", "/lib/new");
    expect([...memory.bodies.keys()].sort()).toEqual(["/lib/new", "/lib/new/a.md", "/lib/older/b.md"]);
    expect(memory.bodies.get("/lib/new/a.md")).toBe("body of /lib/old/a.md");
    expect(memory.takeEvictedRevision("/lib/new/a.md")).toBe("rev of /lib/old/a.md");
    expect(memory.takeEvictedRevision("/lib/new/a.md")).toBeUndefined();
  });

  it("forgets paths under a deleted folder only", () => {
    const memory = memoryWith(["/lib/gone/a.md", "/lib/gone-not/b.md"]);
    memory.discardUnder("/lib/gone");
    expect(memory.pendingPaths()).toEqual(["/lib/gone-not/b.md"]);
  });
});
