// The toolbar's Socials button and its floating popover, with the real
// pointer and keyboard under a window manager: the button appears once
// Socials is switched on, opens the composer for the open document over
// whatever the right panel shows, and "Close Socials" or Escape put it away.
// A loopback Zernio answers the accounts the composer lists.
import { readFileSync, writeFileSync } from "node:fs";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { AppSession, privateDesktop, SETTINGS_DIALOG, textOf, until, useSessionKeyring } from "./app_session";
import { EDITOR, editorText } from "./document_editor";
import { appStatePath, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";
import { typeZernioKey } from "./socials_session";
import { ZernioService } from "./zernio_service";

const KEY = "sk_" + "4d1e8a2b6c9f3075".repeat(4);
const BUTTON = ".toolbar .toolbar-socials-btn";
const POPOVER = '[role="dialog"][aria-label="Socials"]';

describe("the Socials popover from the toolbar", () => {
  const stops: (() => unknown)[] = [];
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let zernio: ZernioService;
  const shown = () => session.execute(`return document.querySelector('${POPOVER}') !== null;`);

  beforeAll(async () => {
    zernio = await ZernioService.start();
    stops.push(() => zernio.stop());
    zernio.answer("GET", "/profiles", { profiles: [{ _id: "prof-1", name: "Main" }] });
    zernio.answer("GET", "/accounts?profileId=prof-1", { accounts: [{ _id: "acc-ig", platform: "instagram", username: "velmar" }] });

    lib = seedLibrary("velmar-real-socials-popover-");
    // Skool posting off, so only switching Socials on brings the button; the right panel on its Notes tab.
    const saved = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
    saved.data = { ...saved.data, skoolEnabled: false, rightPanelTabbed: true, rightPanelTab: "notes", showRightPanel: true };
    writeFileSync(appStatePath(lib.home), JSON.stringify(saved));

    const desktop = privateDesktop(lib.home);
    stops.push(desktop.stop);
    await useSessionKeyring({ ...process.env, ...desktop.env });
    session = await AppSession.start({ ...lib.home.env, ...desktop.env, ...zernio.env() }, [], { windowManager: true });
    stops.push(() => session.quit());
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30_000);
  }, 180_000);
  afterEach(() => zernio.expectAllServed());
  afterAll(async () => {
    for (const stop of stops.reverse()) await stop();
  });

  it("opens the composer for the open document and closes on Close Socials and on Escape", async () => {
    expect(await session.find(BUTTON).catch(() => null)).toBeNull();
    await typeZernioKey(session, window, KEY);
    await until(async () => (await textOf(session, "#settings-panel-socials .socials-connection")) === "Connected — 1 account.", "the connection test's result");
    await window.clickText(`${SETTINGS_DIALOG} button`, "Close");
    await until(async () => !(await session.find(SETTINGS_DIALOG)), "Settings closed");

    await until(() => session.find(BUTTON), "the Socials button on the toolbar", 30_000);
    // A file that holds no post yet is a draft: the button shows no dot.
    expect(await session.execute(`return document.querySelector('${BUTTON} .socials-status-dot');`)).toBeNull();
    await window.click(BUTTON);
    await until(() => session.find(POPOVER), "the Socials popover");
    expect(await textOf(session, `${POPOVER} .socials-popover-file`)).toBe("Plan.md");
    expect(await textOf(session, `${POPOVER} .socials-popover-pill`)).toBe("Draft");
    await until(async () => (await textOf(session, `${POPOVER} .socials-chip`))?.includes("@velmar") === true, "the composer's account in the popover", 30_000);
    // The right panel stays on its Notes tab: the popover is the composer's own place.
    expect(await session.execute(`return document.querySelector('.side-panel-area[data-area="socials"]');`)).toBeNull();

    await window.click(`${POPOVER} [aria-label="Close Socials"]`);
    await until(async () => !(await shown()), "the popover closed by Close Socials");

    await window.click(BUTTON);
    await until(() => session.find(POPOVER), "the popover again");
    await window.press("Escape");
    await until(async () => !(await shown()), "the popover closed by Escape");

    // Back in the document, typing reaches the editor again.
    await window.click(EDITOR);
    await window.press("ctrl+End");
    await window.type(" More.");
    await until(async () => (await editorText(session))?.includes("the plan More.") === true, "the typed text in the document");
  }, 240_000);
});
