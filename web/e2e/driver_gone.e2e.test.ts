// An app started by WebDriver whose driver goes away without ending it (the
// driver crashed, or was ended before it killed the app) closes its window as
// a user would: the page saves what was typed and the app exits, instead of
// running on with no one left to end it.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, appProcessIds, makeAppHome, seedGrantedWorkspace, until } from "./app_session";
import { EDITOR, insertInEditor } from "./document_editor";

describe("an app whose driver is gone", () => {
  let session: AppSession | undefined;
  afterEach(async () => {
    await session?.quit();
    session = undefined;
  });

  it("saves the typed text and exits by itself", async () => {
    const home = makeAppHome();
    const root = seedGrantedWorkspace(home, "velmar-driver-gone-");
    const path = join(root, "Kept.md");
    writeFileSync(path, "# Kept\n\nfirst\n");
    session = await AppSession.start(home.env, [path]);
    await until(async () => ((await session!.execute("return document.querySelector(arguments[0])?.textContent ?? '';", EDITOR)) as string).includes("first"), "the document in the editor");
    // Typed, and the driver gone before the text's save is due.
    await insertInEditor(session, "typed ");
    session.killDriver();

    await until(() => (appProcessIds(home.env.HOME).length === 0 ? true : null), "the app to exit after its driver was gone", 60_000);
    expect(readFileSync(path, "utf8")).toContain("typed");
  }, 180_000);
});
