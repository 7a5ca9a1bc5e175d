// The page's script samples over a stretch of time, read through the
// engine's inspector (the sampler takes one about every millisecond), summed
// by function (self and total) and by stack.
import { until } from "../e2e/app_session";
import type { Inspector } from "./inspector";

interface Frame {
  name: string;
  url: string;
  line: number;
}

const key = (f: Frame) => `${f.name || "(anonymous)"} ${f.url.split("/").pop()}:${f.line}`;

function summarise(samples: { stackTraces: { stackFrames: Frame[] }[] }): string {
  const self = new Map<string, number>();
  const total = new Map<string, number>();
  const stacks = new Map<string, number>();
  const add = (map: Map<string, number>, k: string) => map.set(k, (map.get(k) ?? 0) + 1);
  for (const { stackFrames: frames } of samples.stackTraces) {
    if (frames[0]) add(self, key(frames[0]));
    for (const k of new Set(frames.map(key))) add(total, k);
    add(stacks, frames.slice(0, 14).map((f) => `${f.name || "?"}:${f.line}`).join(" < "));
  }
  const top = (map: Map<string, number>, count: number) =>
    [...map].sort((a, b) => b[1] - a[1]).slice(0, count).map(([k, ms]) => `  ${String(ms).padStart(6)} ms ${k}`);
  return [`${samples.stackTraces.length} samples`, "self:", ...top(self, 40), "total:", ...top(total, 40), "stacks:", ...top(stacks, 25)].join("\n");
}

/** Starts sampling; `stop` ends it and gives the summary. */
export async function startProfile(page: Inspector): Promise<{ stop(): Promise<string> }> {
  let samples: any = null;
  page.on("ScriptProfiler.trackingComplete", (params) => (samples = params.samples));
  await page.call("ScriptProfiler.startTracking", { includeSamples: true });
  return {
    async stop() {
      await page.call("ScriptProfiler.stopTracking");
      await until(() => samples, "the profile", 60_000, 100);
      return summarise(samples);
    },
  };
}
