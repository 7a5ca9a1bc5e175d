// A document posted to Zernio from the right panel's Socials tab, with the
// real keyboard and pointer under a window manager: the key typed into
// Settings, text typed into the document, two images dropped on it from
// another program, then "Post now…". A loopback Zernio checks what arrives:
// the uploads go to its storage without the key, the post is the sorted
// compact body under the request id the document saved, and a 429 is
// reported, never sent again on its own.
import { mkdtempSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { type AppSession, SETTINGS_DIALOG, textOf, until } from "./app_session";
import { EDITOR, editorText } from "./document_editor";
import { startDragSource } from "./drag_source";
import { folderRow, readIfThere, saveData, seedLibrary, type Library } from "./layout_library";
import type { RealWindow } from "./real_input";
import { composerSettled, startOnPrivateDesktop, typeZernioKey } from "./socials_session";
import { ZernioService, type ZernioRequest } from "./zernio_service";

const KEY = "sk_" + "9b2c7e4f1a6d3058".repeat(4);
const TAB = '.side-panel-area[data-area="socials"]';
const POST_ID = "65f0a1b2c3d4e5f6a7b8c9d0";
// Where the service says the media will be public: its own host on the default port, never fetched here.
const MEDIA = "https://127.0.0.1/media";
// A 1×1 PNG: the core sends the file's bytes as they are.
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==", "base64");

/** The value with every object's keys in code-point order, as a canonical writer orders them. */
function sortedKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortedKeys);
  if (typeof value !== "object" || value === null) return value;
  return Object.fromEntries(Object.keys(value).sort().map((key) => [key, sortedKeys((value as Record<string, unknown>)[key])]));
}

