// Canvas images compressed for sharing by the system's browser engine itself:
// its own decoder, drawing surface and encoders, not a stand-in. The
// compressor is built as the application builds it and run in a plain page.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, until } from "./app_session";

const PEER = { binary: "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", program: "MiniBrowser" };
const LADDER = [1, 0.75, 0.5, 0.35, 0.25, 0.15, 0.1];

interface Outcome {
  mediaType?: string;
  bytes?: number;
  width?: number;
  height?: number;
  error?: string;
}

describe("Canvas image compression in the system's browser engine", () => {
  let session: AppSession;
  let folder: string;
  let webp: boolean;

  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), "canvas-compress-"));
    const bundle = join(folder, "bundle");
    await build({
      configFile: false, logLevel: "warn",
      build: {
        outDir: bundle, emptyOutDir: true, minify: true,
        lib: { entry: join(import.meta.dirname, "../src/stores/canvas/publication/compressCanvasImage.ts"), formats: ["iife"], name: "canvasCompress", fileName: "compress" },
      },
    });
    const code = readFileSync(join(bundle, "compress.iife.js"), "utf8");
    const page = join(folder, "page.html");
    writeFileSync(page, '<!doctype html><html><head><meta charset="utf-8"></head><body></body></html>');
    session = await AppSession.start(makeAppHome().env, [], { peer: PEER });
    const url = pathToFileURL(page).href;
    await session.command("POST", "/url", { url });
    // The app's own page can still answer "complete" before the navigation commits: the code goes into the new page only.
    await until(() => session.execute("return location.href === arguments[0] && document.readyState === 'complete';", url).catch(() => false), "the page to load", 60_000);
    await session.execute(`${code}\nwindow.canvasCompress = canvasCompress; return true;`);
    webp = await session.execute(`return document.createElement("canvas").toDataURL("image/webp").startsWith("data:image/webp");`);
  }, 180_000);

  afterAll(async () => {
    await session?.quit();
    rmSync(folder, { recursive: true, force: true });
  });

  /** Draws a picture in the page (`paint` gets `c`, a 2D context of `w` by `h`), compresses it to `limit` and reads the result back. */
  const compress = (w: number, h: number, paint: string, limit: number): Promise<Outcome> => session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const source = document.createElement("canvas");
     source.width = ${w}; source.height = ${h};
     const c = source.getContext("2d");
     ${paint}
     const url = source.toDataURL("image/png");
     window.canvasCompress.compressCanvasImage(url, ${limit}).then(async (made) => {
       const shown = new Image();
       shown.src = "data:" + made.mediaType + ";base64," + made.dataBase64;
       await shown.decode();
       done({ mediaType: made.mediaType, bytes: window.canvasCompress.decodedBytes(made.dataBase64), width: shown.naturalWidth, height: shown.naturalHeight });
     }, (error) => done({ error: String(error && error.message) }));`,
  );

  it("keeps an image that fits at its own size, as WebP or else PNG with transparency and JPEG without", async () => {
    const clear = await compress(64, 48, `c.fillStyle = "#1653a3"; c.fillRect(0, 0, 32, 48);`, 524_288);
    const opaque = await compress(64, 48, `c.fillStyle = "#1653a3"; c.fillRect(0, 0, 64, 48);`, 524_288);
    expect(clear).toMatchObject({ mediaType: webp ? "image/webp" : "image/png", width: 64, height: 48 });
    expect(opaque).toMatchObject({ mediaType: webp ? "image/webp" : "image/jpeg", width: 64, height: 48 });
  }, 60_000);

  it("steps down the scale ladder until a large noisy picture fits its budget", async () => {
    const noise = `const d = c.createImageData(2400, 1200); let s = 7;
      for (let i = 0; i < d.data.length; i += 4) { for (let k = 0; k < 3; k++) { s = (s * 1103515245 + 12345) >>> 0; d.data[i + k] = s >>> 24; } d.data[i + 3] = 255; }
      c.putImageData(d, 0, 0);`;
    const made = await compress(2400, 1200, noise, 40_000);
    expect(made.error).toBeUndefined();
    expect(made.bytes).toBeLessThanOrEqual(40_000);
    // Never larger than 1920 on the long side, always on one rung of the ladder, in proportion.
    const rung = LADDER.find((scale) => Math.round(1920 * scale) === made.width);
    expect(rung).toBeDefined();
    expect(rung).toBeLessThan(1);
    expect(made.height).toBe(Math.round(1200 * ((1920 * rung!) / 2400)));
  }, 120_000);

  it("refuses a picture the engine cannot decode", async () => {
    const outcome: Outcome = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.canvasCompress.compressCanvasImage("data:image/png;base64,AAAA", 524288).then(() => done({}), (error) => done({ error: error.message }));`,
    );
    expect(outcome).toEqual({ error: "A Canvas image could not be read." });
  }, 60_000);
});
