// Wall times of scheduled posts: "YYYY-MM-DDTHH:MM[:SS]" read in a time
// zone, valid only when the zone's clock really shows that time (a time
// skipped when the clocks go forward does not exist).

const WALL = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/;
const DAILY = /^([01]\d|2[0-3]):([0-5]\d)$/;
const DAY_MS = 86_400_000;

function formatter(zone: string): Intl.DateTimeFormat {
  return new Intl.DateTimeFormat("en-CA", { timeZone: zone, hourCycle: "h23", year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

/** The wall time an instant shows in a zone (or on the local clock), seconds included. */
export function wallTimeOf(instant: number, zone?: string): string {
  if (!zone) {
    const d = new Date(instant);
    const two = (n: number) => String(n).padStart(2, "0");
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  }
  const parts = Object.fromEntries(formatter(zone).formatToParts(new Date(instant)).map((p) => [p.type, p.value]));
  return `${parts.year}-${parts.month}-${parts.day}T${parts.hour}:${parts.minute}:${parts.second}`;
}

/** The instant of a wall time in a zone, or null when it is not a real time there. */
export function wallTimeInstant(wall: string, zone?: string): number | null {
  const match = WALL.exec(wall);
  if (!match) return null;
  const [year, month, day, hour, minute, second] = match.slice(1).map((n) => Number(n ?? 0)) as [number, number, number, number, number, number];
  const wanted = `${match[1]}-${match[2]}-${match[3]}T${match[4]}:${match[5]}:${match[6] ?? "00"}`;
  let candidates: number[];
  if (!zone) candidates = [new Date(year, month - 1, day, hour, minute, second).getTime()];
  else {
    try {
      formatter(zone);
    } catch {
      return null;
    }
    // The zone's offset near the time, tried at both sides of a change.
    const guess = Date.UTC(year, month - 1, day, hour, minute, second);
    const offsetAt = (instant: number) => Date.parse(`${wallTimeOf(instant, zone)}Z`) - instant;
    candidates = [guess - offsetAt(guess - DAY_MS / 2), guess - offsetAt(guess + DAY_MS / 2), guess - offsetAt(guess)];
  }
  return candidates.find((instant) => !Number.isNaN(instant) && wallTimeOf(instant, zone) === wanted) ?? null;
}

/** The next time the clock shows `time` ("HH:MM") in a zone: today, tomorrow or the day after. */
export function nextOccurrence(time: string, zone: string | undefined, now: number): number {
  if (!DAILY.test(time)) throw new Error(`Invalid schedule time: ${time}`);
  for (let days = 0; days <= 2; days++) {
    const date = wallTimeOf(now + days * DAY_MS, zone).slice(0, 10);
    const instant = wallTimeInstant(`${date}T${time}`, zone);
    if (instant !== null && instant > now) return instant;
  }
  throw new Error(`Could not find the next ${time} in ${zone ?? "the local time zone"}`);
}
