// What image and narration jobs share: polling a core job until it settles or
// the caller's wait has passed.

/** What a tool call tells the job operations about itself. */
export interface ChatJobCall {
  check(): void;
  signal?: AbortSignal;
  origin?: { requestId: string; owner: Record<string, unknown> };
}

export interface JobClock {
  now?: () => number;
  /** Waits a while, or less once the signal aborts. */
  sleep?: (ms: number, signal?: AbortSignal) => Promise<void>;
}

const POLL_MS = 500;
const abortableSleep = (ms: number, signal?: AbortSignal) =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal?.removeEventListener("abort", done);
      resolve();
    }
    signal?.addEventListener("abort", done, { once: true });
  });

/** Asks for the job every half second at most until it no longer runs or `waitMs` has passed; the call is checked after every wait. */
export async function pollJob<J extends { state: string }>(ask: () => Promise<J>, waitMs: number, ctx: ChatJobCall, clock: JobClock): Promise<J> {
  const now = clock.now ?? (() => Date.now());
  const sleep = clock.sleep ?? abortableSleep;
  const deadline = now() + waitMs;
  for (;;) {
    const job = await ask();
    ctx.check();
    const left = deadline - now();
    if (job.state !== "running" || left <= 0) return job;
    await sleep(Math.min(POLL_MS, left), ctx.signal);
    ctx.check();
  }
}
