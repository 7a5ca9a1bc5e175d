import { describe, expect, it, vi } from "vitest";
import { compressCanvasImage, type ImageSurface } from "../../../src/stores/canvas/publication/compressCanvasImage";
import { canvasPublicationPreview, captureCanvasPublication, type CanvasSnapshot, type CaptureStore, type CapturedCreation } from "../../../src/stores/canvas/publication/captureCanvasPublication";
import { publicCanvasImageId } from "../../../src/model/canvas/declassify";
import { SNAPSHOT_STYLE } from "../../../src/model/canvas";
import { IMAGE_A, IMAGE_B, walkthrough } from "../../model/canvas/fixture";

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
  const htmlCreation = (html: string): CapturedCreation => ({ ownerPath: "/home/u/Notes.md", documentId: "doc", version: "doc:1", design: { id: "d1", title: "Poster", html, css: "p{}", favoriteImageIds: [] } });
  function store(opened: CapturedCreation[], page = ""): CaptureStore & { released: number; calls: string[] } {
    const made = {
      released: 0,
      calls: [] as string[],
      retain: () => () => { made.released += 1; },
      open: vi.fn(async () => opened.shift()!),
      prepareCanvas: vi.fn(async () => void made.calls.push("prepare")),
      preview: vi.fn(async () => page),
      displayImage: vi.fn(async (_owner: string, id: string) => {
        made.calls.push(`read ${id}`);
        return `data:image/png;base64,${id === IMAGE_A ? "QUFB" : "QkJC"}`;
      }),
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

  it.each([true, false])("refuses 49 distinct images before reading any (interactive %s)", async (interactive) => {
    const definition = walkthrough();
    const uuid = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
    definition.scenes[1]!.nodes[2]!.items = Array.from({ length: 48 }, (_, n) => ({ id: `i${n}`, imageId: uuid(n + 100), title: "x" }));
    const given = creation(definition);
    const kit = store([given]);
    await expect(captureCanvasPublication(kit, given, () => undefined, compress, interactive)).rejects.toThrow("Share a Canvas with at most 48 images. This collection was not shortened.");
    expect(kit.displayImage).not.toHaveBeenCalled();
    expect(kit.prepareCanvas).not.toHaveBeenCalled();
  });

  it("shares the read-only snapshot with its images renamed and prepared before any is read", async () => {
    const given = creation(walkthrough());
    const kit = store([given, given]);
    const { canvas } = await captureCanvasPublication(kit, given, () => undefined, compress, false);
    expect(canvas.structured).toBeUndefined();
    expect(canvas.css).toBe(SNAPSHOT_STYLE);
    const doc = new DOMParser().parseFromString(canvas.html, "text/html");
    expect(doc.querySelector("main.canvas-snapshot h1")!.textContent).toBe("Sign up");
    expect([...doc.querySelectorAll("img")].map((img) => img.getAttribute("src"))).toEqual(
      ["velmar-public-image:image-1", "velmar-public-image:image-2", "velmar-public-image:image-1"]);
    expect(canvas.images.map((image) => [image.id, image.dataBase64])).toEqual([["image-1", "QUFB"], ["image-2", "QkJC"]]);
    expect(kit.calls).toEqual(["prepare", `read ${IMAGE_A}`, `read ${IMAGE_B}`]);

    const page = new DOMParser().parseFromString(canvasPublicationPreview(canvas), "text/html");
    expect(page.querySelector("meta[http-equiv='Content-Security-Policy']")).not.toBeNull();
    expect(page.querySelector("img")!.getAttribute("src")).toBe("data:image/webp;base64,QUFB");
  });

  it("refuses a snapshot of more than 3,900 elements", async () => {
    const definition = walkthrough();
    definition.scenes = Array.from({ length: 10 }, (_, s) => ({
      id: `s${s}`, title: "Scene", initialState: {}, actions: [],
      nodes: Array.from({ length: 400 }, (_, n) => ({ id: `n${n}`, kind: "text" as const, label: "x" })),
    }));
    definition.steps = [{ id: "only", sceneId: "s0", narration: "Read.", highlight: [], cues: [], mode: "demonstrate" }];
    const given = creation(definition);
    await expect(captureCanvasPublication(store([given]), given, () => undefined, compress, false)).rejects.toThrow("This Canvas has too many elements for sharing.");
  });

  it("shares an HTML creation's rendered preview without comments, Velmar attributes or live inputs", async () => {
    const one = "data:image/png;base64,QUFB";
    const two = "data:image/jpeg;base64,QkJC";
    const page = `<!doctype html><html><head><style>p{color:red}</style></head><body><!-- draft --><p data-velmar-note="x">Hi</p>`
      + `<img src="${one}"><input type="checkbox" data-velmar-favorite="${IMAGE_A}"><img src="${two}"><img src="${one}"></body></html>`;
    const given = htmlCreation(`<p>Hi</p>`);
    const kit = store([given, given], page);
    const { canvas } = await captureCanvasPublication(kit, given, () => undefined, compress, true);
    expect(canvas.css).toBe("p{color:red}");
    expect(canvas.html).toBe(`<p>Hi</p><img src="velmar-public-image:image-1"><input type="checkbox" disabled=""><img src="velmar-public-image:image-2"><img src="velmar-public-image:image-1">`);
    expect(canvas.images.map((image) => image.dataBase64)).toEqual(["QUFB", "QkJC"]);
    expect(kit.displayImage).not.toHaveBeenCalled();
  });

  it.each([
    ["49 distinct image sources", `${Array.from({ length: 49 }, (_, n) => `<img src="data:image/png;base64,${btoa(String(n).padStart(3, "0"))}">`).join("")}`, "", "Share a Canvas with at most 48 images."],
    ["a narration marker", "", `<div data-velmar-narration="${IMAGE_A}"></div>`, "Sharing recorded narration is not available yet. Choose a Canvas without narration."],
  ])("refuses an HTML creation with %s", async (_name, body, html, message) => {
    const given = htmlCreation(html);
    await expect(captureCanvasPublication(store([given], `<html><body>${body}</body></html>`), given, () => undefined, compress, false)).rejects.toThrow(message);
  });

  it("previews a snapshot with its public images inlined, dropping sources it has no image for", () => {
    const page = canvasPublicationPreview({
      html: `<p>Hi</p><img src="velmar-public-image:image-1"><img src="velmar-public-image:image-9">`, css: "p{}",
      images: [{ id: "image-1", mediaType: "image/png", dataBase64: "QUFB" }],
    });
    const doc = new DOMParser().parseFromString(page, "text/html");
    expect([...doc.querySelectorAll("img")].map((img) => img.getAttribute("src"))).toEqual(["data:image/png;base64,QUFB", null]);
    expect(doc.querySelector("style")!.textContent).toBe("p{}");
  });

  it("stops at the next check once the request is superseded", async () => {
    const given = creation(walkthrough());
    const kit = store([given, given]);
    let calls = 0;
    const check = () => {
      calls += 1;
      // After the reopen and the preparation, the first image read is the next wait.
      if (calls === 3) throw new Error("superseded");
    };
    await expect(captureCanvasPublication(kit, given, check, compress, true)).rejects.toThrow("superseded");
    expect(kit.displayImage).toHaveBeenCalledTimes(1);
  });
});
