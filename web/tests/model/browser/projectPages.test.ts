import { describe, expect, it } from "vitest";
import type { ProjectPage } from "../../../src/model/appState/types";
import {
  decodeProjectPagesFile, encodeProjectPagesFile, mergeProjectPages, projectPagesPath, projectsForBrowser, wholeSiteSwitchable, withProjectPageToggle, withWholeSite,
} from "../../../src/model/browser/projectPages";

const pagesOfP = (pages: ProjectPage[]) => pages.filter((p) => p.projectId === "p");
const page = (projectId: string, url: string, extra: Partial<ProjectPage> = {}): ProjectPage => ({ projectId, url, title: "", ...extra });

describe("the pages file", () => {
  it("is written with two-space indentation and a final line break, `site` only when set", () => {
    const text = encodeProjectPagesFile([page("p", "https://a.example/x", { title: "X" }), page("p", "https://b.example/", { site: true })]);
    expect(text).toBe(
      '{\n  "schemaVersion": 1,\n  "pages": [\n    {\n      "url": "https://a.example/x",\n      "title": "X"\n    },\n' +
        '    {\n      "url": "https://b.example/",\n      "title": "",\n      "site": true\n    }\n  ]\n}\n',
    );
    expect(decodeProjectPagesFile(text, "p")).toEqual([page("p", "https://a.example/x", { title: "X" }), page("p", "https://b.example/", { site: true })]);
    expect(encodeProjectPagesFile([])).toBe('{\n  "schemaVersion": 1,\n  "pages": []\n}\n');
    expect(projectPagesPath("/lib/Alpha -- Project/")).toBe("/lib/Alpha -- Project/.velmar-pages.json");
  });

  it("keeps web pages only, each key once, with their titles cut", () => {
    const text = JSON.stringify({
      schemaVersion: 1,
      pages: [
        { url: " https://a.example/x/ ", title: "t".repeat(300) },
        { url: "https://www.a.example/x", title: "same page" },
        { url: "https://a.example/x", site: true },
        { url: "ftp://a.example/" },
        { url: 7 },
        "text",
      ],
    });
    expect(decodeProjectPagesFile(text, "p")).toEqual([page("p", "https://a.example/x/", { title: "t".repeat(200) }), page("p", "https://a.example/x", { site: true })]);
  });

  it.each([["not json"], ['{"schemaVersion":1}'], ["[]"]])("refuses %j", (text) => {
    expect(() => decodeProjectPagesFile(text, "p")).toThrow();
  });
});

describe("connecting and disconnecting a page", () => {
  const saved = [page("p", "https://a.example/docs", { title: "Docs" }), page("p", "https://b.example/", { site: true }), page("q", "https://a.example/docs")];

  it.each([
    ["connects a new page at the end, its title trimmed", { projectId: "p", url: "https://c.example/", title: "  C  ", keep: true }, [...saved, page("p", "https://c.example/", { title: "C" })]],
    ["keeps a page the Project already holds", { projectId: "p", url: "https://www.a.example/docs/", title: "again", keep: true }, saved],
    ["disconnects the Project's page, not another Project's", { projectId: "p", url: "https://a.example/docs", title: "", keep: false }, saved.slice(1)],
    ["disconnects a whole website from any of its pages", { projectId: "p", url: "https://news.b.example/today", title: "", keep: false }, [saved[0], saved[2]]],
    ["leaves pages that do not match", { projectId: "p", url: "https://a.example/other", title: "", keep: false }, saved],
  ])("%s", (_, toggle, expected) => {
    expect(withProjectPageToggle(saved, toggle)).toEqual(expected);
  });

  it("marks a page as its whole website in place, and back", () => {
    const whole = withWholeSite(saved, "p", "https://a.example/docs", true);
    expect(whole[0]).toEqual({ ...saved[0], site: true });
    expect(whole.slice(1)).toEqual(saved.slice(1));
    expect(withWholeSite(whole, "p", "https://a.example/docs", false)[0]).toEqual(saved[0]);
  });

  // A Project keeps each key once: a switch that would repeat one is lost at the next start, so it is refused.
  it.each([
    ["a second page of a website the Project already holds whole", page("p", "https://b.example/news"), true],
    ["a whole website back to a page the Project holds as well", page("p", "https://b.example/", { site: true }), false],
    ["a page to the whole website another of its pages stands for", page("p", "https://b.example/"), true],
  ])("refuses to switch %s", (_, switched, on) => {
    const pages = [...saved, page("p", "https://b.example/"), page("p", "https://b.example/news")];
    expect(wholeSiteSwitchable(pagesOfP(pages), switched.url, on)).toBe(false);
    expect(withWholeSite(pages, "p", switched.url, on)).toEqual(pages);
  });

  it("merges a file's pages after the saved ones, without repeats", () => {
    const merged = mergeProjectPages(saved, [page("p", "https://a.example/docs/"), page("p", "https://d.example/n")]);
    expect(merged).toEqual([...saved, page("p", "https://d.example/n")]);
  });

  it("tells the browser each Project with its pages' keys", () => {
    expect(projectsForBrowser([{ id: "p", name: "Alpha" }, { id: "r", name: "Empty" }], saved)).toEqual([
      { id: "p", name: "Alpha", keys: ["a.example/docs", "site:b.example"] },
      { id: "r", name: "Empty", keys: [] },
    ]);
  });
});
