// Command round trips from the page against the bare custom-scheme round
// trip, measured in the same run of the real executable. Prints medians
// and their ratio; asserts nothing about speed.
import { afterAll, beforeAll, it } from "vitest";
import { AppSession, makeAppHome } from "../e2e/app_session";

const ROUNDS_SMALL = 400;
const ROUNDS_LARGE = 40;
const MIB = 1024 * 1024;

let session: AppSession;

beforeAll(async () => {
  session = await AppSession.start(makeAppHome().env);
});
afterAll(async () => session?.quit());

// Runs `rounds` sequential calls of one kind in the page and returns the
// median in milliseconds.
async function median(kind: "bare" | "command", bytes: number, rounds: number): Promise<number> {
  return session.executeAsync(
    `const [kind, bytes, rounds, done] = arguments;
     const I = window.__VELMAR_INTERNALS__;
     const pad = "x".repeat(bytes);
     const call = kind === "bare"
       ? () => fetch("velmar-bench://localhost/echo", { method: "POST", body: JSON.stringify({ recording: false, pad }) }).then((r) => r.text())
       : () => I.invoke("menu_set_recording", { recording: false, pad });
     (async () => {
       for (let i = 0; i < 5; i++) await call();
       const times = [];
       for (let i = 0; i < rounds; i++) {
         const t = performance.now();
         await call();
         times.push(performance.now() - t);
       }
       times.sort((a, b) => a - b);
       done(times[Math.floor(times.length / 2)]);
     })().catch((e) => done(-1));`,
    kind,
    bytes,
    rounds,
  );
}

it("measures command round trips against the bare scheme", async () => {
  for (const [label, bytes, rounds] of [
    ["small", 16, ROUNDS_SMALL],
    ["1 MiB", MIB, ROUNDS_LARGE],
  ] as const) {
    const bare = await median("bare", bytes, rounds);
    const command = await median("command", bytes, rounds);
    console.log(
      `${label}: command median ${command.toFixed(3)} ms, bare scheme median ${bare.toFixed(3)} ms, ratio ${(command / bare).toFixed(2)}`,
    );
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