describe("posting a document to Zernio from the Socials tab", () => {
  const stops: (() => unknown)[] = [];
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let zernio: ZernioService;
  let images: string[];
  const plan = () => join(lib.alpha, "Plan.md");
  const seen = (method: string, prefix: string) => zernio.requests.filter((r) => r.method === method && r.path.startsWith(prefix));
  const tabText = () => textOf(session, TAB);
  const describeRequests = () => JSON.stringify(zernio.requests.map((r: ZernioRequest) => `${r.method} ${r.path}`));

  beforeAll(async () => {
    zernio = await ZernioService.start();
    stops.push(() => zernio.stop());
    const origin = zernio.origin();
    zernio.answer("GET", "/profiles", { profiles: [{ _id: "prof-1", name: "Main" }] });
    zernio.answer("GET", "/accounts?profileId=prof-1", { accounts: [{ _id: "acc-ig", platform: "instagram", username: "velmar" }] });
    for (const name of ["one", "two"]) {
      zernio.answer("POST", "/media/presign", { uploadUrl: `${origin}/storage/${name}.png?sig=abc`, publicUrl: `${MEDIA}/${name}.png` });
      zernio.answerAt("PUT", `/storage/${name}.png?sig=abc`, {});
    }
    zernio.answer("POST", "/tools/validate/post", { valid: true });
    zernio.answer("POST", "/posts", { post: { _id: POST_ID, status: "published", platforms: [{ platform: "instagram", status: "published", platformPostUrl: "https://www.instagram.com/p/velmar1" }] } }, 201);

    lib = seedLibrary("velmar-real-socials-");
    // The right panel in tabs, so the Socials tab is one click away.
    saveData(lib.home, { rightPanelTabbed: true, rightPanelTab: "notes", showRightPanel: true });
    const outside = realpathSync(mkdtempSync(join(tmpdir(), "velmar-socials-images-")));
    images = ["one.png", "two.png"].map((name) => join(outside, name));
    for (const image of images) writeFileSync(image, PNG);
    ({ session, window } = await startOnPrivateDesktop(lib, zernio.env(), stops));
  }, 180_000);
  afterEach(() => zernio.expectAllServed());
  afterAll(async () => {
    for (const stop of stops.reverse()) await stop();
  });

  it("connects, takes the typed text and two dropped images, and posts them once", async () => {
    await typeZernioKey(session, window, KEY);
    await until(async () => (await textOf(session, "#settings-panel-socials .socials-connection")) === "Connected — 1 account.", "the connection test's result");
    await window.clickText(`${SETTINGS_DIALOG} button`, "Close");
    await until(async () => !(await session.find(SETTINGS_DIALOG)), "Settings closed");

    await window.click(EDITOR);
    await window.press("ctrl+End");
    await window.type(" Launch day.");
    await until(async () => (await editorText(session))?.includes("the plan Launch day."), "the typed text in the document");
    for (const image of images) {
      const source = await startDragSource(image);
      try {
        await window.dragInFrom(source.window, ".editor-area");
        await until(() => session.find(".resource-drop-dialog").catch(() => null), "the drop dialog", 30_000);
        await window.clickText(".resource-drop-choice__label", "Connect");
        await until(() => readIfThere(plan())?.includes(image) === true, `${image} among Plan.md's Resources on disk`, 30_000);
      } finally {
        source.stop();
      }
    }

    await window.clickText(".side-panel [role=tab], .side-panel .tab-with-add button", "Socials");
    // The only account is the new post's default, and the captions fit. The sync's lines come in
    // above the buttons, so the press waits until they are in.
    await composerSettled(session, TAB, zernio);
    zernio.requests.length = 0;
    await window.clickText(`${TAB} button`, "Post now…");
    await until(() => session.find('[role="dialog"][aria-label="Post now?"]'), "the confirmation");
    expect(await textOf(session, '[role="dialog"][aria-label="Post now?"]')).toContain("Instagram — @velmar");
    await window.clickText('[role="dialog"][aria-label="Post now?"] button', "Post now");

    await until(async () => (await textOf(session, `${TAB} .socials-status`)) === "Published", "the post published", 60_000).catch(async (error) => {
      throw new Error(`${error.message}; the tab reads ${JSON.stringify(await tabText())}, Zernio saw ${describeRequests()}`);
    });
    // The composer syncs the accounts and posts again once the post is in, possibly before the status is
    // read here; those syncs only read.
    const posting = zernio.requests.filter((r) => r.method !== "GET");
    expect(posting.map((r) => `${r.method} ${r.path.replace(/\?.*/, "")}`)).toEqual([
      "POST /api/v1/media/presign", "PUT /storage/one.png", "POST /api/v1/media/presign", "PUT /storage/two.png", "POST /api/v1/tools/validate/post", "POST /api/v1/posts",
    ]);
    // The storage never sees the key; the API always does.
    for (const put of seen("PUT", "/storage/")) {
      expect(put.authorization).toBeUndefined();
      expect(put.contentType).toBe("image/png");
      expect(put.body.equals(PNG)).toBe(true);
    }
    expect(seen("POST", "/api/v1/").every((r) => r.authorization === `Bearer ${KEY}`)).toBe(true);

    const [created] = seen("POST", "/api/v1/posts");
    const raw = created!.body.toString("utf8");
    const body = JSON.parse(raw) as Record<string, unknown>;
    expect(raw).toBe(JSON.stringify(sortedKeys(body)));
    expect(body).toEqual({
      content: expect.stringContaining("the plan Launch day."),
      isDraft: false,
      mediaItems: [{ type: "image", url: `${MEDIA}/one.png` }, { type: "image", url: `${MEDIA}/two.png` }],
      platforms: [{ accountId: "acc-ig", platform: "instagram" }],
      publishNow: true,
    });
    // The dropped images show in the composer, through the core's preview permission.
    await until(async () => JSON.stringify(await session.execute(`return [...document.querySelectorAll('${TAB} .socials-media-image')].map((i) => i.complete && i.naturalWidth);`)) === "[1,1]", "both image previews shown");

    // The workspace lists the post from the file.
    // After the post the composer syncs the accounts again; its rows settle once it has.
    await until(async () => !(await tabText())?.includes("Syncing accounts") && seen("GET", "/api/v1/accounts").length === 1, "the sync after posting");
    await window.clickText(`${TAB} button`, "Workspace");
    const workspace = '[role="dialog"][aria-label="Socials workspace"]';
    await until(() => session.find(workspace), "the Socials workspace");
    expect(await session.execute(`return [...document.querySelectorAll('${workspace} .socials-recent-item')].map((b) => b.firstChild.textContent);`)).toEqual(["Plan"]);
    expect(await session.execute(`return document.querySelector('${workspace} .socials-workspace-summary').textContent;`)).toBe("1 totalPublished 10 issues");
    await window.click(`${workspace} [aria-label="Close Socials workspace"]`);
    await until(async () => !(await session.find(workspace)), "the workspace closed");

    // The request id is the one the document saved before it sent anything.
    const onDisk = readIfThere(plan())!;
    expect(created!.requestId).toMatch(/^[0-9a-f-]{36}$/);
    expect(onDisk).toContain(created!.requestId!);
    expect(onDisk).toContain(POST_ID);
    expect(onDisk).toMatch(/status: published/);
  }, 240_000);

  it("reports a 429 and sends nothing more on its own: one press, one request", async () => {
    zernio.change("POST", "/posts", { error: { message: "Too many requests. Slow down.", retryAfter: 30 } }, 429, { "retry-after": "30" });
    const idea = join(lib.notes, "Idea.md");
    await window.click(folderRow(idea));
    await until(async () => (await editorText(session))?.includes("an idea"), "the open Idea");
    await composerSettled(session, TAB, zernio);
    zernio.requests.length = 0;
    const refused = async (presses: number) => {
      await window.clickText(`${TAB} button`, "Save draft");
      await until(async () => (await textOf(session, `${TAB} [role="alert"]`)) === "Too many requests. Slow down." && seen("POST", "/api/v1/posts").length === presses, `the refusal after press ${presses}`).catch(async (error) => {
        throw new Error(`${error.message}; the tab reads ${JSON.stringify(await tabText())}, Zernio saw ${describeRequests()}`);
      });
      await until(async () => (await session.execute(`return document.querySelector('${TAB} .socials-panel').getAttribute('aria-busy');`)) === null, "the action over");
    };
    await refused(1);
    // Had the page retried by itself meanwhile, the second press would find more than one request before it.
    await refused(2);
    expect(seen("POST", "/api/v1/posts")).toHaveLength(2);
    // The refused create left no attempt behind: the next press is a new one.
    expect(readIfThere(idea)).not.toContain("createAttempt");
  }, 120_000);
});
