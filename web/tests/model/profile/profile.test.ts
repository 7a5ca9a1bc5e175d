// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  checkPhotoBytes,
  checkPhotoSize,
  clampCrop,
  compressPhoto,
  decodedSizeMatches,
  encodeAttempts,
  profileInitials,
  sniffImage,
  sourceSquare,
} from "../../../src/model/profile";
import { jpeg, png, webpExtended, webpLossless, webpLossy } from "./images";

describe("initials", () => {
  it.each([
    ["  Ada   Byron  Lovelace ", "AL"],
    ["ada", "AD"],
    ["Ö", "Ö"],
    ["   ", "ME"],
    ["", "ME"],
  ])("%j → %s", (name, initials) => {
    expect(profileInitials(name)).toBe(initials);
  });
});

describe("the header of a chosen picture", () => {
  it.each([
    ["PNG", png(40, 30), { format: "png", mimeType: "image/png", width: 40, height: 30, animated: false }],
    ["animated PNG", png(40, 30, true), { format: "png", width: 40, height: 30, animated: true }],
    ["JPEG", jpeg(640, 480), { format: "jpeg", mimeType: "image/jpeg", width: 640, height: 480, animated: false }],
    ["JPEG with fill bytes", jpeg(3, 2, { fill: true }), { format: "jpeg", width: 3, height: 2 }],
    ["extended WebP", webpExtended(300, 200, false), { format: "webp", width: 300, height: 200, animated: false }],
    ["animated WebP", webpExtended(300, 200, true), { format: "webp", animated: true }],
    ["lossless WebP", webpLossless(1000, 16384), { format: "webp", width: 1000, height: 16384 }],
    ["lossy WebP", webpLossy(320, 240), { format: "webp", width: 320, height: 240 }],
  ])("reads a %s", (_, bytes, expected) => {
    expect(sniffImage(bytes)).toMatchObject(expected);
  });

  it.each([
    ["a JPEG whose scan comes before any frame", jpeg(3, 2, { scanFirst: true })],
    ["a PNG cut before its header ends", png(4, 4).subarray(0, 30)],
    ["an SVG", new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"></svg>')],
    ["a GIF", new TextEncoder().encode("GIF89a\x0a\x00\x0a\x00\x00\x00\x00,\x00\x00\x00\x00")],
  ])("gives nothing for %s", (_, bytes) => {
    expect(sniffImage(bytes)).toBeNull();
  });
});

describe("the checks before anything is decoded", () => {
  it.each([
    [0, "Velmar couldn't read that image."],
    [64 * 1024 * 1024, null],
    [64 * 1024 * 1024 + 1, "That image is too large to process safely (64 MB maximum)."],
  ])("a file of %d bytes → %j", (size, message) => {
    expect(checkPhotoSize(size)).toBe(message);
  });

  it.each([
    ["a still PNG", png(512, 512), null],
    ["an animated PNG", png(8, 8, true), "Choose a still image; animated images aren't supported."],
    ["an animated WebP", webpExtended(8, 8, true), "Choose a still image; animated images aren't supported."],
    ["a 20,000 by 100 PNG", png(20000, 100), "That image has dimensions that are too large to process safely."],
    ["a 16,384 by 16,384 WebP (268 million pixels)", webpLossless(16384, 16384), "That image has dimensions that are too large to process safely."],
    ["a PNG of width 0", png(0, 10), "That image has dimensions that are too large to process safely."],
    ["an SVG", new TextEncoder().encode("<svg/>".padEnd(64)), "Choose a valid JPEG, PNG, or WebP image."],
  ])("%s", (_, bytes, message) => {
    const checked = checkPhotoBytes(bytes);
    expect(checked.ok ? null : checked.message).toBe(message);
  });

  it("accepts a decoded size equal to the header's, or turned a quarter for a JPEG only", () => {
    const photo = sniffImage(jpeg(640, 480))!;
    expect([decodedSizeMatches(photo, 640, 480), decodedSizeMatches(photo, 480, 640), decodedSizeMatches(photo, 640, 479)]).toEqual([true, true, false]);
    expect(decodedSizeMatches(sniffImage(png(40, 30))!, 30, 40)).toBe(false);
  });
});

describe("the crop", () => {
  it("keeps the square covered whatever the offset, and zooms from 1 to 3", () => {
    expect(clampCrop(480, 240, { zoom: 1, x: 999, y: 50 })).toEqual({ zoom: 1, x: 120, y: 0 });
    expect(clampCrop(240, 240, { zoom: 5, x: -999, y: 999 })).toEqual({ zoom: 3, x: -240, y: 240 });
    expect(clampCrop(240, 240, { zoom: 0.2, x: 10, y: 10 })).toEqual({ zoom: 1, x: 0, y: 0 });
  });

  it("takes the square's part of the source picture", () => {
    expect(sourceSquare(480, 240, { zoom: 1, x: 0, y: 0 })).toEqual({ sx: 120, sy: 0, side: 240 });
    expect(sourceSquare(480, 240, { zoom: 1, x: 120, y: 0 })).toEqual({ sx: 0, sy: 0, side: 240 });
    // Zoom 2 shows half the side of what zoom 1 shows.
    expect(sourceSquare(1000, 1000, { zoom: 2, x: 0, y: 0 })).toEqual({ sx: 250, sy: 250, side: 500 });
  });
});

describe("compressing the crop", () => {
  it("tries WebP at every quality, then PNG, then JPEG on white, size by size", () => {
    const attempts = encodeAttempts();
    expect(attempts).toHaveLength(11 * 15);
    expect(attempts.slice(0, 9).map((a) => `${a.size} ${a.type} ${a.quality ?? "-"} ${a.whiteBackground}`)).toEqual([
      "192 image/webp 0.84 false", "192 image/webp 0.7 false", "192 image/webp 0.56 false", "192 image/webp 0.42 false",
      "192 image/webp 0.3 false", "192 image/webp 0.2 false", "192 image/webp 0.12 false", "192 image/png - false",
      "192 image/jpeg 0.84 true",
    ]);
    expect(attempts.at(-1)).toMatchObject({ size: 16, type: "image/jpeg", quality: 0.12 });
  });

  it("takes the first result of the asked type that fits; an engine answering PNG for WebP does not count as WebP", async () => {
    const seen: string[] = [];
    const result = await compressPhoto(async (attempt) => {
      seen.push(`${attempt.size}:${attempt.type}`);
      // This engine cannot write WebP; big pictures are too long.
      const type = attempt.type === "image/webp" ? "image/png" : attempt.type;
      return `data:${type};base64,${"A".repeat(attempt.size >= 160 ? 200_000 : 1000)}`;
    });
    expect(result).toBe(`data:image/png;base64,${"A".repeat(1000)}`);
    expect(seen.at(-1)).toBe("128:image/png");
  });

  it("gives nothing when no attempt fits", async () => {
    expect(await compressPhoto(async () => null)).toBeNull();
  });
});
