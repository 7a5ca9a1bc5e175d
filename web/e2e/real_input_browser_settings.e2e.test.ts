// Settings ▸ Browser with the real keyboard and pointer: the button there
// closes Settings and opens the browser's own settings over the page; a colour
// mode for websites and the address bar's place chosen there reach the core at
// once, are saved, and are still chosen after a restart.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, openSettingsTab, SETTINGS_DIALOG, until, type AppHome } from "./app_session";
import { watchCommands } from "./command_watch";
import { savedData, seedLibrary } from "./layout_library";
import { RealWindow } from "./real_input";

const POPOVER = '[role="dialog"][aria-label="Browser settings"]';
const SEPARATE = `${POPOVER} [aria-label="Separate color mode for websites"]`;
const AT_TOP = `${POPOVER} [aria-label="Address bar at the top"]`;

describe("Settings ▸ Browser", () => {
  let server: Server;
  let page: string;
  let home: AppHome;
  let session: AppSession | undefined;
  let window: RealWindow;

  // The page is handed over as the desktop hands a link to its browser, so nothing on the network is asked for.
  const start = async () => {
    session = await AppSession.start(home.env, [page], { windowManager: true });
    await until(async () => ((await session!.invoke("browser_state")).ok as { url?: string } | undefined)?.url === page, "the handed-over page in the Browser", 60_000);
    // The page shown may hold the keyboard; the pointer reaches the interface wherever the keys are.
    window = await RealWindow.of(session, { focusPage: false });
    await watchCommands(session, `(name, args, ok) => ok.then((done) => (window.__browserCalls ??= []).push([name, args, done]))`);
  };
  const calls = (): Promise<[string, any, boolean][]> => session!.execute("return window.__browserCalls ?? [];");
  const openPopover = async () => {
    await openSettingsTab(session!, "General");
    await window.clickText(`${SETTINGS_DIALOG} button`, "Open Browser settings");
    await until(() => session!.find(POPOVER), "the browser settings over the page");
    expect(await session!.find(SETTINGS_DIALOG)).toBeNull();
    // The page view steps aside (a still image in its place) before the popover takes clicks.
    await until(async () => ((await calls()).some(([name, , done]) => name === "browser_hide" && done) ? true : null), "the page view hidden under the popover", 30_000);
  };
  const checked = (selector: string): Promise<string | null> =>
    session!.execute("return document.querySelector(arguments[0])?.getAttribute('aria-checked') ?? null;", selector);
  const pressed = (text: string): Promise<string | null> =>
    session!.execute(
      "return [...document.querySelectorAll(arguments[0])].find((b) => b.textContent === arguments[1])?.getAttribute('aria-pressed') ?? null;",
      `${POPOVER} button`,
      text,
    );

  beforeAll(async () => {
    server = createServer((_, res) => res.writeHead(200, { "Content-Type": "text/html" }).end("<title>Handed</title><body>"));
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    page = `http://127.0.0.1:${(server.address() as AddressInfo).port}/handed`;
    home = seedLibrary("velmar-browser-settings-").home;
    await start();
  }, 180_000);
  afterAll(async () => {
    await session?.quit();
    server?.close();
  });

  it("changes the websites' colour mode and the address bar's place, which reach the core and are saved", async () => {
    await openPopover();
    expect(await checked(SEPARATE)).toBe("false");
    await window.click(SEPARATE);
    await until(async () => ((await pressed("Dark")) !== null ? true : null), "the three website modes");
    await window.clickText(`${POPOVER} button`, "Light");
    await until(
      async () => ((await calls()).some(([name, args, done]) => name === "browser_set_appearance" && args?.mode === "light" && done) ? true : null),
      "the core told of the light mode",
      30_000,
    );
    await window.click(AT_TOP);
    await until(async () => ((await checked(AT_TOP)) === "true" ? true : null), "the address bar switch on");

    // Escape closes the popover; the page comes back with its strip at the top.
    await window.press("Escape");
    await until(async () => ((await session!.find(POPOVER)) === null ? true : null), "the popover closed");
    await until(
      async () => ((await calls()).some(([name, args, done]) => (name === "browser_show" || name === "browser_set_bounds") && args?.bounds?.pillTop === true && done) ? true : null),
      "the page shown again with the strip at the top",
      30_000,
    );
    await until(() => {
      const data = savedData(home);
      return data.browserColorMode === "light" && data.browserControlsAtTop === true ? true : null;
    }, "both choices saved", 30_000);
  });

  it("keeps both choices after a restart", async () => {
    await session!.quit();
    session = undefined;
    await start();
    await openPopover();
    expect(await checked(SEPARATE)).toBe("true");
    expect(await pressed("Light")).toBe("true");
    expect(await pressed("Dark")).toBe("false");
    expect(await checked(AT_TOP)).toBe("true");
  });
});
