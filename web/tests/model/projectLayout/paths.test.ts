// @vitest-environment node
import { describe, expect, it } from "vitest";
import { basename, folderNameFor, isSameOrUnder, joinPath, nameFromFolderName, parentPath, remapUnder, uniquePaths, bareName } from "../../../src/model/projectLayout";
import { pathMover } from "../../../src/platform/paths";

describe("path arithmetic", () => {
  it.each([
    ["/lib", "a.md", "/lib/a.md"],
    ["/lib/", "/a.md", "/lib/a.md"],
    ["/", "a.md", "/a.md"],
    ["", "a.md", "a.md"],
    ["/lib", "", "/lib"],
    // a backslash is part of a Linux file name, never a separator
    ["C:\\Users\\me", "a.md", "C:\\Users\\me/a.md"],
  ])("joinPath(%j, %j) is %j", (base, name, expected) => {
    expect(joinPath(base, name)).toBe(expected);
  });

  const holding: [string, string, boolean][] = [
    ["/a/b", "/a/b", true],
    ["/a/b/c.md", "/a/b", true],
    ["/a/b/c.md", "/a/b/", true],
    ["/a/bc", "/a/b", false],
    ["/a", "/a/b", false],
    ["/anything", "/", true],
    ["/a\\b", "/a", false],
    ["/a/b\\c", "/a", true],
    ["/a\\b", "/a\\", false],
    ["/a", "", false],
  ];
  it.each(holding)("isSameOrUnder(%j, %j) is %s", (path, base, expected) => {
    expect(isSameOrUnder(path, base)).toBe(expected);
  });

  it.each(holding)("pathMover moves %j from %j exactly when the folder holds it (%s)", (path, base, expected) => {
    expect(pathMover([{ fromPath: base, toPath: "/moved" }])(path)).toBe(expected ? remapUnder(path, base, "/moved") : path);
  });

  it("pathMover answers what remapUnder does for every path a move holds, trailing and doubled slashes and the root alike", () => {
    const paths = ["/a/b", "/a/b/", "/a/b//c.md", "/a/b/c/d.md", "/a/b/c/", "/a", "/"];
    const froms = ["/a/b", "/a/b/", "/a", "/"];
    const tos = ["/x", "/x/", "/", "/x/y//"];
    const cases = paths.flatMap((path) => froms.flatMap((from) => tos.map((to) => [path, from, to] as const))).filter(([path, from]) => isSameOrUnder(path, from));
    expect(cases.length).toBeGreaterThan(40);
    for (const [path, from, to] of cases) expect(pathMover([{ fromPath: from, toPath: to }])(path), `${path} moved from ${from} to ${to}`).toBe(remapUnder(path, from, to));
  });

  it("pathMover takes each path with the longest move holding it, whatever their order", () => {
    const move = pathMover([{ fromPath: "/l", toPath: "/m" }, { fromPath: "/l/A/", toPath: "/p/A" }, { fromPath: "/l/A/x.md", toPath: "/x.md" }]);
    expect(["/l/A/x.md", "/l/A/y.md", "/l/B.md", "/l", "/other/l/A", "l/A"].map(move)).toEqual(["/x.md", "/p/A/y.md", "/m/B.md", "/m", "/other/l/A", "l/A"]);
  });

  it("pathMover answers, for many moves at once, what the longest source holding the path gives through remapUnder", () => {
    // Seeded, so a failure names a case that comes back: names in either case, composed and decomposed accents,
    // characters outside the basic plane, backslashes, dots, relative paths, the root, doubled and trailing slashes.
    let seed = 7;
    const pick = <T,>(items: readonly T[]) => items[(seed = (seed * 48271) % 2147483647) % items.length]!;
    const parts = ["a", "A", "b", "é", "e\u0301", "日本", "😀", "\\", ".", " x", "a/b"];
    const path = () => pick(["", "/", "/", "/"]) + Array.from({ length: pick([0, 1, 2, 3]) }, () => pick(parts)).join(pick(["/", "/", "//"])) + pick(["", "", "/"]);
    const longest = (moves: { fromPath: string; toPath: string }[]) => (at: string) => {
      const holding = moves.filter((move) => isSameOrUnder(at, move.fromPath));
      // The first of the longest: a source's length without its trailing slashes.
      const best = holding.reduce<(typeof holding)[number] | null>((kept, move) => (kept && joinPath(kept.fromPath, "").length >= joinPath(move.fromPath, "").length ? kept : move), null);
      return best ? remapUnder(at, best.fromPath, best.toPath) : at;
    };
    let moved = 0;
    for (let round = 0; round < 4000; round += 1) {
      const moves = Array.from({ length: pick([1, 2, 3, 4]) }, () => ({ fromPath: path(), toPath: path() }));
      const mover = pathMover(moves);
      const expected = longest(moves);
      for (const at of [path(), `${pick(moves).fromPath}${pick(["", "/", "//"])}${pick(parts)}`, pick(moves).fromPath]) {
        if (expected(at) !== at) moved += 1;
        expect(mover(at), `${JSON.stringify(at)} under ${JSON.stringify(moves)}`).toBe(expected(at));
      }
    }
    // Most cases move, many do not.
    expect(moved).toBeGreaterThan(4000);
    expect(moved).toBeLessThan(11000);
  });

  it.each([
    ["/a/b", "/a/b", "/x", "/x"],
    ["/a/b/c/d.md", "/a/b", "/x/y", "/x/y/c/d.md"],
    ["/a/bc/d.md", "/a/b", "/x", "/a/bc/d.md"],
  ])("remapUnder(%j, %j → %j) is %j", (path, from, to, expected) => {
    expect(remapUnder(path, from, to)).toBe(expected);
  });

  it.each([
    ["/a/b.md", "b.md", "/a"],
    ["/a/b/", "b", "/a"],
    ["/a", "a", "/"],
    ["/", "", "/"],
    ["name.md", "name.md", ""],
  ])("basename and parent of %j", (path, base, parent) => {
    expect(basename(path)).toBe(base);
    expect(parentPath(path)).toBe(parent);
  });

  it("de-duplicates keeping the first occurrence and dropping empty entries", () => {
    expect(uniquePaths(["/b", "", "/a", "/b"])).toEqual(["/b", "/a"]);
  });
});

