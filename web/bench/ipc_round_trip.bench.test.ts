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
