import { describe, expect, it, vi } from "vitest";
import { compressCanvasImage, type ImageSurface } from "../../../src/stores/canvas/publication/compressCanvasImage";
import { canvasPublicationPreview, captureCanvasPublication, type CanvasSnapshot, type CaptureStore, type CapturedCreation } from "../../../src/stores/canvas/publication/captureCanvasPublication";
import { publicCanvasImageId } from "../../../src/model/canvas/declassify";
import { IMAGE_A, walkthrough } from "../../model/canvas/fixture";

/** An image whose encodings are as long as their pixel count times `bytesPerPixel`; `webp` says whether WebP can be written. */
function surface(width: number, height: number, { webp, transparent }: { webp: boolean; transparent: boolean }) {
  const encodings: string[] = [];
  const image: ImageSurface = {
    width, height,
    hasTransparency: () => transparent,
    encode: async (w, h, type, quality) => {
      const made = type === "image/webp" && !webp ? "image/png" : type;
      encodings.push(`${made} ${w}x${h} ${quality}`);
      return `data:${made};base64,${"A".repeat(Math.ceil((w * h * quality) / 3) * 4)}`;
    },
  };
  return { image, encodings };
}

describe("canvas image compression", () => {
  it("walks the qualities within a scale, then the scales, and returns the first encoding in budget", async () => {
    const { image, encodings } = surface(3840, 2160, { webp: true, transparent: false });
    const result = await compressCanvasImage("data:image/png;base64,AAAA", 900_000, async () => image);
    expect(result.mediaType).toBe("image/webp");
    expect(encodings).toEqual([
      "image/webp 1920x1080 0.85", "image/webp 1920x1080 0.65", "image/webp 1920x1080 0.45",
      "image/webp 1440x810 0.85", "image/webp 1440x810 0.65",
    ]);
  });

  it.each([
    [true, "image/png"],
    [false, "image/jpeg"],
  ])("without WebP, keeps a transparent image (%s) as %s", async (transparent, type) => {
    const { image } = surface(100, 100, { webp: false, transparent });
    expect((await compressCanvasImage("data:image/png;base64,AAAA", 1_000_000, async () => image)).mediaType).toBe(type);
  });

  it("skips the other qualities of a PNG that is too large, and fails when nothing fits", async () => {
    const { image, encodings } = surface(1000, 1000, { webp: false, transparent: true });
    await expect(compressCanvasImage("data:image/png;base64,AAAA", 10, async () => image))
      .rejects.toThrow("This Canvas cannot fit the 512 KiB image sharing limit. Use fewer images.");
    // The WebP try that came back as PNG, then one PNG per scale.
    expect(encodings).toHaveLength(8);
    expect(encodings.slice(1).every((entry) => entry.endsWith(" 0.85"))).toBe(true);
  });

  it("refuses an image without size", async () => {
    const { image } = surface(0, 10, { webp: true, transparent: false });
    await expect(compressCanvasImage("data:image/png;base64,AAAA", 10, async () => image)).rejects.toThrow("A Canvas image could not be read.");
  });
});

describe("canvas publication capture", () => {
  const creation = (structured: unknown, version = "doc:1"): CapturedCreation => ({ ownerPath: "/home/u/Notes.md", documentId: "doc", version, design: { id: "d1", title: "Sign up", structured } });
  function store(opened: CapturedCreation[]): CaptureStore & { released: number } {
    const made = {
      released: 0,
      retain: () => () => { made.released += 1; },
      open: vi.fn(async () => opened.shift()!),
      displayImage: vi.fn(async (_owner: string, id: string) => `data:image/png;base64,${id === IMAGE_A ? "QUFB" : "QkJC"}`),
      checkSnapshot: vi.fn((snapshot: CanvasSnapshot) => snapshot),
    };
    return made;
  }
  const compress = async (dataUrl: string) => ({ mediaType: "image/webp" as const, dataBase64: dataUrl.split(",")[1]! });

  it("captures the declassified definition with its images in order, and previews it as a portable file", async () => {
    const given = creation(walkthrough());
    const kit = store([given, given]);
    const content = await captureCanvasPublication(kit, given, () => undefined, compress, true);
    expect(content).toMatchObject({ title: "Sign up", body: "", fileData: { filePath: "/home/u/Notes.md", tasks: [], notes: [], resources: [] } });
    expect(content.canvas.images).toEqual([{ id: "image-1", mediaType: "image/webp", dataBase64: "QUFB" }, { id: "image-2", mediaType: "image/webp", dataBase64: "QkJC" }]);
    expect(content.canvas.css).toBe("");
    expect((content.canvas.structured as { id: string }).id).toBe("shared-canvas");
    expect(kit.checkSnapshot).toHaveBeenCalledTimes(2);
    expect(kit.released).toBe(1);
    const page = canvasPublicationPreview(content.canvas, "ab".repeat(16));
    expect(page).toContain(`"${publicCanvasImageId(0)}":"data:image/webp;base64,QUFB"`);
  });

  it.each<[string, CapturedCreation[], string]>([
    ["a creation saved again before sharing", [creation(walkthrough(), "doc:2")], "This Canvas changed. Reload it before sharing."],
    ["a creation saved again while preparing", [creation(walkthrough()), creation(walkthrough(), "doc:2")], "This Canvas changed while preparing sharing. Reopen sharing."],
    ["a narrated walkthrough", [creation({ ...walkthrough(), recording: { audioId: IMAGE_A, sections: walkthrough().steps.map((s, i) => ({ stepId: s.id, sectionIndex: i })) } })],
      "Sharing recorded narration is not available yet. Choose a Canvas without narration."],
  ])("refuses %s", async (_name, opened, message) => {
    const kit = store(opened);
    await expect(captureCanvasPublication(kit, creation(opened[0]!.design.structured), () => undefined, compress, true)).rejects.toThrow(message);
    expect(kit.released).toBe(1);
  });

  it("refuses 49 distinct images before reading any", async () => {
    const definition = walkthrough();
    const uuid = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
    definition.scenes[1]!.nodes[2]!.items = Array.from({ length: 48 }, (_, n) => ({ id: `i${n}`, imageId: uuid(n + 100), title: "x" }));
    const given = creation(definition);
    const kit = store([given]);
    await expect(captureCanvasPublication(kit, given, () => undefined, compress, true)).rejects.toThrow("Share a Canvas with at most 48 images. This collection was not shortened.");
    expect(kit.displayImage).not.toHaveBeenCalled();
  });

  it("stops at the next check once the request is superseded", async () => {
    const given = creation(walkthrough());
    const kit = store([given, given]);
    let calls = 0;
    const check = () => {
      calls += 1;
      if (calls === 2) throw new Error("superseded");
    };
    await expect(captureCanvasPublication(kit, given, check, compress, true)).rejects.toThrow("superseded");
    expect(kit.displayImage).toHaveBeenCalledTimes(1);
  });
});
