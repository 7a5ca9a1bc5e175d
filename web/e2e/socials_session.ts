// What the Socials end-to-end tests share: a keyring that files the key
// without a prompt, and the Zernio key typed into Settings with the real keyboard.
import { spawnSync } from "node:child_process";
import { type AppSession, openSettingsTab, until } from "./app_session";
import type { RealWindow } from "./real_input";

const SESSION_COLLECTION = "/org/freedesktop/secrets/collection/session";
export const SOCIALS_SETTINGS = "#settings-panel-socials";

/** The app files its key in the default collection: the session one here, as the login one waits for a password prompt nobody answers. */
export async function keyringWithoutPrompt(env: NodeJS.ProcessEnv): Promise<void> {
  await until(
    () => spawnSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.SetAlias", "default", SESSION_COLLECTION], { env, timeout: 10_000 }).status === 0,
    "the keyring on the test's bus",
    30_000,
    200,
  );
}

/** Types `key` into Settings ▸ Socials and presses Connect, once the page holds every key typed. */
export async function typeZernioKey(session: AppSession, window: RealWindow, key: string): Promise<void> {
  await openSettingsTab(session, "Socials");
  await window.click(`${SOCIALS_SETTINGS} input[aria-label="Zernio API key"]`);
  await window.type(key);
  const field = () => session.execute(`return document.querySelector('${SOCIALS_SETTINGS} input[aria-label="Zernio API key"]').value;`);
  await until(async () => (await field()) === key, "the whole key in the field").catch(async (error) => {
    throw new Error(`${error.message}; it holds ${JSON.stringify(await field())}`);
  });
  await window.clickText(`${SOCIALS_SETTINGS} button`, "Connect");
}
