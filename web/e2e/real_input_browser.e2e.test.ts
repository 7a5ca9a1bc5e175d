// The embedded browser over the interface, met with the real pointer: a
// page served on 127.0.0.1 shows at the rectangle the interface asks for,
// takes the clicks that land on it while the interface keeps the rest, and
// gives every click back to the interface once hidden.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, until } from "./app_session";
import { RealWindow } from "./real_input";

const PAGE = `<title>Page A</title><body style="margin:0;height:100vh"
  onmousedown="document.title = 'clicked ' + (++window.clicks || (window.clicks = 1))">`;

describe("the embedded browser's page view", () => {
  let server: Server;
  let base: string;
  let session: AppSession;
  let window: RealWindow;

  const state = async () => ((await session.invoke("browser_state")).ok ?? {}) as { url?: string; title?: string; loading?: boolean };
  const titled = (title: string) => until(async () => ((await state()).title === title ? true : null), `the page titled “${title}”`, 30000);
  const interfaceClicks = (): Promise<number> => session.execute("return window.__interfaceClicks;");

  beforeAll(async () => {
    server = createServer((_, res) => res.writeHead(200, { "Content-Type": "text/html" }).end(PAGE));
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    session = await AppSession.start(makeAppHome().env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await session.execute("window.__interfaceClicks = 0; addEventListener('mousedown', () => window.__interfaceClicks++, true);");
  }, 120000);
  afterAll(async () => {
    await session?.quit();
    server?.close();
  });

  it("lies over the interface at its bounds and takes the clicks there", async () => {
    const bounds = { x: 120, y: 90, width: 480, height: 320 };
    expect(await session.invoke("browser_show", { bounds, url: `${base}/a`, focusAddress: false })).toEqual({ ok: null });
    await titled("Page A");
    expect((await state()).url).toBe(`${base}/a`);

    await window.clickAt(bounds.x + 200, bounds.y + 100);
    await titled("clicked 1");
    expect(await interfaceClicks()).toBe(0);
    // Outside the rectangle the interface has the pointer.
    await window.clickAt(bounds.x + bounds.width + 40, bounds.y + 100);
    await until(async () => ((await interfaceClicks()) === 1 ? true : null), "the interface's own click", 10000);

    // Moved, the page follows; hidden, the interface gets its place back.
    expect(await session.invoke("browser_set_bounds", { bounds: { ...bounds, x: 300 } })).toEqual({ ok: null });
    await window.clickAt(300 + 20, bounds.y + 100);
    await titled("clicked 2");
    expect(await session.invoke("browser_hide")).toEqual({ ok: null });
    await window.clickAt(300 + 20, bounds.y + 100);
    await until(async () => ((await interfaceClicks()) === 2 ? true : null), "the click on the uncovered interface", 10000);
    expect((await state()).title).toBe("clicked 2");
  });

  it("refuses addresses it cannot read strictly and bounds out of range", async () => {
    expect(await session.invoke("browser_navigate", { url: "example.com" })).toEqual({ err: "Unsupported web address" });
    expect(await session.invoke("browser_navigate", { url: "https://user:pw@example.com/" })).toEqual({ err: "Unsupported web address" });
    expect(await session.invoke("browser_set_bounds", { bounds: { x: 0, y: 0, width: 0.5, height: 10 } })).toEqual({
      err: "Invalid browser bounds",
    });
  });
});
