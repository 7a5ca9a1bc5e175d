import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, seedGrantedWorkspace, type AppHome } from "./app_session";

// The entry token as coreutils sees the folder (directories count size 0).
function folderToken(path: string): string {
  const [kind, , mtime, dev, ino] = execFileSync("stat", ["-c", "%F:%s:%.9Y:%d:%i", path], { encoding: "utf8" })
    .trim()
    .split(":");
  const text = `${kind}:0:${mtime.replace(".", "")}:${dev}:${ino}`;
  return execFileSync("sha256sum", { input: text, encoding: "utf8" }).slice(0, 64);
}

describe("project layout commands in the running app", () => {
  let home: AppHome;
  let root: string;
  let session: AppSession;

  beforeAll(async () => {
    home = makeAppHome();
    const granted = seedGrantedWorkspace(home, "velmar-layout-");
    root = join(granted, "Velmar");
    mkdirSync(join(root, "Plans -- Project"), { recursive: true });
    writeFileSync(
      join(root, "Plans -- Project", ".velmar-project.json"),
      JSON.stringify({ schemaVersion: 1, kind: "project", id: "plans" }, null, 2) + "\n",
    );
    session = await AppSession.start(home.env);
  }, 90000);
  afterAll(async () => session?.quit());

  it("scans a granted root for its Projects", async () => {
    const scan = await session.invoke("scan_project_layout_markers_v1", { rootPath: root });
    expect(scan.ok).toEqual({
      rootPath: root,
      rootEntryToken: folderToken(root),
      projects: [{ id: "plans", folderPath: join(root, "Plans -- Project"), entryToken: folderToken(join(root, "Plans -- Project")) }],
      groups: [],
      issues: [],
    });
  });

  it("runs recovery and answers the root's token; refuses roots outside the grants", async () => {
    expect(await session.invoke("recover_project_layout_transactions_v1", { rootPath: root })).toEqual({ ok: folderToken(root) });
    const outside = realpathSync(mkdtempSync(join(tmpdir(), "velmar-outside-")));
    expect((await session.invoke("scan_project_layout_markers_v1", { rootPath: outside })).err).toMatchObject({
      code: "access_denied",
    });
  });
});
