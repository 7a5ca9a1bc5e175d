// What the Socials end-to-end tests share: the app started on a private
// desktop with a secret already filed, and the Zernio key typed into Settings
// with the real keyboard.
import { spawnSync } from "node:child_process";
import { AppSession, openSettingsTab, privateDesktop, until, useSessionKeyring } from "./app_session";
import { editorText } from "./document_editor";
import type { Library } from "./layout_library";
import { RealWindow } from "./real_input";
import type { LoopbackService } from "./zernio_service";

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

/** What a composer shows that tells whether it has settled. */
interface ComposerState {
  chosen: boolean;
  syncing: boolean;
  busy: boolean;
  check: string | null;
  checking: boolean;
  errors: string[];
}

/**
 * Waits until the composer in `view` has settled for a press: an account chosen, no sync running,
 * Zernio's check answered and no action under way. Until then a line may still come in above its
 * buttons and move them from under the pointer. An error line, or a request Zernio does not serve,
 * fails the wait at once and by name.
 */
export async function composerSettled(session: AppSession, view: string, zernio: LoopbackService): Promise<void> {
  let last: ComposerState | null = null;
  await until(async () => {
    zernio.expectAllServed();
    const state: ComposerState | null = await session.execute(
      `const view = document.querySelector(arguments[0]);
       return view && {
         chosen: view.querySelector(".socials-chip")?.getAttribute("aria-pressed") === "true",
         syncing: view.textContent.includes("Syncing accounts"),
         busy: view.querySelector(".socials-panel")?.hasAttribute("aria-busy") ?? true,
         check: view.querySelector('section[aria-label="Checks"] h3')?.textContent ?? null,
         checking: view.textContent.includes("Checking with Zernio"),
         errors: [...view.querySelectorAll(".settings-error")].map((line) => line.textContent),
       };`,
      view,
    );
    last = state;
    if (state && state.errors.length > 0) throw new Error(`the composer shows ${JSON.stringify(state.errors)}`);
    return state && state.chosen && !state.syncing && !state.busy && state.check !== null && !state.checking;
  }, "the composer settled").catch((error: Error) => {
    throw new Error(`${error.message}; it was ${JSON.stringify(last)}, Zernio saw ${JSON.stringify(zernio.requests.map((r) => `${r.method} ${r.path}`))}`);
  });
}

/** A secret the app finds in the Secret Service at start, under its own service name. */
export interface FiledSecret {
  label: string;
  account: string;
  value: string;
}

/**
 * Starts the app on `lib` under a window manager, on a private desktop with the
 * session keyring (holding `secret` when given) and `serviceEnv` pointing it at
 * loopback services, once the open Plan shows. What is started goes onto `stops`.
 */
export async function startOnPrivateDesktop(
  lib: Library, serviceEnv: Record<string, string>, stops: (() => unknown)[], secret?: FiledSecret,
): Promise<{ session: AppSession; window: RealWindow }> {
  const desktop = privateDesktop(lib.home);
  stops.push(desktop.stop);
  const env = { ...process.env, ...desktop.env };
  await useSessionKeyring(env);
  if (secret) {
    const filed = spawnSync("secret-tool", ["store", `--label=${secret.label}`, "service", "com.velmar.app", "account", secret.account], { env, input: secret.value, encoding: "utf8", timeout: 10_000 });
    if (filed.status !== 0) throw new Error(`secret-tool store ended ${filed.status}: ${filed.stderr}`);
  }
  const session = await AppSession.start({ ...lib.home.env, ...desktop.env, ...serviceEnv }, [], { windowManager: true });
  stops.push(() => session.quit());
  const window = await RealWindow.of(session);
  await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30_000);
  return { session, window };
}
