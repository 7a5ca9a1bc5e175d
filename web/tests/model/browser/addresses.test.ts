import { describe, expect, it } from "vitest";
import { displayAddress, isInsecurePage, isWebAddress, mediaKindOf, normalizeTypedAddress, siteOfPage } from "../../../src/model/browser/addresses";

const search = (text: string) => `https://www.google.com/search?q=${encodeURIComponent(text)}`;

describe("typed text in the address field", () => {
  it.each([
    ["", null],
    ["   ", null],
    ["localhost:3000/x", "http://localhost:3000/x"],
    ["LOCALHOST", "http://localhost/"],
    ["127.0.0.1:8080", "http://127.0.0.1:8080/"],
    ["192.168.1.20/admin?x=1#top", "http://192.168.1.20/admin?x=1#top"],
    ["example.com", "https://example.com/"],
    ["  docs.example.org/a/b  ", "https://docs.example.org/a/b"],
    ["Example.COM:8443/path", "https://example.com:8443/path"],
    ["HTTPS://Example.com/A", "https://example.com/A"],
    ["http://example.com", "http://example.com/"],
    // Looks like a host only when the last label starts with a letter and has 2 to 63 characters.
    ["version 2.0", search("version 2.0")],
    ["file.c", search("file.c")],
    ["1.2", search("1.2")],
    ["hello", search("hello")],
    ["what is a url?", search("what is a url?")],
    ["example.com:123456", search("example.com:123456")],
    ["http://", search("http://")],
    ["https:// spaced out", search("https:// spaced out")],
    ["a&b=c", search("a&b=c")],
  ])("%j → %j", (typed, expected) => {
    expect(normalizeTypedAddress(typed)).toBe(expected);
  });
});

describe("web pages and their sites", () => {
  it.each([
    // address, web address, insecure, site
    ["https://www.Example.com/x", true, false, "example.com"],
    ["http://example.com/", true, true, "example.com"],
    ["http://localhost:5173/", true, false, "localhost"],
    ["http://app.localhost/", true, false, "app.localhost"],
    ["http://127.9.9.9/", true, false, "127.9.9.9"],
    ["http://[::1]:8000/", true, false, "[::1]"],
    ["http://128.0.0.1/", true, true, "128.0.0.1"],
    ["http://www.localhost.evil.com/", true, true, "localhost.evil.com"],
    ["file:///etc/passwd", false, false, null],
    ["velmar://localhost/index.html", false, false, null],
    ["about:blank", false, false, null],
    ["", false, false, null],
  ])("%s", (address, web, insecure, site) => {
    expect([isWebAddress(address), isInsecurePage(address), siteOfPage(address)]).toEqual([web, insecure, site]);
  });

  it.each([
    ["https://www.example.com/", "example.com"],
    ["https://example.com/a/", "example.com/a"],
    ["http://localhost:3000/x?y=1", "localhost:3000/x?y=1"],
    ["", ""],
  ])("shows %j at rest as %j", (address, shown) => {
    expect(displayAddress(address)).toBe(shown);
  });
});

describe("local media by extension", () => {
  it.each([
    ["/p/Photo.JPG", "image"],
    ["/p/a.heic", "image"],
    ["/p/scan.tiff", "image"],
    ["/p/clip.webm", "video"],
    ["/p/Movie.MOV", "video"],
    ["/p/song.mp3", null],
    ["/p/notes.md", null],
    ["/p/png", null],
    ["/p.png/readme", null],
  ])("%s → %s", (path, kind) => {
    expect(mediaKindOf(path)).toBe(kind);
  });
});
