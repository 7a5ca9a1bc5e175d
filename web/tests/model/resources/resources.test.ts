// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  autoLoadKeys,
  compareResourceKinds,
  displayName,
  errorText,
  guessResourceKind,
  guessResourceTitle,
  isCanvasImageResource,
  isMissingError,
  normalizeWebAddress,
  pageKey,
  resourceKey,
  resourcesFromPaths,
  setAutoLoad,
  setAutoLoadFile,
  setAutoLoadFileSite,
  siteKey,
  visitedKeys,
} from "../../../src/model/resources";
import type { ResourceItem } from "../../../src/model/sidebar";

const web = (id: string, url: string, extra: Partial<ResourceItem> = {}): ResourceItem => ({ id, type: "website", url, ...extra });

describe("web addresses", () => {
  it.each([
    ["example.com:8080/docs/a?b=1#c", "https://example.com:8080/docs/a?b=1#c"],
    ["  notes.txt ", "https://notes.txt/"],
    ["HTTP://Example.COM", "http://example.com/"],
    ["https://x.example/a b", "https://x.example/a%20b"],
    ["sub-domain.example.org", "https://sub-domain.example.org/"],
    ["notes.t", null],
    ["-bad.example.com", null],
    ["bad-.example.com", null],
    ["example.com/a b", null],
    ["ftp://example.com", null],
    ["https://", null],
    ["localhost", null],
    ["javascript:alert(1)", null],
    ["/home/me/file.md", null],
  ])("normalizeWebAddress(%j) is %j", (text, expected) => {
    expect(normalizeWebAddress(text)).toBe(expected);
  });

  it.each([
    ["example.com:8080/path", "website"],
    ["notes.txt", "website"],
    ["/usr/share/applications/org.gnome.Calculator.desktop", "app"],
    ["/Applications/Calculator.app", "app"],
    ["/Applications/Calculator.APP/Contents", "app"],
    ["/home/me/report", "file"],
  ])("guessResourceKind(%j) is %s", (text, kind) => {
    expect(guessResourceKind(text)).toBe(kind);
  });

  it.each([
    ["https://www.bbc.co.uk/blog/my-first_post.html", "website", "Bbc — Blog My First Post"],
    ["https://docs.example.com/guide/getting%20started/part-3", "website", "Docs.example — Guide Getting Started"],
    ["example.org", "website", "Example"],
    ["https://www.example.com/", "website", "Example"],
    ["not an address", "website", "Not an address"],
    ["/Applications/Calculator.app/Contents/MacOS/x", "app", "Calculator"],
    ["/usr/share/applications/org.gnome.Calculator.desktop", "app", "org.gnome.Calculator"],
    ["/home/me/Reports/", "folder", "Reports"],
    ["/home/me/a.pdf", "file", "a.pdf"],
  ] as const)("guessResourceTitle(%j, %s) is %j", (text, kind, title) => {
    expect(guessResourceTitle(text, kind)).toBe(title);
  });
});

describe("web keys", () => {
  it.each([
    ["https://www.Example.com/Docs/?", "example.com/Docs", "site:example.com"],
    ["http://example.com:8080/a/b//?q=1", "example.com:8080/a/b?q=1", "site:example.com:8080"],
    ["https://example.com", "example.com", "site:example.com"],
    ["mailto:a@example.com", null, null],
    ["not a url", null, null],
  ])("%s has page key %j and site key %j", (url, page, site) => {
    expect(pageKey(url)).toBe(page);
    expect(siteKey(url)).toBe(site);
    expect(resourceKey(url, true)).toBe(site);
    expect(resourceKey(url, false)).toBe(page);
  });

  it.each([
    ["https://a.b.c.d/x", ["a.b.c.d/x", "site:a.b.c.d", "site:b.c.d", "site:c.d"]],
    ["https://www.example.com/", ["example.com", "site:example.com"]],
    ["http://192.168.1.4:8000/p", ["192.168.1.4:8000/p", "site:192.168.1.4:8000"]],
    ["http://intranet/p", ["intranet/p", "site:intranet"]],
    ["https://docs.example.com:444/", ["docs.example.com:444", "site:docs.example.com:444", "site:example.com:444"]],
    ["file:///etc/passwd", []],
  ])("visitedKeys(%s)", (url, keys) => {
    expect(visitedKeys(url)).toEqual(keys);
  });

  it("lists the auto-load keys of live website resources without repeats", () => {
    const resources = [
      web("a", "https://example.com/page", { autoLoadFile: true }),
      web("b", "https://example.com/other", { autoLoadFile: true, autoLoadFileSite: true }),
      web("c", "https://www.example.com/page/", { autoLoadFile: true }),
      web("d", "https://gone.example", { autoLoadFile: true, deleted: true }),
      web("e", "https://ghost.example", { autoLoadFile: true, ghost: true }),
      web("f", "https://plain.example", { autoLoad: true }),
      { id: "g", type: "file", url: "/x", autoLoadFile: true },
    ] satisfies ResourceItem[];
    expect(autoLoadKeys(resources)).toEqual(["example.com/page", "site:example.com"]);
  });
});

