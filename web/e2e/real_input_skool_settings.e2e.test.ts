// Settings ▸ Skool with the real keyboard and pointer: a session already in
// the Secret Service shows its account, a community typed and entered is
// looked up through the core on a loopback Skool with that session's
// cookies, listed by its name as text and chosen, and disconnecting takes
// the session out of the keyring.
import { spawnSync } from "node:child_process";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, openSettingsTab, privateDesktop, textOf, until, useSessionKeyring } from "./app_session";
import { RealWindow } from "./real_input";
import { SkoolService } from "./zernio_service";

const PANEL = "#settings-panel-skool";
const STORED = JSON.stringify({ auth_token: "tok-1", client_id: "cid-1", user_id: "u-1", user_name: "Ada", extra: [] });
const NAME = "Makers <img src=x onerror=document.title='hit'>";

describe("Settings ▸ Skool", () => {
  const stops: (() => unknown)[] = [];
  let session: AppSession;
  let window: RealWindow;
  let skool: SkoolService;
  let storedSession: () => ReturnType<typeof spawnSync>;

  beforeAll(async () => {
    skool = await SkoolService.start();
    stops.push(() => skool.stop());
    skool.answer("GET", "/groups/makers", { id: "g-1", name: "makers", metadata: { display_name: NAME } });
    const home = makeAppHome();
    const desktop = privateDesktop(home);
    stops.push(desktop.stop);
    const env = { ...process.env, ...desktop.env };
    await useSessionKeyring(env);
    const filed = spawnSync("secret-tool", ["store", "--label=Skool session", "service", "com.velmar.app", "account", "skool-session"], { env, input: STORED, encoding: "utf8", timeout: 10_000 });
    expect(filed.status, filed.stderr).toBe(0);
    storedSession = () => spawnSync("secret-tool", ["lookup", "service", "com.velmar.app", "account", "skool-session"], { env, encoding: "utf8", timeout: 10_000 });
    session = await AppSession.start({ ...desktop.env, ...skool.env() }, [], { windowManager: true });
    stops.push(() => session.quit());
    window = await RealWindow.of(session);
  }, 180_000);
  afterEach(() => skool.expectAllServed());
  afterAll(async () => {
    for (const stop of stops.reverse()) await stop();
  });

  it("shows the stored session's account and adds a community typed with Enter", async () => {
    await openSettingsTab(session, "Skool");
    await until(async () => (await textOf(session, `${PANEL} .skool-session`)) === "Connected · Ada", "the stored session's account").catch(async (error) => {
      throw new Error(`${error.message}; the tab reads ${JSON.stringify(await textOf(session, PANEL))}`);
    });
    expect(await textOf(session, PANEL)).toContain("No communities added yet.");
    await window.click(`${PANEL} input[aria-label="Skool community URL or name"]`);
    await window.type("makers");
    const field = () => session.execute(`return document.querySelector('${PANEL} input[aria-label="Skool community URL or name"]').value;`);
    await until(async () => (await field()) === "makers", "the whole name in the field");
    await window.press("Return");

    const chosen = () => session.execute(`return document.querySelector('${PANEL} input[type="radio"]:checked')?.closest('label')?.textContent ?? null;`);
    await until(async () => (await chosen()) === NAME, "the community listed and chosen").catch(async (error) => {
      throw new Error(`${error.message}; the tab reads ${JSON.stringify(await textOf(session, PANEL))}`);
    });
    expect(await field()).toBe("");
    expect(skool.requests.map((r) => `${r.method} ${r.path}`)).toEqual(["GET /groups/makers"]);
    expect(skool.requests[0]!.cookie).toBe("auth_token=tok-1; client_id=cid-1");
    // Skool's name stayed text: no element was made from it.
    expect(await session.execute(`return document.querySelectorAll('${PANEL} img').length;`)).toBe(0);
    expect(await session.execute("return document.title;")).not.toBe("hit");
  }, 120_000);

  it("disconnects: the session leaves the keyring", async () => {
    await window.clickText(`${PANEL} button`, "Disconnect");
    await until(async () => (await textOf(session, `${PANEL} .skool-session`)) === "Not connected", "the tab signed out");
    await until(() => storedSession().stdout === "", "the session gone from the keyring", 10_000);
    expect((await session.invoke("skool_session_status", {})).ok).toEqual({ present: false, userName: "" });
  }, 60_000);
});
