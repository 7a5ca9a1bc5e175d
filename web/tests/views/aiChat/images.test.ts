import { describe, expect, it } from "vitest";
import { drawnSize, IMAGE_TEXTS, imageName, MAX_BASE64_CHARS, prepareImage, type ImageSurface } from "../../../src/views/aiChat/images";

/** Decodes to the given size; each encode answers Base64 of `sizes(width)` characters. */
function surface(width: number, height: number, length: (w: number) => number | null) {
  const drawn: [number, number][] = [];
  let closed = 0;
  const fake: ImageSurface = {
    decode: async () => ({ width, height, source: {} as CanvasImageSource, close: () => void (closed += 1) }),
    encode: async (_, w, h) => {
      drawn.push([w, h]);
      const n = length(w);
      return n === null ? null : "A".repeat(n);
    },
  };
  return { fake, drawn, closed: () => closed };
}

const file = (type: string, size = 10, name = "photo.png") => new File([new Uint8Array(size)], name, { type });

describe("chat image preparation", () => {
  it("draws the longer side at 2048 px at most", () => {
    expect(drawnSize(3000, 1000)).toEqual({ width: 2048, height: 683 });
    expect(drawnSize(1000, 3000)).toEqual({ width: 683, height: 2048 });
    expect(drawnSize(800, 600)).toEqual({ width: 800, height: 600 });
  });

  it("shrinks by a quarter until the PNG fits, at most eight times", async () => {
    const fits = surface(3000, 1000, (w) => (w > 1000 ? MAX_BASE64_CHARS + 1 : 100));
    await expect(prepareImage(file("image/jpeg"), fits.fake)).resolves.toEqual({ name: "photo.png", data: "A".repeat(100) });
    expect(fits.drawn.map(([w]) => w)).toEqual([2048, 1536, 1152, 864]);
    expect(fits.closed()).toBe(1);

    const never = surface(3000, 1000, () => MAX_BASE64_CHARS + 1);
    await expect(prepareImage(file("image/png"), never.fake)).rejects.toThrow(IMAGE_TEXTS.prepare);
    expect(never.drawn).toHaveLength(8);
    expect(never.closed()).toBe(1);
  });

  it("refuses what it cannot take, with the reason", async () => {
    const ok = surface(10, 10, () => 4).fake;
    const cases: [File, ImageSurface, string][] = [
      [file("image/svg+xml"), ok, IMAGE_TEXTS.type],
      [file("image/png", 0), ok, IMAGE_TEXTS.size],
      [file("image/png"), { ...ok, decode: () => Promise.reject(new Error("bad")) }, IMAGE_TEXTS.decode],
      [file("image/png"), surface(10_000, 7_000, () => 4).fake, IMAGE_TEXTS.pixels],
      [file("image/png"), surface(10, 10, () => null).fake, IMAGE_TEXTS.noSurface],
    ];
    for (const [input, fake, text] of cases) await expect(prepareImage(input, fake)).rejects.toThrow(text);
  });

  it("names pasted images and cuts long names", () => {
    expect(imageName({ name: "" })).toBe("Pasted image");
    expect(imageName({ name: "x".repeat(250) })).toHaveLength(200);
  });
});
