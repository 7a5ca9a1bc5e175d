// The median time of `rounds` runs, in milliseconds, after unmeasured
// warm-up runs so that the compiler's warm-up does not count.
export function median(rounds: number, run: () => void, warmUp = 10): number {
  for (let i = 0; i < Math.min(rounds, warmUp); i += 1) run();
  const times: number[] = [];
  for (let i = 0; i < rounds; i += 1) {
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)]!;
}
