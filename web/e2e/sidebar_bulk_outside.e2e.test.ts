// Another program changes the library in bulk while Velmar runs: `cp -a`
// copies in a folder of a few thousand notes, and `rm -rf` takes it away.
// The sidebar shows each result within a bounded wait, a plain new file made
// right after the burst still appears, and the saved state ends up naming
// none of the removed notes.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, it } from "vitest";
import { AppSession, privateDesktop, until } from "./app_session";
import { appStatePath, expectRows, seedLibrary } from "./layout_library";

const NOTES = 5_000;
const tree = (path: string) => `.sidebar-tree .tree-node[data-tree-path="${path}"]`;

describe("the sidebar after another program changes thousands of notes", () => {
  const library = seedLibrary("velmar-bulk-outside-");
  const { home, dir } = library;
  const source = join(home.home, "Outside copy", "Bulk");
  const bulk = join(dir, "Bulk");
  let desktop: ReturnType<typeof privateDesktop>;
  let session: AppSession;

  beforeAll(async () => {
    for (let i = 0; i < NOTES; i++) {
      const folder = join(source, `Shelf ${Math.floor(i / 100)}`);
      if (i % 100 === 0) mkdirSync(folder, { recursive: true });
      writeFileSync(join(folder, `Note ${i}.md`), `# Note ${i}\n`);
    }
    desktop = privateDesktop(home);
    session = await AppSession.start(desktop.env);
    await expectRows(session, { [tree(join(dir, "Alpha -- Project"))]: true }, "the library in the sidebar", 60000);
    // A first outside file shows the watch is live before the burst.
    const canary = join(dir, "Canary.md");
    writeFileSync(canary, "# Canary\n");
    await expectRows(session, { [tree(canary)]: true }, "the first outside file", 60000);
  }, 180_000);
  afterAll(async () => {
    await session?.quit();
    desktop?.stop();
  });

  it("shows a folder of thousands of notes copied in, and a file made right after it", async () => {
    execFileSync("cp", ["-a", source, bulk]);
    const after = join(dir, "After the copy.md");
    writeFileSync(after, "# After\n");
    await expectRows(session, { [tree(bulk)]: true, [tree(after)]: true }, "the copied folder and the file made after it", 20000);
  });

  it("takes the folder away once it is deleted, and forgets every note in it", async () => {
    execFileSync("rm", ["-rf", bulk]);
    await expectRows(session, { [tree(bulk)]: false, [tree(join(dir, "After the copy.md"))]: true }, "the deleted folder gone, the other file kept", 20000);
    await until(() => !readFileSync(appStatePath(home), "utf8").includes(`${bulk}/`), "the saved state without the deleted notes", 20000);
  });
});
