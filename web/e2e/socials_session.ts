// What the Socials end-to-end tests share: the Zernio key typed into Settings
// with the real keyboard.
import { type AppSession, openSettingsTab, until } from "./app_session";
import type { RealWindow } from "./real_input";

export const SOCIALS_SETTINGS = "#settings-panel-socials";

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
