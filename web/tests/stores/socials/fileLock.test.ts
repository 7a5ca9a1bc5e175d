import { describe, expect, it } from "vitest";
import { FILE_BUSY, SocialsFileLock } from "../../../src/stores/socials/fileLock";

describe("the per-file Socials lock", () => {
  it("lets one operation hold a file, refuses a second, and frees it once given back", () => {
    const lock = new SocialsFileLock();
    const release = lock.acquire("/lib/Post.md", "user");
    expect(() => lock.acquire("/lib/Post.md", "maintenance")).toThrow(FILE_BUSY);
    expect(() => lock.acquire("/lib/Other.md", "user")).not.toThrow();
    release();
    release();
    expect(() => lock.acquire("/lib/Post.md", "user")).not.toThrow();
  });

  it("counts the user's operations only", () => {
    const lock = new SocialsFileLock();
    lock.acquire("/lib/a.md", "maintenance")();
    expect(lock.revision("/lib/a.md")).toBe(0);
    lock.acquire("/lib/a.md", "user")();
    lock.acquire("/lib/a.md", "user")();
    expect(lock.revision("/lib/a.md")).toBe(2);
  });

  it.each([
    ["the file itself", "/lib/Posts/a.md", true],
    ["its folder", "/lib/Posts", true],
    ["its folder with a slash", "/lib/Posts/", true],
    ["a folder that only starts alike", "/lib/Post", false],
    ["another file", "/lib/Posts/b.md", false],
  ])("is active for %s", (_, path, active) => {
    const lock = new SocialsFileLock();
    lock.acquire("/lib/Posts/a.md", "user");
    expect(lock.hasActive(path)).toBe(active);
  });
});
