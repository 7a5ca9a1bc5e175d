// Command round trips from the page against the bare custom-scheme round
// trip, measured in the same run of the real executable, the two sides
// taking turns. Prints medians and their ratio; asserts nothing about speed.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, it } from "vitest";
import { AppSession, makeAppHome, seedGrantedWorkspace } from "../e2e/app_session";

const ROUNDS_SMALL = 400;
const ROUNDS_LARGE = 40;
const MIB = 1024 * 1024;

let session: AppSession;
let workspace: string;

beforeAll(async () => {
  const home = makeAppHome();
  workspace = seedGrantedWorkspace(home, "velmar-ipc-bench-");
  session = await AppSession.start(home.env);
});
afterAll(async () => session?.quit());

// The page-side loop both measures share: `warm` untimed pairs, then
// `rounds` timed pairs taking turns, answering both medians in milliseconds.
// The page's clock counts whole milliseconds, so each timed turn is `batch`
// calls in a row, divided back to one call.
const ALTERNATE_IN_PAGE = `
  const time = async (call, batch) => {
    const t = performance.now();
    for (let i = 0; i < batch; i++) await call();
    return (performance.now() - t) / batch;
  };
  const median = (v) => v.sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const alternate = async (command, bare, warm, rounds, batch) => {
    for (let i = 0; i < warm; i++) { await command(); await bare(); }
    const ours = [], floor = [];
    for (let i = 0; i < rounds; i++) {
      ours.push(await time(command, batch));
      floor.push(await time(bare, batch));
    }
    return [median(ours), median(floor)];
  };`;

// Runs `rounds` sequential commands carrying `bytes` of padding, each
// followed by a bare echo of the same body, and returns both medians in
// milliseconds: the sides take turns, so a change in machine load reaches
// both. The echo carries the body both ways.
async function argumentMedians(bytes: number, rounds: number, batch: number): Promise<[number, number]> {
  return session.executeAsync(
    `const [bytes, rounds, batch, done] = arguments;
     const I = window.__VELMAR_INTERNALS__;
     const pad = "x".repeat(bytes);
     const bare = () => fetch("velmar-bench://localhost/echo", { method: "POST", body: JSON.stringify({ recording: false, pad }) }).then((r) => r.text());
     const command = () => I.invoke("menu_set_recording", { recording: false, pad });
     ${ALTERNATE_IN_PAGE}
     alternate(command, bare, 5, rounds, batch).then(done, () => done([-1, -1]));`,
    bytes,
    rounds,
    batch,
  );
}

const argumentMedianByBytes = new Map<number, [number, number]>();

it("measures command round trips against the bare scheme", async () => {
  for (const [label, bytes, rounds, batch] of [
    ["small", 16, ROUNDS_SMALL, 20],
    ["1 MiB", MIB, ROUNDS_LARGE, 4],
  ] as const) {
    const [command, bare] = await argumentMedians(bytes, rounds, batch);
    argumentMedianByBytes.set(bytes, [command, bare]);
    console.log(
      `${label} argument: command median ${command.toFixed(3)} ms, bare echo (the body both ways) median ${bare.toFixed(3)} ms, ratio ${(command / bare).toFixed(2)}`,
    );
  }
});

// Answers as the page receives them: a text read (its answer is the file's
// text with a short header) against a bare response of as many bytes. The
// two sides take turns, so a change in machine load reaches both.
async function answerMedians(path: string, bytes: number, rounds: number, batch: number): Promise<[number, number]> {
  return session.executeAsync(
    `const [path, bytes, rounds, batch, done] = arguments;
     const I = window.__VELMAR_INTERNALS__;
     const command = () => I.invoke("read_text_file_with_revision", { path }).then((r) => {
       if (r.text.length !== bytes) throw new Error("short answer");
     });
     const bare = () => fetch("velmar-bench://localhost/bytes?n=" + bytes).then((r) => r.text()).then((t) => {
       if (t.length !== bytes) throw new Error("short response");
     });
     ${ALTERNATE_IN_PAGE}
     alternate(command, bare, 1, rounds, batch).then(done, () => done([-1, -1]));`,
    path,
    bytes,
    rounds,
    batch,
  );
}

it("measures large answers against a bare scheme response", { timeout: 900_000 }, async () => {
  // Nine turns of 64 MiB each way take longer than a script may by default.
  await session.command("POST", "/timeouts", { script: 600_000 });
  for (const [label, bytes, rounds, batch] of [
    ["1 MiB", MIB, ROUNDS_LARGE, 4],
    ["64 MiB", 64 * MIB, 7, 1],
  ] as const) {
    const path = join(workspace, `answer-${label.replace(" ", "")}.md`);
    writeFileSync(path, "a".repeat(bytes));
    const [command, bare] = await answerMedians(path, bytes, rounds, batch);
    console.log(
      `${label} answer: read_text_file_with_revision median ${command.toFixed(3)} ms, bare scheme response median ${bare.toFixed(3)} ms, ratio ${(command / bare).toFixed(2)}`,
    );
    const argument = argumentMedianByBytes.get(bytes);
    if (argument) {
      // Both ways through commands: the argument's round trip and the
      // answer's, against the one bare echo that carries the body both ways.
      console.log(
        `${label} both ways: commands ${(argument[0] + command).toFixed(3)} ms, bare echo ${argument[1].toFixed(3)} ms, ratio ${((argument[0] + command) / argument[1]).toFixed(2)}`,
      );
    }
  }
});

// While a 100 MiB argument travels, the window must keep answering: the
// driver's calls go through the same main loop that receives the body.
it("keeps the window answering while a 100 MiB argument is sent", async () => {
  const roundTrip = async () => {
    const t = performance.now();
    await session.execute("return 1");
    return performance.now() - t;
  };
  const idle: number[] = [];
  for (let i = 0; i < 20; i++) idle.push(await roundTrip());
  await session.execute(
    `const I = window.__VELMAR_INTERNALS__;
     window.__bigPad = "x".repeat(${100 * MIB});
     window.__bigDone = false;`,
  );
  // The call that starts the invoke returns once the page has handed the
  // body over; the calls after it wait only for the window.
  const started = performance.now();
  await session.execute(
    `window.__VELMAR_INTERNALS__.invoke("menu_set_recording", { recording: false, pad: window.__bigPad })
       .then(() => "answered", (e) => "failed: " + String(e && e.message || e))
       .then((outcome) => { window.__bigDone = outcome; window.__bigPad = null; });`,
  );
  const handedOver = performance.now() - started;
  const busy: number[] = [];
  while (!(await session.execute("return window.__bigDone"))) busy.push(await roundTrip());
  const total = performance.now() - started;
  const outcome = await session.execute("return window.__bigDone");
  idle.sort((a, b) => a - b);
  console.log(
    `100 MiB argument: ${outcome} after ${total.toFixed(0)} ms, handed over by the page after ${handedOver.toFixed(0)} ms; ` +
      `longest driver round trip after that ${Math.max(0, ...busy).toFixed(1)} ms (${busy.length} calls), idle median ${idle[idle.length >> 1]!.toFixed(1)} ms`,
  );
});

