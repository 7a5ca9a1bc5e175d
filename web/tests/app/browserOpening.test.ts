import { describe, expect, it } from "vitest";
import { BrowserOpening, opensInBrowser, opensOutside, reorderQuickLinks } from "../../src/app/browserOpening";

const links = ["a", "b", "c", "d"].map((id) => ({ id, url: `https://${id}.example/`, title: id }));
const ids = (list: { id: string }[]) => list.map((link) => link.id).join("");

describe("reordering quick links", () => {
  it.each([
    ["a", "c", "before", "bacd"],
    ["a", "c", "after", "bcad"],
    ["d", "a", "before", "dabc"],
    ["b", "d", "after", "acdb"],
    ["c", "b", "after", "abcd"],
    ["a", "a", "after", "abcd"],
    ["x", "a", "before", "abcd"],
    ["a", "x", "before", "abcd"],
  ] as const)("%s %s… %s", (dragged, target, side, order) => {
    expect(ids(reorderQuickLinks(links, dragged, target, side === "before" ? "before" : "after"))).toBe(order);
  });
});

describe("sites always opened outside", () => {
  it.each([
    ["https://bank.example/login", true],
    ["https://www.bank.example/", true],
    ["https://online.bank.example/", true],
    ["https://notbank.example/", false],
    ["https://bank.example.evil/", false],
    ["https://BANK.example/", true],
  ])("%s → %s", (url, outside) => {
    expect(opensOutside(url, ["bank.example"])).toBe(outside);
  });
});

describe("resources that open in the embedded browser", () => {
  it.each([
    ["website", "https://venue.example/", "browser", true],
    ["website", "  https://venue.example/  ", undefined, true],
    ["website", "https://venue.example/", "system", false],
    ["website", "venue.example", "browser", false],
    ["file", "/home/me/Photos/Plan.JPG", "browser", true],
    ["file", "/home/me/clip.webm", "browser", true],
    ["file", "/home/me/clip.webm", "system", false],
    ["file", "/home/me/report.pdf", "browser", false],
    ["folder", "/home/me/Photos", "browser", false],
  ] as const)("a %s at %j with the target %s → %s", (type, url, target, inBrowser) => {
    expect(opensInBrowser({ type, url }, target)).toBe(inBrowser);
  });

  it("asks the browser for the page or the media file, and shows it", () => {
    let shown = 0;
    const opening = new BrowserOpening({ externalSites: () => [], openOutside: async () => undefined, showBrowser: () => void shown++, showError: () => {}, now: () => 7 });
    opening.openResource({ type: "file", url: "/home/me/Plan.png", title: "Floor plan" });
    expect(opening.request.get()).toEqual({ kind: "media", path: "/home/me/Plan.png", media: "image", title: "Floor plan", nonce: 7 });
    opening.openResource({ type: "website", url: " https://venue.example/ ", title: "Venue" });
    expect(opening.request.get()).toEqual({ kind: "url", url: "https://venue.example/", nonce: 7 });
    opening.openMedia("/home/me/report.pdf", "Report");
    expect(opening.request.get()).toEqual({ kind: "url", url: "https://venue.example/", nonce: 7 });
    expect(shown).toBe(2);
  });
});
