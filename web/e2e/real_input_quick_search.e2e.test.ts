// Quick Search with real keys (xdotool, under a window manager): while
// another program has the keyboard, the global shortcut the page configured
// opens the panel; typing there asks the page, whose ranked answer the panel
// shows; Return opens the chosen document in the main window. A combination
// another program already holds reads "taken", and Settings says so.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, openSettingsTab, SETTINGS_DIALOG, textOf, until } from "./app_session";
import { watchCommands } from "./command_watch";
import { editorText } from "./document_editor";
import { appStatePath, seedLibrary, type Library } from "./layout_library";
import { CONTROL, SHIFT, startKeyHolder, type KeyHolder } from "./key_holder";
import { RealWindow, xdotool } from "./real_input";

// The page's default shortcut, and one the other program holds first.
const DEFAULT_SHORTCUT = "Shift+Cmd+Space";
const HELD_SHORTCUT = "Ctrl+Shift+F9";

interface Results {
  seq: number;
  sections: { title: string; items: { id: string; title: string }[] }[];
  empty?: string;
}

describe("the Quick Search panel opened by its global shortcut", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let holder: KeyHolder;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-quick-search-");
    writeFileSync(join(lib.alpha, "Garden.md"), "# Garden\n\nplan the beds in spring\n");
    const state = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
    state.data.keybindingOverrides = { quickSearch: [DEFAULT_SHORTCUT, HELD_SHORTCUT] };
    writeFileSync(appStatePath(lib.home), JSON.stringify(state));
    holder = await startKeyHolder("F9", CONTROL | SHIFT);
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30000);
    await watchCommands(
      session,
      `(name, args) => { if (name === "quick_search_set_results") (window.__qsResults ??= []).push(JSON.parse(args.results)); }`,
    );
  }, 120000);
  afterAll(async () => {
    await session?.quit();
    holder?.stop();
  });

  const panel = () =>
    xdotool("search", "--onlyvisible", "--name", "^Quick Search$")
      .then((out) => out.trim().split("\n")[0] || null)
      .catch(() => null);
  const layout = (results: Results) => results.sections.map((s) => [s.title, s.items.map((item) => item.id)]);
  // Types `query` into the panel (replacing its text) and waits until the
  // page's answer, its contents search done, lists what `expected` says.
  const search = async (query: string, expected: [string, string[]][]) => {
    await xdotool("key", "--clearmodifiers", "ctrl+a");
    await xdotool("type", "--delay", "12", "--", query);
    let last: Results | null = null;
    await until(
      async () => {
        const all: Results[] = await session.execute("return window.__qsResults ?? [];");
        last = [...all].reverse().find((r) => r.empty !== undefined) ?? null;
        return last !== null && JSON.stringify(layout(last)) === JSON.stringify(expected);
      },
      `the answer for "${query}" to be ${JSON.stringify(expected)}`,
      30000,
    ).catch((error: Error) => {
      throw new Error(`${error.message}; the last was ${JSON.stringify(last && layout(last))}`);
    });
  };
  const file = (folder: string, name: string) => `file:${join(folder, name)}`;

  it("opens over another program, ranks what is typed and opens the chosen document", async () => {
    await xdotool("windowactivate", "--sync", holder.window);
    await until(async () => (await xdotool("getactivewindow")).trim() === holder.window, "the other program has the keyboard", 10000);
    expect(await panel()).toBeNull();

    await xdotool("key", "super+shift+space");
    const id = await until(panel, "the Quick Search panel on the screen", 10000);
    await until(async () => (await xdotool("getactivewindow")).trim() === id, "the panel has the keyboard", 10000);
    expect(/Geometry: (\d+)x/.exec(await xdotool("getwindowgeometry", id))?.[1]).toBe("680");

    // A name match outranks a match in the text; commands come after files.
    await search("plan", [
      ["Files", [file(lib.alpha, "Plan.md"), file(lib.alpha, "Garden.md")]],
      ["Commands", ["command:planner"]],
    ]);
    // Documents matched only through their Project's name are left out; the
    // Project itself is listed.
    await search("alpha", [["Projects & Folders", ["project:project-alpha"]]]);
    await search("idea", [["Files", [file(lib.notes, "Idea.md")]]]);

    await xdotool("key", "Return");
    await until(async () => (await panel()) === null, "the panel gone after the choice", 10000);
    await until(async () => (await editorText(session))?.includes("an idea"), "Idea open in the editor", 30000);
  }, 120000);

  it("says in Settings that another program holds a combination", async () => {
    await window.focus();
    await openSettingsTab(session, "Shortcuts");
    await until(
      // Only the held one: the default opened the panel above.
      async () => (await textOf(session, SETTINGS_DIALOG))?.split("Another app already uses").length === 2,
      `one note that a combination is taken (${HELD_SHORTCUT})`,
      30000,
    );
  }, 120000);
});
