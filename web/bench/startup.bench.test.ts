// Start-up to the first answered command: the product executable from its
// launch until the page's first command (the release smoke probe, sent as the
// page's script starts) has reached the core and is answered, beside a bare
// GTK window whose WebKitGTK page makes one round trip to its own native side
// (native/bench/bare_window_peer.cpp). Both write a marker file on a memory
// file system when that request arrives; the clock runs from the spawn to the
// marker's appearance. The two take turns, each with its own HOME kept across
// rounds (a returning user's start), and every process of a round has ended
// before the next one starts. Prints medians and their ratio; asserts nothing.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, realpathSync, rmSync, watch } from "node:fs";
import { join } from "node:path";
import { it } from "vitest";
import { makeAppHome, processesWithHome, repoRoot, sleep } from "../e2e/app_session";

const ROUNDS = Number(process.env.BENCH_STARTUP_ROUNDS ?? 11);
const PRODUCT = join(repoRoot, "build/test/release/velmar");
const PEER = join(repoRoot, "build/test/velmar-bare-window-peer");
const SHOWN_WITHIN_MS = 60_000;

interface Side {
  label: string;
  env: Record<string, string>;
  home: string;
  command: (marker: string) => [string, string[], Record<string, string>];
  times: number[];
}

async function allEnded(home: string): Promise<void> {
  for (let waited = 0; waited < 30_000; waited += 50) {
    const left = processesWithHome(home);
    if (left.length === 0) return;
    for (const pid of left) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
    await sleep(50);
  }
  throw new Error(`processes with HOME ${home} did not end`);
}

// From the spawn until the marker appears, in milliseconds.
async function launch(side: Side, markers: string, round: number): Promise<number> {
  const name = `${side.label.replace(/\W+/g, "-")}-${round}`;
  const marker = join(markers, name);
  const [program, args, extra] = side.command(marker);
  const seen = new Promise<number>((resolve, reject) => {
    const watcher = watch(markers, (_event, file) => {
      if (file !== name || !existsSync(marker)) return;
      watcher.close();
      clearTimeout(bound);
      resolve(performance.now());
    });
    const bound = setTimeout(() => {
      watcher.close();
      reject(new Error(`${side.label} wrote no marker within ${SHOWN_WITHIN_MS / 1000} s`));
    }, SHOWN_WITHIN_MS);
  });
  const started = performance.now();
  const child = spawn(program, args, { env: { ...process.env, ...side.env, ...extra }, stdio: "ignore", detached: true });
  try {
    return (await seen) - started;
  } finally {
    try {
      process.kill(-child.pid!, "SIGKILL");
    } catch {
      // already gone
    }
    await allEnded(side.home);
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

it("starts to the first answered command beside a bare window with one round trip", async () => {
  // The smoke probe writes its marker only inside the temporary folder, here
  // on a memory file system so that no disk flush is timed on either side.
  const markers = realpathSync(mkdtempSync("/dev/shm/velmar-startup-bench-"));
  const launches: Pick<Side, "label" | "command">[] = [
    { label: "velmar", command: (marker) => [PRODUCT, [], { VELMAR_RELEASE_SMOKE_MARKER: marker }] },
    { label: "bare window", command: (marker) => [PEER, [marker], {}] },
  ];
  const sides: Side[] = launches.map((side) => {
    const home = makeAppHome();
    return { ...side, home: home.home, env: { ...home.env, TMPDIR: markers, NO_AT_BRIDGE: "1" }, times: [] };
  });
  try {
    // The first start of each writes its folders and caches; it is not counted.
    for (const side of sides) await launch(side, markers, -1);
    for (let round = 0; round < ROUNDS; round++) {
      for (let k = 0; k < sides.length; k++) {
        const side = sides[(round + k) % sides.length]!;
        side.times.push(await launch(side, markers, round));
      }
    }
  } finally {
    rmSync(markers, { recursive: true, force: true });
    for (const side of sides) rmSync(side.home, { recursive: true, force: true });
  }
  const [ours, peer] = sides.map((side) => median(side.times));
  for (const side of sides) console.log(`${side.label}: median ${median(side.times).toFixed(0)} ms (${side.times.map((t) => t.toFixed(0)).join(", ")})`);
  console.log(`start-up to the first answered command: velmar / bare window = ${(ours! / peer!).toFixed(2)}`);
}, 900_000);
