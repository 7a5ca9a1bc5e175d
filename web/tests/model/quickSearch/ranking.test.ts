import { describe, expect, it } from "vitest";
import {
  contentSearchFolders, inBatches, parseActivationId, queryTerms, quickSearchLibrary, resultSections, snippetAround,
  type ContentsHit, type QuickSearchLibrary, type SearchedData,
} from "../../../src/model/quickSearch";
import type { FileTreeNode } from "../../../src/model/appState";

const file = (path: string): FileTreeNode => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "file" });

function library(over: Partial<QuickSearchLibrary> & { files: string[] }): QuickSearchLibrary {
  return quickSearchLibrary({
    tree: over.files.map(file),
    projects: (over.projects ?? []) as never,
    folders: (over.folders ?? []) as never,
    fileData: (over.fileData ?? {}) as Record<string, SearchedData>,
    recentFiles: over.recentFiles ?? [],
    connectedOnly: false,
  });
}

const titles = (sections: ReturnType<typeof resultSections>) => sections.map((section) => [section.title, section.items.map((item) => item.title)]);

describe("query terms", () => {
  it.each([
    ["  Plan plan   PLAN ", ["plan"]],
    ["a b a c", ["a", "b", "c"]],
    ["", []],
    ["1 2 3 4 5 6 7 8 9 10", ["1", "2", "3", "4", "5", "6", "7", "8"]],
    ["x".repeat(200), ["x".repeat(128)]],
  ])("%j gives %j", (query, terms) => expect(queryTerms(query)).toEqual(terms));
});

describe("ranking", () => {
  const projects = [
    { id: "p1", name: "Garden", folderPath: "/lib/Garden" },
    { id: "p2", name: "Taxes" },
  ];
  const folders = [{ id: "f1", name: "Roses", projectId: "p1", folderPath: "/lib/Garden/Roses", filePaths: [] as string[] }];

  it.each<{ name: string; files: string[]; query: string; recent?: string[]; contents?: ContentsHit[]; expected: [string, string[]][] }>([
    {
      name: "a name holding every term beats one holding a single term",
      files: ["/lib/seed plan.md", "/lib/seed.md", "/lib/other.md"],
      query: "seed plan",
      contents: [{ path: "/lib/seed.md", hits: [["name"], ["content"]] }],
      expected: [["Files", ["seed plan", "seed"]]],
    },
    {
      name: "equal scores order by title; a recent file rises",
      files: ["/lib/b note.md", "/lib/a note.md", "/lib/c note.md"],
      query: "note",
      recent: ["/lib/c note.md"],
      expected: [["Files", ["c note", "a note", "b note"]]],
    },
    {
      name: "one term in the name, the other in the Project's name: listed with the Project as subtitle",
      files: ["/lib/Garden/tomatoes.md"],
      query: "tomato garden",
      expected: [["Files", ["tomatoes"]]],
    },
    {
      name: "a file matching only through its Project is left out, the Project is listed",
      files: ["/lib/Garden/notes.md"],
      query: "gard",
      expected: [["Projects & Folders", ["Garden"]]],
    },
    {
      name: "a query equal to a Project's name puts Projects & Folders first",
      files: ["/lib/taxes 2024.md"],
      query: "TAXES",
      expected: [["Projects & Folders", ["Taxes"]], ["Files", ["taxes 2024"]]],
    },
    {
      name: "files first when no place matched exactly",
      files: ["/lib/tax return.md"],
      query: "tax",
      expected: [["Files", ["tax return"]], ["Projects & Folders", ["Taxes"]]],
    },
    {
      name: "a Folder matches with its Project's name only when one term is in its own name",
      files: [],
      query: "roses garden",
      expected: [["Projects & Folders", ["Roses"]]],
    },
    {
      name: "commands match word beginnings of title and keywords, in table order",
      files: [],
      query: "pla",
      expected: [["Commands", ["Planner"]]],
    },
    {
      name: "every term must begin some word of a command",
      files: [],
      query: "key bind",
      expected: [["Commands", ["Keyboard shortcuts"]]],
    },
    {
      name: "contents hits outside the library do not count",
      files: ["/lib/a.md"],
      query: "zebra",
      contents: [{ path: "/elsewhere/z.md", hits: [["content"]] }],
      expected: [],
    },
  ])("$name", ({ files, query, recent, contents, expected }) => {
    const lib = library({ files, projects, folders, recentFiles: recent ?? [] });
    expect(titles(resultSections(lib, queryTerms(query), contents))).toEqual(expected);
  });

  it("gives a file its place and snippet as subtitle, and the focus of the item kind that matched", () => {
    const lib = library({
      files: ["/lib/Garden/Roses/care.md"],
      projects,
      folders,
      fileData: { "/lib/Garden/Roses/care.md": { tasks: [{ content: "water", deleted: true }, { content: "Prune the   climbing roses in March" }] } },
    });
    const [files] = resultSections(lib, queryTerms("prune"));
    expect(files!.items[0]).toEqual({ id: "file:/lib/Garden/Roses/care.md", title: "care", subtitle: "Garden › Roses · Task: Prune the climbing roses in March", symbol: "doc.text", focus: "tasks" });
  });

  it("uses the contents snippet when no data in memory matched, without a focus", () => {
    const lib = library({ files: ["/lib/a.md"] });
    const [files] = resultSections(lib, ["kiwi"], [{ path: "/lib/a.md", hits: [["content"]], snippet: { kind: "content", text: "a kiwi" } }]);
    expect(files!.items[0]).toEqual({ id: "file:/lib/a.md", title: "a", subtitle: "a kiwi", symbol: "doc.text" });
  });

  it("keeps at most 30 files, 10 places and 5 commands", () => {
    const many = Array.from({ length: 40 }, (_, i) => `/lib/e${String(i).padStart(2, "0")}.md`);
    const places = Array.from({ length: 12 }, (_, i) => ({ id: `p${i}`, name: `e place ${i}` }));
    const commands = Array.from({ length: 7 }, (_, i) => ({ id: `c${i}`, title: `Entry ${i}`, keywords: "", symbol: "gearshape" }));
    const sections = resultSections({ ...library({ files: many, projects: places }), commands }, ["e"]);
    expect(sections.map((section) => [section.title, section.items.length])).toEqual([["Files", 30], ["Projects & Folders", 10], ["Commands", 5]]);
  });

  it("shows the first 8 recent files of the library without terms, and nothing without any", () => {
    const files = Array.from({ length: 10 }, (_, i) => `/lib/r${i}.md`);
    const lib = library({ files, recentFiles: ["/gone.md", ...files], projects, folders });
    expect(resultSections(lib, [])).toEqual([{ title: "Recent", items: files.slice(0, 8).map((path, i) => ({ id: `file:${path}`, title: `r${i}`, symbol: "clock" })) }]);
    expect(resultSections(library({ files }), [])).toEqual([]);
  });
});

