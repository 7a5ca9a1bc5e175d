// @vitest-environment node
import { describe, expect, it } from "vitest";
import { entryNameProblem, isLockedPath, lockedName, plainName } from "../../../src/platform/native";
import { isSameOrUnder, remapUnder, underAnyOf } from "../../../src/platform/paths";

describe("entryNameProblem", () => {
  it.each([
    ["Plan", null],
    ["   ", null],
    [" .. ", '".." isn\'t a valid name.'],
    [".", '"." isn\'t a valid name.'],
    ["a:b/c", 'Names can\'t contain ":".'],
    ["a/b", 'Names can\'t contain "/".'],
    ["a\\b", 'Names can\'t contain "\\".'],
    ["...", null],
  ])("%j → %j", (name, expected) => {
    expect(entryNameProblem(name)).toBe(expected);
  });
});

describe("path functions", () => {
  it.each([
    ["/a/b", "/a/b", true],
    ["/a/b/x.md", "/a/b", true],
    ["/a/bc", "/a/b", false],
    ["/a", "/a/b", false],
    ["/a\\b", "/a", false],
  ])("isSameOrUnder(%j, %j) is %s", (path, base, expected) => {
    expect(isSameOrUnder(path, base)).toBe(expected);
  });

  // The lookup for many bases at once agrees with asking isSameOrUnder of each.
  it.each([
    [["/a/b", "/c"], ["/a/b", "/a/b/x.md", "/a/bc", "/a", "/c/d/e", "/cd", "/a\\b"]],
    [["/a/b/"], ["/a/b", "/a/b/x.md", "/a/b/"]],
    [["/"], ["/", "/x", "/x/y"]],
    [["", "/z"], ["/z/1", "z", ""]],
    [[], ["/a"]],
  ])("underAnyOf(%j)", (bases, paths) => {
    const under = underAnyOf(bases);
    for (const path of paths) expect(under(path), path).toBe(bases.some((base) => isSameOrUnder(path, base)));
  });

  it.each([
    ["/a/b", "/a/b", "/a/c", "/a/c"],
    ["/a/b/x/y.md", "/a/b", "/a/c", "/a/c/x/y.md"],
    ["/a/b/x.md", "/a/b", "/z/", "/z/x.md"],
    ["/a/bc/x.md", "/a/b", "/a/c", "/a/bc/x.md"],
    ["C:\\a\\b", "C:", "/d", "C:\\a\\b"],
  ])("remapUnder(%j, %j, %j) is %j", (path, from, to, expected) => {
    expect(remapUnder(path, from, to)).toBe(expected);
  });
});

describe("locked names", () => {
  it.each([
    ["/d/Plan.mdlock", true],
    ["/d/Plan.MDLOCK", true],
    ["/d/Plan.md", false],
    ["/d/mdlock", false],
  ])("isLockedPath(%j) is %s", (path, expected) => {
    expect(isLockedPath(path)).toBe(expected);
  });

  it.each([
    ["Plan.markdown", "Plan.mdlock"],
    ["Plan.MD", "Plan.mdlock"],
    ["Plan.txt", "Plan.txt.mdlock"],
  ])("lockedName(%j) is %j", (name, expected) => {
    expect(lockedName(name)).toBe(expected);
  });

  it("plainName turns the locked extension back into .md", () => {
    expect(plainName("Plan.MdLock")).toBe("Plan.md");
  });
});