describe("auto-load flags", () => {
  const resources = [web("a", "https://a.example", { autoLoad: true }), web("b", "https://b.example", { autoLoadFile: true, autoLoadFileSite: true })];

  it("moves autoLoad from the first website to the second", () => {
    expect(setAutoLoad(resources, "b", true).map((resource) => resource.autoLoad)).toEqual([undefined, true]);
  });

  it.each([
    ["setting what is already set", () => setAutoLoad(resources, "a", true)],
    ["clearing what is not set", () => setAutoLoadFile(resources, "a", false)],
    ["an unknown id", () => setAutoLoad(resources, "zz", true)],
  ])("changes nothing when %s", (_, change) => {
    const result = change();
    result.forEach((resource, i) => expect(resource).toBe(resources[i]));
  });

  it("removes the keys when clearing, autoLoadFile taking autoLoadFileSite with it", () => {
    const [, b] = setAutoLoadFile(resources, "b", false);
    expect(b).toEqual({ id: "b", type: "website", url: "https://b.example" });
    const [, onlySite] = setAutoLoadFileSite(resources, "b", false);
    expect(onlySite).toEqual({ id: "b", type: "website", url: "https://b.example", autoLoadFile: true });
  });
});

describe("resources from paths", () => {
  const createdAt = new Date("2026-04-01T12:00:00Z");
  let next = 0;
  const createId = () => `r${++next}`;

  it("adds a file dropped twice in one batch once and reports one duplicate", () => {
    const existing = [{ id: "old", type: "file", url: "/home/me/old.md" }, { id: "gone", type: "file", url: "/home/me/gone.md", deleted: true }] satisfies ResourceItem[];
    const result = resourcesFromPaths(existing, [
      { path: "/home/me/a.pdf", kind: "file" },
      { path: "/home/me/a.pdf", kind: "file" },
      { path: "/home/me/old.md", kind: "file" },
      { path: "/home/me/gone.md", kind: "file" },
      { path: "  ", kind: "file" },
    ], { createdAt, createId });
    expect(result.duplicateCount).toBe(2);
    expect(result.added.map((resource) => resource.url)).toEqual(["/home/me/a.pdf", "/home/me/gone.md"]);
    expect(result.resources).toHaveLength(4);
    expect(result.added[0]!.createdAt).toEqual(createdAt);
    expect(result.added[0]!.createdAt).not.toBe(createdAt);
  });

  it.each([
    [{ path: "/Applications/Calculator.app/", kind: "directory" }, "app", "Calculator"],
    [{ path: "/home/me/Projects", kind: "directory" }, "folder", "Projects"],
    [{ path: "/Applications/Calculator.app/Contents", kind: "directory" }, "folder", "Contents"],
    [{ path: "/usr/share/applications/firefox.desktop", kind: "file" }, "app", "firefox"],
    [{ path: "/home/me/a\\b.txt", kind: "file" }, "file", "a\\b.txt"],
  ] as const)("makes %j a resource of kind %s titled %j", (selection, type, title) => {
    const [added] = resourcesFromPaths([], [selection], { createdAt, createId }).added;
    expect(added).toMatchObject({ type, title, url: selection.path });
  });

  it("makes resource ids from random UUIDs by default", () => {
    const [added] = resourcesFromPaths([], [{ path: "/a", kind: "file" }], { createdAt }).added;
    expect(added!.id).toMatch(/^resource-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

describe("kinds, names and errors", () => {
  it("orders kinds website, file, folder, app, contact", () => {
    expect((["contact", "app", "website", "folder", "file"] as const).toSorted(compareResourceKinds)).toEqual(["website", "file", "folder", "app", "contact"]);
  });

  it.each([
    ["creator-image:0f8fad5b-d9cb-469f-a165-70867728950e", "file", true],
    ["creator-image:0F8FAD5B-D9CB-469F-A165-70867728950E", "file", true],
    ["creator-image:0f8fad5b-d9cb-469f-a165-70867728950e", "website", false],
    ["creator-image:not-a-uuid", "file", false],
  ] as const)("isCanvasImageResource(%s, %s) is %s", (id, type, expected) => {
    expect(isCanvasImageResource({ id, type })).toBe(expected);
  });

  it.each([
    ["/lib/Plan.md", "Plan"],
    ["/lib/Plan.MARKDOWN", "Plan"],
    ["/lib/Secret.mdlock", "Secret"],
    ["/lib/notes.txt", "notes.txt"],
  ])("displayName(%s) is %s", (path, name) => {
    expect(displayName(path)).toBe(name);
  });

  it.each([
    [new Error("boom"), "boom"],
    ["plain text", "plain text"],
    [{ code: "io_error", message: "Disk full" }, "Disk full"],
    [{ code: "cloud_offline" }, "Velmar could not connect to Velmar Cloud."],
    [{ code: "other" }, '{"code":"other"}'],
    [42, "42"],
  ])("errorText(%j) is %j", (error, text) => {
    expect(errorText(error)).toBe(text);
  });

  it.each([
    [{ code: "missing", message: "x" }, true],
    [{ code: "not_found" }, true],
    ["ENOENT: no such file", true],
    [new Error("No such file or directory (os error 2)"), true],
    ["Page Not Found", true],
    [{ code: "access_denied", message: "Permission denied" }, false],
  ])("isMissingError(%j) is %s", (error, expected) => {
    expect(isMissingError(error)).toBe(expected);
  });
});