describe("library", () => {
  const tree: FileTreeNode[] = [
    { name: "lib", path: "/lib", type: "folder", children: [file("/lib/a.MD"), file("/lib/b.Markdown"), file("/lib/c.mdlock"), file("/lib/d.txt"), { name: "p", path: "/lib/p", type: "folder", children: [file("/lib/p/deep.md")] }] },
  ];
  const input = {
    tree,
    projects: [{ id: "p", name: "P", folderPath: "/lib/p" }],
    folders: [{ id: "g", name: "G", filePaths: ["/lib/a.MD", "/out/listed.md"] }],
    fileData: {},
    recentFiles: [],
  };

  it.each([
    [false, ["/lib/a.MD", "/lib/b.Markdown", "/lib/c.mdlock", "/lib/p/deep.md", "/out/listed.md"]],
    [true, ["/lib/a.MD", "/lib/p/deep.md", "/out/listed.md"]],
  ])("connected only %s lists %j, each once", (connectedOnly, files) => {
    expect(quickSearchLibrary({ ...input, connectedOnly }).files).toEqual(files);
  });
});

describe("contents search folders", () => {
  it.each([
    [["/lib/a/x.md", "/lib/b/y.md", "/lib/z.md"], ["/lib"]],
    [["/lib/a/x.md", "/lib/a/b/y.md"], ["/lib/a"]],
    [["/b/x.md", "/a/y.md", "/ab/z.md"], ["/a", "/b", "/ab"]],
  ])("%j are searched in %j", (files, folders) => expect(contentSearchFolders(files)).toEqual(folders));

  it("sends 32 folders a batch", () => {
    expect(inBatches(Array.from({ length: 70 }, (_, i) => i)).map((batch) => batch.length)).toEqual([32, 32, 6]);
  });
});

describe("snippet", () => {
  it.each([
    ["short   text\nhere", "text", "short text here"],
    [`${"a".repeat(40)}kiwi${"b".repeat(100)}`, "kiwi", `…${"a".repeat(28)}kiwi${"b".repeat(64)}…`],
    [`kiwi${"b".repeat(100)}`, "kiwi", `kiwi${"b".repeat(92)}…`],
  ])("%j around %j", (source, term, expected) => expect(snippetAround(source, term)).toBe(expected));
});

describe("activation ids", () => {
  it.each([
    ["file:/a/b:c.md", { kind: "file", path: "/a/b:c.md" }],
    ["project:p1", { kind: "project", id: "p1" }],
    ["folder:f", { kind: "folder", id: "f" }],
    ["command:today", { kind: "command", id: "today" }],
    ["file:", null],
    [":x", null],
    ["other:x", null],
    ["nocolon", null],
  ])("%j", (id, expected) => expect(parseActivationId(id)).toEqual(expected));
});
