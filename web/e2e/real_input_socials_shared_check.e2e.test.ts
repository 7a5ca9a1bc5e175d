// The Socials tab and the toolbar's popover showing the same document at
// once, with the real pointer under a window manager: Zernio's check of the
// post is asked once for the file, not once per view, and both views show
// its answer. A loopback Zernio counts the checks it is asked for.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { type AppSession, SETTINGS_DIALOG, textOf, until } from "./app_session";
import { saveData, seedLibrary, type Library } from "./layout_library";
import type { RealWindow } from "./real_input";
import { composerSettled, startOnPrivateDesktop, typeZernioKey } from "./socials_session";
import { ZernioService } from "./zernio_service";

const KEY = "sk_" + "7a3e5c1b9d2f4086".repeat(4);
const TAB = '.side-panel-area[data-area="socials"]';
const POPOVER = '[role="dialog"][aria-label="Socials"]';
const checksOf = (view: string) => `${view} section[aria-label="Checks"] h3`;
const chipOf = (view: string) => `${view} .socials-chip`;

describe("one Zernio check per file for the tab and the popover", () => {
  const stops: (() => unknown)[] = [];
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let zernio: ZernioService;
  const checksAsked = () => zernio.requests.filter((r) => r.method === "POST" && r.path.startsWith("/api/v1/tools/validate/post")).length;
  const pressed = (view: string) => session.execute(`return document.querySelector('${chipOf(view)}')?.getAttribute('aria-pressed') ?? null;`);
  const bothRead = (text: string) => async () => (await textOf(session, checksOf(TAB))) === text && (await textOf(session, checksOf(POPOVER))) === text;
  const describeViews = async () => `the tab reads ${JSON.stringify(await textOf(session, TAB))}, the popover ${JSON.stringify(await textOf(session, POPOVER).catch(() => null))}`;

  beforeAll(async () => {
    zernio = await ZernioService.start();
    stops.push(() => zernio.stop());
    zernio.answer("GET", "/profiles", { profiles: [{ _id: "prof-1", name: "Main" }] });
    // A network that needs no media, so the open Plan can be sent as it is.
    zernio.answer("GET", "/accounts?profileId=prof-1", { accounts: [{ _id: "acc-bs", platform: "bluesky", username: "velmar" }] });
    zernio.answer("POST", "/tools/validate/post", { valid: true });
    lib = seedLibrary("velmar-real-socials-check-");
    saveData(lib.home, { rightPanelTabbed: true, rightPanelTab: "notes", showRightPanel: true });
    ({ session, window } = await startOnPrivateDesktop(lib, zernio.env(), stops));
  }, 180_000);
  afterEach(() => zernio.expectAllServed());
  afterAll(async () => {
    for (const stop of stops.reverse()) await stop();
  });

  it("asks once when the popover opens over the tab and once after a change made in either", async () => {
    await typeZernioKey(session, window, KEY);
    await until(async () => (await textOf(session, "#settings-panel-socials .socials-connection")) === "Connected — 1 account.", "the connection test's result");
    await window.clickText(`${SETTINGS_DIALOG} button`, "Close");
    await until(async () => !(await session.find(SETTINGS_DIALOG)), "Settings closed");

    await window.clickText(".side-panel [role=tab], .side-panel .tab-with-add button", "Socials");
    await composerSettled(session, TAB, zernio);
    expect(await pressed(TAB)).toBe("true");
    expect(await textOf(session, checksOf(TAB))).toBe("Ready");
    expect(checksAsked()).toBe(1);

    // The popover shows the same post: the file's answer is already there.
    await window.click(".toolbar .toolbar-socials-btn");
    await until(() => session.find(POPOVER), "the Socials popover");
    await until(bothRead("Ready"), "both views ready", 30_000).catch(async (error) => {
      throw new Error(`${error.message}; ${await describeViews()}`);
    });
    await composerSettled(session, POPOVER, zernio);
    expect(checksAsked()).toBe(1);

    // Taking the account off and on again in the popover changes the file's post: one new check for both views.
    await window.click(chipOf(POPOVER));
    await until(async () => (await pressed(TAB)) === "false" && (await pressed(POPOVER)) === "false", "the account off in both views", 30_000);
    await window.click(chipOf(POPOVER));
    await until(async () => (await pressed(TAB)) === "true" && (await pressed(POPOVER)) === "true", "the account on in both views", 30_000);
    await until(async () => checksAsked() >= 2, "the check of the changed post", 30_000);
    await until(bothRead("Ready"), "both views ready again", 30_000).catch(async (error) => {
      throw new Error(`${error.message}; ${await describeViews()}`);
    });
    // Each view shows an answer only once a request for it came back, so a second request would have been made by now.
    expect(checksAsked()).toBe(2);
  }, 240_000);
});
