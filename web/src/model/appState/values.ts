// Small checks and repairs shared by the app-state keys and records.

export type Json = Record<string, unknown>;

export function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date);
}

export function isNonEmptyString(value: unknown): value is string {
  return typeof value === "string" && value.length > 0;
}

export function isAbsolutePath(value: unknown): value is string {
  return typeof value === "string" && value.startsWith("/") && !value.includes("\0");
}

/** Strings only, each once, first occurrence kept. */
export function uniqueStrings(value: unknown, accept: (s: string) => boolean = () => true): string[] {
  if (!Array.isArray(value)) return [];
  return [...new Set(value.filter((v): v is string => typeof v === "string" && accept(v)))];
}

export function uniqueBy<T>(items: readonly T[], key: (item: T) => string): T[] {
  const seen = new Set<string>();
  return items.filter((item) => {
    const k = key(item);
    if (seen.has(k)) return false;
    seen.add(k);
    return true;
  });
}

/** Maps list entries through `repair`, dropping entries it rejects (undefined). */
export function repairList<T>(value: unknown, repair: (entry: unknown) => T | undefined): T[] {
  if (!Array.isArray(value)) return [];
  return value.map(repair).filter((v): v is T => v !== undefined);
}

/** The first `limit` characters, never cutting a character written as two UTF-16 units in half. */
export function firstChars(text: string, limit: number): string {
  if (text.length <= limit) return text;
  return Array.from(text.slice(0, limit * 2)).slice(0, limit).join("");
}

export function choice<T extends string>(value: unknown, values: readonly T[]): T {
  return values.includes(value as T) ? (value as T) : values[0]!;
}

export function clampNumber(value: unknown, fallback: number, min: number, max: number, integer = false): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  const n = integer ? Math.trunc(value) : value;
  return Math.min(max, Math.max(min, n));
}

/** A real calendar date written YYYY-MM-DD. */
export function isDayKey(value: unknown): value is string {
  if (typeof value !== "string" || !/^\d{4}-\d{2}-\d{2}$/.test(value)) return false;
  const [y, m, d] = value.split("-").map(Number) as [number, number, number];
  const date = new Date(Date.UTC(y, m - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === m - 1 && date.getUTCDate() === d;
}

export const EPOCH_ISO = "1970-01-01T00:00:00.000Z";

/** A date value or a string that parses as one; else the epoch. */
export function toDate(value: unknown): Date {
  if (value instanceof Date && !Number.isNaN(value.getTime())) return value;
  if (typeof value === "string") {
    const parsed = new Date(value);
    if (!Number.isNaN(parsed.getTime())) return parsed;
  }
  return new Date(EPOCH_ISO);
}

function asInstant(value: unknown): number | undefined {
  if (value instanceof Date) return value.getTime();
  if (typeof value === "string") {
    const t = Date.parse(value);
    return Number.isNaN(t) ? undefined : t;
  }
  return undefined;
}

/** Deep equality where a date equals a string naming the same instant. */
export function sameStateValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a instanceof Date || b instanceof Date) {
    const ta = asInstant(a);
    return ta !== undefined && ta === asInstant(b);
  }
  // Loops rather than filtered copies: every load compares the whole stored state with its repair.
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (i in a && !sameStateValue(a[i], b[i])) return false;
    return true;
  }
  if (isObject(a) && isObject(b)) {
    let defined = 0;
    for (const key of Object.keys(a)) {
      if (a[key] === undefined) continue;
      defined++;
      if (!Object.hasOwn(b, key) || !sameStateValue(a[key], b[key])) return false;
    }
    for (const key of Object.keys(b)) if (b[key] !== undefined) defined--;
    return defined === 0;
  }
  return Number.isNaN(a) && Number.isNaN(b);
}

/**
 * Whether two values are copies of each other, member for member and in the
 * same order, as strictly as the codec can tell apart: plain objects, lists
 * and dates only; minus zero is not zero. Anything else is the same only as itself.
 */
export function identicalValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  const proto = Object.getPrototypeOf(a) as unknown;
  if (proto !== Object.getPrototypeOf(b)) return false;
  if (proto === Array.prototype) {
    const [x, y] = [a as unknown[], b as unknown[]];
    // Only the entries count: nothing the codec does reads other members of a list.
    if (x.length !== y.length) return false;
    for (let i = 0; i < x.length; i++) if (i in x !== i in y || !identicalValue(x[i], y[i])) return false;
    return true;
  }
  if (proto === Date.prototype) return Object.is((a as Date).getTime(), (b as Date).getTime()) && Object.keys(a).length === 0 && Object.keys(b).length === 0;
  if (proto !== Object.prototype) return false;
  const [x, y] = [a as Json, b as Json];
  const keys = Object.keys(x);
  const others = Object.keys(y);
  if (keys.length !== others.length) return false;
  for (let i = 0; i < keys.length; i++) {
    const key = keys[i]!;
    if (key !== others[i] || !identicalValue(x[key], y[key])) return false;
  }
  return true;
}

/** Keeps the last `limit` entries of a map, in their order. */
export function lastEntries<T>(entries: [string, T][], limit: number): Record<string, T> {
  return Object.fromEntries(entries.slice(Math.max(0, entries.length - limit)));
}

/** An object of optional members copied only when `keep` accepts them. */
export function pickWhere(source: Json, keys: readonly string[], keep: (value: unknown, key: string) => boolean): Json {
  const out: Json = {};
  for (const key of keys) if (Object.hasOwn(source, key) && keep(source[key], key)) out[key] = source[key];
  return out;
}
