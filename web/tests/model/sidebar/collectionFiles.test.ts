// @vitest-environment node
import { describe, expect, it } from "vitest";
import { rememberCollectionFile } from "../../../src/model/sidebar";

const folders = [
  { id: "g1", filePaths: ["/w/a.md", "/w/b.md"] },
  { id: "g2", filePaths: ["/w/b.md"] },
];
const projectsOf = (path: string) => (path.startsWith("/w/") ? ["p1"] : []);

describe("the document last current in each Folder and Project", () => {
  it.each([
    ["every Folder listing it and its Project", {}, "/w/b.md", { "group:g1": "/w/b.md", "group:g2": "/w/b.md", "project:p1": "/w/b.md" }],
    ["only the Folder listing it; the others keep theirs", { "group:g2": "/w/b.md" }, "/w/a.md", { "group:g1": "/w/a.md", "group:g2": "/w/b.md", "project:p1": "/w/a.md" }],
    ["a document in no Folder or Project changes nothing but drops gone keys", { "group:gone": "/x.md", "project:old": "/y.md", "group:g1": "/w/a.md" }, "/elsewhere.md", { "group:g1": "/w/a.md" }],
  ])("%s", (_case, before, path, after) => {
    expect(rememberCollectionFile(before, path, folders, ["p1"], projectsOf)).toEqual(after);
  });

  it("answers the same record when nothing changed", () => {
    const before = { "group:g1": "/w/a.md", "project:p1": "/w/a.md" };
    expect(rememberCollectionFile(before, "/w/a.md", folders, ["p1"], projectsOf)).toBe(before);
  });
});
