// A folder listing as the page receives it: from the call of
// read_directory_v2 until the page holds the parsed tree, against `find`
// walking the same tree, the two taking turns in one run. Beside it, what
// the answer as plain JSON text would cost the page: the bare scheme
// moving that many bytes, and parsing that text. Prints the figures;
// asserts nothing.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { AppSession, makeAppHome, seedGrantedWorkspace } from "../e2e/app_session";

const ROUNDS = 15;

let session: AppSession;
let workspace: string;

beforeAll(async () => {
  const home = makeAppHome();
  workspace = seedGrantedWorkspace(home, "velmar-listing-bench-");
  session = await AppSession.start(home.env);
});
afterAll(async () => session?.quit());

// `folders` folders of 99 notes each, as the core's own bench lists them.
function makeTree(folders: number): string {
  const tree = join(workspace, `tree-${folders}`);
  const note = `# note\n\n${"x".repeat(300)}\n`;
  for (let d = 0; d < folders; d++) {
    const folder = join(tree, `folder-${d}`);
    mkdirSync(folder, { recursive: true });
    for (let f = 0; f < 99; f++) writeFileSync(join(folder, `note-${f}.md`), note);
  }
  return tree;
}

// `find`'s own time, as the shell measures it, without the cost of this
// large process starting a child.
function findMs(tree: string): number {
  const out = execFileSync("bash", ["-c", 'TIMEFORMAT=%3R; { time find "$1" >/dev/null; } 2>&1', "bash", tree], { encoding: "utf8" });
  return Number.parseFloat(out.trim()) * 1000;
}

interface PageTurn {
  listed: number;
  bytes: number;
  bare: number;
  parse: number;
  failure?: string;
}

// One turn in the page: the listing through the bridge, then a bare scheme
// response of its JSON text's size, then parsing that text.
async function pageTurn(tree: string, bytes: number): Promise<PageTurn> {
  return session.executeAsync(
    `const [path, bytes, done] = arguments;
     const I = window.__VELMAR_INTERNALS__;
     (async () => {
       let t = performance.now();
       const value = await I.invoke("read_directory_v2", { path, includeHidden: false });
       const listed = performance.now() - t;
       const text = JSON.stringify(value);
       let bare = 0;
       if (bytes > 0) {
         t = performance.now();
         const got = await fetch("velmar-bench://localhost/bytes?n=" + bytes).then((r) => r.text());
         bare = performance.now() - t;
         if (got.length !== bytes) throw new Error("short response");
       }
       t = performance.now();
       JSON.parse(text);
       const parse = performance.now() - t;
       return { listed, bytes: new TextEncoder().encode(text).length, bare, parse };
     })().then(done, (e) => done({ listed: -1, bytes: 0, bare: 0, parse: 0, failure: String(e && e.message || e) }));`,
    tree,
    bytes,
  );
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1]!;

it("lists 10,000 and 100,000 entries as the page receives them, beside find", { timeout: 900_000 }, async () => {
  await session.command("POST", "/timeouts", { script: 300_000 });
  for (const folders of [100, 1000]) {
    const tree = makeTree(folders);
    const first = await pageTurn(tree, 0);
    if (first.failure !== undefined) throw new Error(`listing failed: ${first.failure}`);
    findMs(tree);
    const listed: number[] = [];
    const bare: number[] = [];
    const parse: number[] = [];
    const find: number[] = [];
    for (let i = 0; i < ROUNDS; i++) {
      const turn = await pageTurn(tree, first.bytes);
      if (turn.failure !== undefined) throw new Error(`listing failed: ${turn.failure}`);
      listed.push(turn.listed);
      bare.push(turn.bare);
      parse.push(turn.parse);
      find.push(findMs(tree));
    }
    const ours = median(listed);
    const peer = median(find);
    console.log(
      `read_directory_v2 ${folders * 100} entries as the page receives it: median ${ours.toFixed(2)} ms, find ${peer.toFixed(2)} ms, ratio ${(ours / peer).toFixed(2)}` +
        ` (as JSON text ${(first.bytes / 1e6).toFixed(2)} MB, which the bare scheme moves in ${median(bare).toFixed(2)} ms and JSON.parse reads in ${median(parse).toFixed(2)} ms; load average ${loadAverage()})`,
    );
  }
});

function loadAverage(): string {
  return readFileSync("/proc/loadavg", "utf8").split(" ")[0]!;
}
