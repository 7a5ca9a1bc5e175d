import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, seedGrantedWorkspace, until, type AppHome } from "./app_session";


const WATCH_EVENT = "velmar-native-watch-event";


// Changes made by an outside program, as a user's shell would.
const sh = (script: string, cwd: string) => {
  const done = spawnSync("sh", ["-c", script], { cwd });
  if (done.status !== 0) throw new Error(`${script}: ${done.stderr}`);
};

describe("search and file watching from the page", () => {
  let home: AppHome;
  let root: string;
  let session: AppSession;

  beforeAll(async () => {
    home = makeAppHome();
    root = seedGrantedWorkspace(home, "velmar-search-");
    mkdirSync(join(root, "notes"));
    writeFileSync(join(root, "Budget.md"), "# Budget\nnothing else\n");
    writeFileSync(join(root, "notes", "plan.md"), "---\ntasks:\n  - Review the budget\n---\nThe quarterly plan\n");
    session = await AppSession.start(home.env);
    await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const I = window.__VELMAR_INTERNALS__;
       window.__watchEvents = [];
       const handler = I.transformCallback((e) => window.__watchEvents.push(e.payload));
       I.invoke("plugin:event|listen", { event: arguments[0], target: { kind: "Any" }, handler }).then(done, done);`,
      WATCH_EVENT,
    );
  }, 90000);
  afterAll(async () => session?.quit());

  const watchEvents = (): Promise<any[]> => session.execute("return window.__watchEvents;");
  const clearEvents = () => session.execute("window.__watchEvents = [];");

  it("searches granted folders and refuses others", async () => {
    const reply = await session.invoke("search_files_v2", { requestId: "file-search-1", folderPaths: [root], query: "budget" });
    expect(reply).toEqual({
      ok: {
        requestId: "file-search-1",
        results: expect.arrayContaining([
          { path: join(root, "Budget.md"), name: "Budget.md", matches: ["name", "content"] },
          { path: join(root, "notes", "plan.md"), name: "plan.md", matches: ["tasks"] },
        ]),
        partial: false,
        warnings: 0,
      },
    });
    expect(await session.invoke("search_files_v2", { requestId: "r", folderPaths: [], query: "x" })).toEqual({
      err: { code: "invalid_argument", message: "Search requires between 1 and 32 roots" },
    });
    const outside = realpathSync(mkdtempSync(join(tmpdir(), "velmar-outside-")));
    expect(await session.invoke("search_files_v2", { requestId: "r", folderPaths: [outside], query: "x" })).toMatchObject({
      err: { code: "access_denied" },
    });
    expect(await session.invoke("cancel_search", { requestId: "not-running" })).toEqual({ ok: false });
  });

  it("answers term searches with hits per term and a snippet", async () => {
    const reply = await session.invoke("quick_search_files", {
      requestId: "quick-search-1-0",
      folderPaths: [join(root, "notes")],
      terms: ["quarterly", "review"],
    });
    expect(reply).toEqual({
      ok: {
        requestId: "quick-search-1-0",
        results: [
          {
            path: join(root, "notes", "plan.md"),
            name: "plan.md",
            hits: [["content"], ["tasks"]],
            snippet: { kind: "content", text: "The quarterly plan" },
          },
        ],
        partial: false,
        warnings: 0,
      },
    });
  });

  it("sends outside changes under a watched folder to the window that asked", async () => {
    expect(await session.invoke("watch_paths_v2", { watchId: "sidebar-1", paths: [root], recursive: true })).toEqual({ ok: null });
    const expectEvent = async (change: string, type: unknown, paths: string[]) => {
      await clearEvents();
      sh(change, root);
      const events = await until(async () => {
        const got = await watchEvents();
        return got.length > 0 ? got : null;
      }, change, 30000, 50);
      expect(events).toEqual([{ watchId: "sidebar-1", events: [{ type, paths, attrs: {} }] }]);
    };
    await expectEvent("echo more >> Budget.md", { modify: { kind: "data", mode: "any" } }, [join(root, "Budget.md")]);
    await expectEvent("mv Budget.md Money.md", { modify: { kind: "rename", mode: "both" } }, [
      join(root, "Budget.md"),
      join(root, "Money.md"),
    ]);
    await expectEvent("mkdir archive", { create: { kind: "folder" } }, [join(root, "archive")]);
    await expectEvent("rm Money.md", { remove: { kind: "file" } }, [join(root, "Money.md")]);

    expect(await session.invoke("watch_paths_v2", { watchId: "sidebar-1", paths: [root] })).toEqual({
      err: { code: "already_exists", path: "sidebar-1" },
    });
    expect(await session.invoke("cancel_watch", { watchId: "sidebar-1" })).toEqual({ ok: true });
    // A second watch on the same folder is the barrier: once it has told of
    // the change, a watch still alive would have told of it too.
    expect(await session.invoke("watch_paths_v2", { watchId: "barrier-1", paths: [root], recursive: true })).toEqual({ ok: null });
    await clearEvents();
    sh("echo late > late.md", root);
    await until(async () => (await watchEvents()).some((e) => e.watchId === "barrier-1"), "the barrier watch's event", 30000, 50);
    expect((await watchEvents()).filter((e) => e.watchId !== "barrier-1")).toEqual([]);
    expect(await session.invoke("cancel_watch", { watchId: "barrier-1" })).toEqual({ ok: true });
    expect(await session.invoke("cancel_watch", { watchId: "sidebar-1" })).toEqual({ ok: false });
  });
});
