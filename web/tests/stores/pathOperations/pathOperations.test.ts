// @vitest-environment node
import { describe, expect, it } from "vitest";
import { PathOperations } from "../../../src/stores/pathOperations";

describe("file operations in flight", () => {
  it("holds a path for one operation of a kind at a time, until released", () => {
    const operations = new PathOperations();
    const release = operations.take("relocation", "/l/Plan.md");
    expect(release).not.toBeNull();
    expect(operations.take("relocation", "/l/Plan.md")).toBeNull();
    // An archive is counted apart from renames, moves and lock changes.
    const archive = operations.take("archive", "/l/Plan.md");
    expect(archive).not.toBeNull();
    release!();
    // A second release of the same hold lets go of nothing it no longer holds.
    const again = operations.take("relocation", "/l/Plan.md");
    release!();
    expect(operations.take("relocation", "/l/Plan.md")).toBeNull();
    again!();
    archive!();
    expect(operations.busy(["/l/Plan.md"])).toBe(false);
  });

  it("lets go of the path when the work fails", async () => {
    const operations = new PathOperations();
    await expect(operations.run("archive", "/l/Plan.md", async () => Promise.reject(new Error("disk")))).rejects.toThrow("disk");
    expect(operations.busy(["/l/Plan.md"])).toBe(false);
    // While work runs, a second request is dropped without running.
    let ran = false;
    let finish!: () => void;
    const first = operations.run("archive", "/l/Plan.md", () => new Promise<string>((resolve) => (finish = () => resolve("done"))));
    expect(await operations.run("archive", "/l/Plan.md", async () => (ran = true))).toBeNull();
    finish();
    expect([await first, ran]).toEqual(["done", false]);
  });

  it.each([
    ["the path itself", "/l/Notes/Plan.md", ["/l/Notes/Plan.md"], true],
    ["a folder above it", "/l/Notes", ["/l/Notes/Plan.md"], true],
    ["a path below it", "/l/Notes/Plan/a.png", ["/l/Notes/Plan"], true],
    ["one of several", "/l/Other.md", ["/l/Notes/Plan.md", "/l/Other.md"], true],
    ["a sibling with a longer name", "/l/Notes/Plan.md.bak", ["/l/Notes/Plan.md"], false],
    ["a sibling folder", "/l/Notes 2", ["/l/Notes/Plan.md"], false],
  ])("a held path counts as busy for %s", (_case, held, asked, busy) => {
    const operations = new PathOperations();
    operations.take("relocation", held);
    expect(operations.busy(asked)).toBe(busy);
  });
});
