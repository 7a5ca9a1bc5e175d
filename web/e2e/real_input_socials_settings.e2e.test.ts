// The Zernio key in Settings ▸ Socials, typed and clicked with the real
// keyboard and pointer: stored in the Secret Service (read back with
// secret-tool), its status shown with only its last four characters, the
// connection tested against a loopback Zernio with that key, then removed.
import { spawnSync } from "node:child_process";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, privateDesktop, textOf, until, useSessionKeyring } from "./app_session";
import { RealWindow } from "./real_input";
import { SOCIALS_SETTINGS as PANEL, typeZernioKey } from "./socials_session";
import { ZernioService } from "./zernio_service";

const KEY = "sk_" + "4f1e9c2d7a6b3850".repeat(4);

describe("the Zernio key in Settings", () => {
  const stops: (() => unknown)[] = [];
  let session: AppSession;
  let window: RealWindow;
  let zernio: ZernioService;
  let storedKey: () => ReturnType<typeof spawnSync>;

  beforeAll(async () => {
    zernio = await ZernioService.start();
    stops.push(() => zernio.stop());
    zernio.answer("GET", "/profiles", { profiles: [{ _id: "prof-1", name: "Main" }] });
    zernio.answer("GET", "/accounts?profileId=prof-1", {
      accounts: [
        { _id: "acc-1", platform: "instagram", username: "velmar" },
        { _id: "acc-2", platform: "linkedin", displayName: "Velmar HQ", needsReconnection: true },
      ],
    });
    const home = makeAppHome();
    const desktop = privateDesktop(home);
    stops.push(desktop.stop);
    const env = { ...process.env, ...desktop.env };
    await useSessionKeyring(env);
    storedKey = () => spawnSync("secret-tool", ["lookup", "service", "com.velmar.app", "account", "zernio-api-key"], { env, encoding: "utf8", timeout: 10_000 });
    session = await AppSession.start({ ...desktop.env, ...zernio.env() }, [], { windowManager: true });
    stops.push(() => session.quit());
    window = await RealWindow.of(session);
  }, 180_000);
  afterEach(() => zernio.expectAllServed());
  afterAll(async () => {
    for (const stop of stops.reverse()) await stop();
  });

  it("stores a typed key in the keyring, shows its last four and tests the connection with it", async () => {
    // The page takes the keys in at its own pace: all of them are in before Connect.
    await typeZernioKey(session, window, `  ${KEY} `);

    await until(async () => (await textOf(session, `${PANEL} .socials-key-status`)) === `Connected · sk_…${KEY.slice(-4)}`, "the stored key's status").catch(async (error) => {
      const typed = await session.execute(`return document.querySelector('${PANEL} input[aria-label="Zernio API key"]')?.value ?? null;`);
      throw new Error(`${error.message}; the tab reads ${JSON.stringify(await textOf(session, PANEL))}, its field ${JSON.stringify(typed)}`);
    });
    const lookup = storedKey();
    expect(lookup.status, String(lookup.stderr)).toBe(0);
    expect(lookup.stdout).toBe(KEY);

    await until(async () => (await textOf(session, `${PANEL} .socials-connection`)) === "Connected — 2 accounts.", "the connection test's result").catch(async (error) => {
      throw new Error(`${error.message}; the tab reads ${JSON.stringify(await textOf(session, PANEL))}`);
    });
    // The only profile became the chosen one, and its accounts were asked with the stored key. Once
    // Socials is on, the posting sync reads profiles, accounts and posts beside the test; all only read.
    const asked = zernio.requests.map((r) => `${r.method} ${r.path}`);
    expect(asked.slice(0, 1)).toEqual(["GET /api/v1/profiles"]);
    expect(asked).toContain("GET /api/v1/accounts?profileId=prof-1");
    expect(asked.filter((r) => !r.startsWith("GET "))).toEqual([]);
    expect(zernio.requests.every((r) => r.authorization === `Bearer ${KEY}`)).toBe(true);
    expect(await session.execute(`return [...document.querySelectorAll('${PANEL} .socials-accounts li')].map((e) => e.textContent);`)).toEqual([
      "Instagram · @velmar",
      "LinkedIn · Velmar HQ · reconnect",
    ]);
    expect(await session.execute(`return document.querySelector('${PANEL} [role="switch"][aria-label="Enable the Socials panel and workspace"]').getAttribute('aria-checked');`)).toBe("true");
    // The page never held the key after storing it: the field is gone with it.
    expect(await session.find(`${PANEL} input[aria-label="Zernio API key"]`)).toBeFalsy();
  }, 120_000);

  it("disconnects: the key leaves the keyring and the field returns", async () => {
    await window.clickText(`${PANEL} button`, "Disconnect");
    await until(() => session.find(`${PANEL} input[aria-label="Zernio API key"]`), "the key field back");
    await until(() => storedKey().stdout === "", "the key gone from the keyring", 10_000);
    expect(await textOf(session, `${PANEL} .socials-key-status`)).toBeNull();
    // Asked again by the core, there is no key.
    expect((await session.invoke("socials_api_key_status", { allowInteraction: true })).ok).toEqual({ present: false, lastFour: "", storage: "none" });
  }, 60_000);
});
