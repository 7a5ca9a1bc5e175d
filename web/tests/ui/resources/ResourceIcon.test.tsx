import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { isAudioPath, ResourceIcon, websiteIconCandidates } from "../../../src/ui";
import type { ResourceItem } from "../../../src/model/sidebar";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

describe("resource tile icons", () => {
  it.each([
    ["/music/Song.FLAC", true],
    ["/music/track.m4b", true],
    ["/music/notes.md", false],
    ["/music/.mp3", false],
    ["/music/mp3", false],
  ])("isAudioPath(%s) is %s", (path, expected) => {
    expect(isAudioPath(path)).toBe(expected);
  });

  it("tries the declared icon, the site's own icons, then the favicon service", () => {
    const candidates = websiteIconCandidates({ url: "https://docs.example.com:8443/a/b", iconDataUrl: "data:image/png;base64,AAAA" });
    expect(candidates.slice(0, 3)).toEqual(["data:image/png;base64,AAAA", "https://docs.example.com:8443/favicon.ico", "https://docs.example.com:8443/favicon.svg"]);
    expect(candidates[3]).toContain(encodeURIComponent("https://docs.example.com:8443"));
    expect(websiteIconCandidates({ url: "javascript:alert(1)" })).toEqual([]);
  });

  let host: HTMLDivElement;
  let root: Root;
  beforeEach(() => {
    host = document.body.appendChild(document.createElement("div"));
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
  });

  it.each([
    [{ id: "1", type: "folder", url: "/f" }, "resource-icon--folder", "lucide-folder"],
    [{ id: "2", type: "contact", url: "addressbook://x" }, "resource-icon--contact", "lucide-contact"],
    [{ id: "3", type: "file", url: "/a.ogg" }, "resource-icon--file", "lucide-music"],
    [{ id: "4", type: "file", url: "/a.pdf" }, "resource-icon--file", "lucide-file"],
    [{ id: "5", type: "file", url: "/gone.pdf", ghost: true }, "resource-icon--ghost", "lucide-ghost"],
  ] as [ResourceItem, string, string][])("shows %j with %s", (resource, tileClass, iconClass) => {
    act(() => root.render(<ResourceIcon resource={resource} />));
    expect(host.firstElementChild!.classList).toContain(tileClass);
    expect(host.querySelector("svg")!.classList).toContain(iconClass);
  });

  it("shows the globe until a website icon loads, then the first candidate that loads", () => {
    act(() => root.render(<ResourceIcon resource={{ id: "w", type: "website", url: "https://example.com/" }} />));
    expect(host.querySelector("svg")!.classList).toContain("lucide-globe");
    act(() => void host.querySelector("img")!.dispatchEvent(new Event("error")));
    const img = host.querySelector("img")!;
    expect(img.getAttribute("src")).toBe("https://example.com/favicon.svg");
    act(() => void img.dispatchEvent(new Event("load")));
    expect(host.querySelector("svg")).toBeNull();
    expect(img.hidden).toBe(false);
  });
});
