// The open document's editor as the end-to-end files drive it, and documents
// handed to a window that is already running.
import { spawnSync } from "node:child_process";
import { type AppHome, type AppSession, until, velmarBinary } from "./app_session";
import { watchCommands } from "./command_watch";

/** The visual editor or either raw text area, whichever shows the document. */
export const EDITOR = ".ProseMirror, textarea.raw-markdown-editor, .raw-markdown-editor textarea";

export const editorText = (session: AppSession): Promise<string | null> =>
  session.execute(`const el = document.querySelector(arguments[0]); return el ? ("value" in el ? el.value : el.textContent) : null;`, EDITOR);

const isStale = (error: unknown) => String(error).includes("stale element reference");

/** Types at the caret as a keyboard would. An editor the page replaced while
 * it was looked up or before the keys (a reload, a switch of mode) took no
 * key, so the keys go to the editor found again. */
export async function typeInEditor(session: AppSession, text: string): Promise<void> {
  for (let attempt = 0; ; attempt++) {
    const id = await until(() => session.find(EDITOR).catch((error) => (isStale(error) ? null : Promise.reject(error))), "the editor");
    try {
      await session.command("POST", `/element/${id}/value`, { text });
      return;
    } catch (error) {
      if (attempt >= 5 || !isStale(error)) throw error;
    }
  }
}

/** Puts `text` at the caret as one edit, as a paste does. Keys typed one by
 * one on a loaded machine can straddle the autosave's pause and be saved in
 * parts; a case whose outside change must meet unsaved text uses this. */
export async function insertInEditor(session: AppSession, text: string): Promise<void> {
  await until(() => session.execute("const el = document.querySelector(arguments[0]); el?.focus(); return !!el && el.contains(document.activeElement);", EDITOR), "the editor focused");
  if (!(await session.pasteText(text))) throw new Error(`the editor did not take the pasted ${JSON.stringify(text)}`);
}

/** A second launch naming `path`: it hands the document to the running window and ends. */
export function openInRunningApp(home: AppHome, path: string): void {
  const second = spawnSync(velmarBinary, [path], { env: { ...process.env, ...home.env }, timeout: 60000 });
  if (second.status !== 0) throw new Error(`the second launch ended with ${second.status}: ${second.stderr}`);
}

/** Notes every watch the page starts and whether the core accepted it; the
 * note lasts until the page reloads. */
export async function recordWatches(session: AppSession): Promise<void> {
  await session.execute("window.__watches = [];");
  await watchCommands(
    session,
    `(name, args, succeeded) => {
       if (name === "watch_paths_v2") succeeded.then((ok) => window.__watches.push({ paths: args.paths, ok }));
     }`,
  );
}

/** Waits until a watch the core accepted covers `path` (its own or a folder's). */
export const waitUntilWatched = (session: AppSession, path: string) =>
  until(
    () =>
      session.execute(
        "return window.__watches.some((w) => w.ok && w.paths.some((p) => arguments[0] === p || arguments[0].startsWith(p + '/')));",
        path,
      ),
    `a watch over ${path}`,
  ).catch(async (error) => {
    throw new Error(`${error.message}; the page started ${JSON.stringify(await session.execute("return window.__watches;"))}`);
  });

/** Notes the text of every error toast from now on: a toast can be replaced
 * by the next sooner than a poll looks. The note lasts until the page reloads. */
export async function recordToasts(session: AppSession): Promise<void> {
  await session.execute(`window.__toasts = [];
    new MutationObserver(() => document.querySelectorAll(".error-toast").forEach((t) => window.__toasts.push(t.textContent)))
      .observe(document.body, { subtree: true, childList: true, characterData: true });`);
}

/** Waits until a recorded toast has held `text`. */
export const waitForToastSeen = (session: AppSession, text: string, ms = 30000) =>
  until(async () => ((await session.execute("return window.__toasts;")) as string[]).some((t) => t.includes(text)), `a toast saying ${JSON.stringify(text)}`, ms);