describe("folder names", () => {
  it.each([
    ["Plans -- Folder", "group", "Plans"],
    ["Plans — Group", "group", "Plans"],
    ["Plans — Folder", "group", "Plans"],
    [" -- Folder", "group", null],
    ["Plans  -- Folder", "group", null],
    ["Plans", "group", null],
    ["Work -- Project", "project", "Work"],
    ["Work -- Folder", "project", null],
    ["A -- Project -- Project", "project", "A -- Project"],
  ] as const)("nameFromFolderName(%j, %s) is %j", (folderName, kind, expected) => {
    expect(nameFromFolderName(folderName, kind)).toBe(expected);
  });

  it.each([
    ["Plans", "group", "--", "Plans -- Folder"],
    ["  Plans  ", "group", "—", "Plans — Folder"],
    ["Plans -- Folder", "group", "—", "Plans — Folder"],
    ["Plans — Group", "group", "--", "Plans -- Folder"],
    ["Work", "project", "--", "Work -- Project"],
    ["Work", "project", undefined, "Work — Project"],
    ["Work — Project", "project", undefined, "Work — Project"],
    ["Plans", "group", undefined, "Plans — Group"],
  ] as const)("folderNameFor(%j, %s, %j) is %j", (name, kind, separator, expected) => {
    expect(folderNameFor(name, kind, separator)).toBe(expected);
  });

  it("bareName drops one suffix and blanks", () => {
    expect(bareName(" Ideas -- Folder ", "group")).toBe("Ideas");
  });
});
