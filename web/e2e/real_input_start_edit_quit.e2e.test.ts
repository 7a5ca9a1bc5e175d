// The first moments of a session with real keys and clicks (xdotool, under a
// window manager): as soon as the library's tree is drawn, another note is
// opened and typed in and Ctrl+Q is held at once. The typed text and the
// newly opened note are on disk when the app has ended, and started again
// the note comes back open with its text.
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { appProcessIds, until } from "./app_session";
import { editorText } from "./document_editor";
import { findNow, readIfThere, row, savedData, seedLibrary } from "./layout_library";
import { realSessionsPerTest } from "./real_input";

describe("an edit right after the start, then a quit", () => {
  const { open: sessions, start } = realSessionsPerTest();

  it("keeps the note opened and typed in before the first save, across a quit by Ctrl+Q", async () => {
    const library = seedLibrary("velmar-real-start-edit-");
    const idea = join(library.notes, "Idea.md");
    let { session, window } = await start(library.home.env);
    await until(() => findNow(session, row(library.alpha)), "the Project's folder in the tree", 60000);
    for (const [folder, inside] of [[library.alpha, library.notes], [library.notes, idea]]) {
      if ((await findNow(session, row(inside!))) === null) await window.click(row(folder!));
    }
    await window.click(row(idea));
    await until(async () => (await editorText(session))?.includes("an idea"), "Idea open", 30000);
    await window.click(".ProseMirror");
    await window.press("ctrl+End");
    await window.type(" typed at once");
    await window.hold("ctrl+q", 1500);
    await until(() => appProcessIds(library.home.home).length === 0, "the app to end while Ctrl+Q is held", 30000);
    await sessions.pop()!.quit({ keptOpen: true });
    expect(readIfThere(idea)).toContain("an idea typed at once");
    expect(savedData(library.home).activeFile).toBe(idea);

    ({ session, window } = await start(library.home.env));
    await until(async () => (await editorText(session))?.includes("an idea typed at once"), "Idea reopened with its text after the restart", 60000);
  }, 300_000);
});
