// The Cloud tab in the running app from an empty home, with a real keyring
// (gnome-keyring on a bus of the test's own) holding a planted session
// credential: the tab shows the account as unavailable (this build obtains
// no sign-in), and signing out clears the planted credential and writes the
// revoked session state, with the tab still unavailable afterwards.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { AppSession, clickText, makeAppHome, openSettingsTab, privateDesktop, textOf, until } from "./app_session";

const PANEL = "#settings-panel-cloud";
const ACCOUNT = "cloud-refresh-token-production";
const RECORD = JSON.stringify({
  version: 1,
  environment: "production",
  userId: "0b6f2c1e-3d4a-4b5c-8d6e-7f8091a2b3c4",
  installationId: "1c7a3d2f-4e5b-4c6d-9e7f-8091a2b3c4d5",
  issuer: "https://auth.example.com/",
  subject: "user-42",
  refreshToken: "rt.abc-DEF_123",
  bindingSecret: "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8",
});

describe("the Cloud tab", () => {
  const stops: (() => unknown)[] = [];
  afterAll(async () => {
    for (const stop of stops.reverse()) await stop();
  });

  it("shows the account unavailable, and a sign-out clears a planted credential", async () => {
    const home = makeAppHome();
    const desktop = privateDesktop(home);
    stops.push(desktop.stop);
    const env = { ...process.env, ...desktop.env };
    const secretTool = (args: string[], input?: string) => spawnSync("secret-tool", args, { env, input, encoding: "utf8", timeout: 10_000 });
    // The keyring may still be starting: the credential is stored once it
    // answers, in its session collection (the login one waits for a prompt).
    await until(() => secretTool(["store", "--collection=/org/freedesktop/secrets/collection/session", "--label=Velmar cloud session", "service", "com.velmar.app", "account", ACCOUNT], RECORD).status === 0, "the planted credential", 30_000, 200);
    const stored = () => secretTool(["lookup", "service", "com.velmar.app", "account", ACCOUNT]).stdout.trim();
    expect(stored()).toBe(RECORD);

    const session = await AppSession.start(desktop.env);
    stops.push(() => session.quit());
    await openSettingsTab(session, "Cloud");
    await until(async () => (await textOf(session, `${PANEL} .cloud-account-status`)) === "Account sign-in is being prepared.", "the unavailable account");
    // The account commands know the page's window as "main".
    expect(await session.invoke("cloud_account_status")).toEqual({ ok: { phase: "unavailable" } });
    expect(await session.invoke("cloud_account_cancel", { attemptId: "0f8fad5b-d9cb-469f-a165-70867728950e" })).toEqual({ ok: { phase: "unavailable" } });
    expect(await session.invoke("cloud_account_start")).toEqual({ err: { code: "cloud_unauthenticated", message: "Account verification is unavailable. Try again later." } });
    expect(await textOf(session, `${PANEL} [role="alert"]`)).toBeNull();
    expect(await session.execute("return [...document.querySelectorAll(arguments[0])].map((b) => b.textContent + (b.disabled ? ' (off)' : ''));", `${PANEL} button`)).toEqual(["Sign in (off)", "Check account"]);
    // The core reads the planted credential as a sign-in.
    expect((await session.invoke("cloud_status")).ok).toMatchObject({ signedIn: true, storage: "keychain" });

    // The tab offers no sign-out while the account is unavailable; the page's own command signs out.
    expect((await session.invoke("cloud_sign_out")).ok).toBeNull();
    expect(stored()).toBe("");
    expect((await session.invoke("cloud_status")).ok).toEqual({ signedIn: false, email: null, expiresAt: null, storage: "none" });
    const state = JSON.parse(readFileSync(join(home.env.XDG_CONFIG_HOME, "com.velmar.app", "cloud-session-state.json"), "utf8"));
    expect(JSON.stringify(state)).toContain('"revoked":true');

    await clickText(session, `${PANEL} button`, "Check account");
    await until(async () => (await textOf(session, `${PANEL} .cloud-account-status`)) === "Account sign-in is being prepared.", "the account still unavailable");
    expect(await textOf(session, `${PANEL} [role="alert"]`)).toBeNull();
  }, 240_000);
});
