// The right panel in a Folder view in the running app: the other files'
// tasks as groups around the open file's, and a change written to its file.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, until, type AppHome } from "./app_session";

const withTask = (id: string, content: string, body: string) => `---
tasks:
  - id: ${id}
    content: ${content}
    completed: false
    createdAt: 2026-03-01T10:00:00.000Z
---
${body}
`;

describe("the right panel's Folder view", () => {
  let home: AppHome;
  let dir: string;
  let session: AppSession;
  const path = (name: string) => join(dir, "Work", `${name}.md`);

  beforeAll(async () => {
    home = makeAppHome();
    dir = join(home.home, "Documents", "Velmar");
    mkdirSync(join(dir, "Work"), { recursive: true });
    writeFileSync(path("Alpha"), withTask("task-a", "Order chairs", "# Alpha\n"));
    writeFileSync(path("Beta"), withTask("task-b", "Book the room", "# Beta\n"));
    writeFileSync(path("Gamma"), withTask("task-c", "Print the menus", "# Gamma\n"));
    const config = join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
    mkdirSync(config, { recursive: true, mode: 0o700 });
    const group = { id: "g-work", name: "Work", filePaths: [path("Alpha"), path("Beta"), path("Gamma")], createdAt: "2026-01-01T00:00:00.000Z", folderPath: "", projectId: null };
    writeFileSync(
      join(config, "appstate.json"),
      JSON.stringify({
        schemaVersion: 2,
        data: {
          homeFolder: dir,
          rightPanelView: "folder",
          rightPanelTab: "tasks",
          projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [group], disconnectedGroups: [], activeProjectIds: [] },
        },
      }),
    );
    session = await AppSession.start(home.env, [path("Beta")]);
  }, 120000);
  afterAll(async () => session?.quit());

  it("lists the other files' tasks as groups above and below the open file's", async () => {
    const groups = () => session.execute("return [...document.querySelectorAll('.panel-group__name')].map((n) => n.textContent);");
    await until(async () => (await groups()).length === 2, "the two other files' groups", 30000);
    expect(await groups()).toEqual(["Alpha", "Gamma"]);
    expect(await session.execute("return document.querySelector('.panel-view-switcher__pill').textContent;")).toContain("Folder view · 3 files");
    expect(await session.execute("return document.querySelector('.side-panel').textContent;")).toContain("Book the room");
  });

  it("writes a task ticked in another file's group to that file", async () => {
    await session.click(`.panel-group[data-group-path="${path("Gamma")}"] input[type=checkbox]`);
    await until(() => /completed: true/.test(readFileSync(path("Gamma"), "utf8")), "the ticked task written", 30000);
    expect(readFileSync(path("Alpha"), "utf8")).toBe(withTask("task-a", "Order chairs", "# Alpha\n"));
  });
});
