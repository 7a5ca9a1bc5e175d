// Everyday file operations from the running app's menus: duplicating a
// Folder's document beside it, and adding documents to the Inbox.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, chooseFromMenu, makeAppHome, until, type AppHome } from "./app_session";

const PLAN = "# Plan\n\nThe first steps.\n";

describe("file operations", () => {
  let home: AppHome;
  let dir: string;
  let session: AppSession;
  const path = (name: string) => join(dir, "Work", name);
  const saved = () => JSON.parse(readFileSync(join(home.env.XDG_CONFIG_HOME, "com.velmar.app", "appstate.json"), "utf8")).data;
  const folderRow = (file: string) => `[data-group-file="${file}"]`;

  beforeAll(async () => {
    home = makeAppHome();
    dir = join(home.home, "Documents", "Velmar");
    mkdirSync(join(dir, "Work"), { recursive: true });
    writeFileSync(path("Plan.md"), PLAN);
    writeFileSync(path("Later.md"), "# Later\n");
    const config = join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
    mkdirSync(config, { recursive: true, mode: 0o700 });
    const group = { id: "g-work", name: "Work", filePaths: [path("Plan.md"), path("Later.md")], createdAt: "2026-01-01T00:00:00.000Z", folderPath: "", projectId: null };
    writeFileSync(
      join(config, "appstate.json"),
      JSON.stringify({
        schemaVersion: 2,
        data: {
          homeFolder: dir,
          expandedGroups: ["g-work"],
          projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [group], disconnectedGroups: [], activeProjectIds: [] },
        },
      }),
    );
    session = await AppSession.start(home.env, [path("Later.md")]);
  }, 120000);
  afterAll(async () => session?.quit());

  it("duplicates a Folder's document beside it and lists the copy right after it", async () => {
    await chooseFromMenu(session, folderRow(path("Plan.md")), "Duplicate");
    const copy = path("Plan copy.md");
    await until(() => {
      try {
        return readFileSync(copy, "utf8") === PLAN;
      } catch {
        return false;
      }
    }, "the copy on disk", 30000);
    await until(() => saved().projectLayout?.fileGroups?.[0]?.filePaths?.length === 3, "the saved Folder with the copy", 30000);
    expect(saved().projectLayout.fileGroups[0].filePaths).toEqual([path("Plan.md"), copy, path("Later.md")]);
    expect(readFileSync(path("Plan.md"), "utf8")).toBe(PLAN);
  });

  it("adds a document to the Inbox as a link, once", async () => {
    await chooseFromMenu(session, folderRow(path("Later.md")), "Add to Inbox");
    await until(() => (saved().inboxLinks ?? []).includes(path("Later.md")), "the saved Inbox link", 30000);
    await chooseFromMenu(session, folderRow(path("Later.md")), "Remove from Inbox");
    await until(() => !(saved().inboxLinks ?? []).includes(path("Later.md")), "the link removed", 30000);
  });
});
