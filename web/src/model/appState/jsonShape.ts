// A value as it reads back after JSON.stringify and JSON.parse, without the
// print and the parse: a decoded state's envelope is made of its data this way
// (printing and parsing a 10,000-node tree took longer than all its repairs).

const OMIT = Symbol("omitted member");

/**
 * `JSON.parse(JSON.stringify(value))` for a plain object: dates become their
 * text, undefined members go, undefined list entries and numbers JSON cannot
 * write become null. Every object and list that would read back the same is
 * the same object, so the result shares them with `value` and holders must
 * not change it, as they must not change the data it was made of.
 */
export function jsonShapedObject(value: Record<string, unknown>): Record<string, unknown> {
  const shaped = shapedValue(value);
  if (typeof shaped !== "object" || shaped === null || Array.isArray(shaped)) throw new TypeError("Not a JSON object.");
  return shaped as Record<string, unknown>;
}

function shapedValue(value: unknown): unknown {
  switch (typeof value) {
    case "string":
    case "boolean":
      return value;
    case "number":
      return Number.isFinite(value) ? value + 0 : null; // -0 is written 0
    case "undefined":
    case "function":
    case "symbol":
      return OMIT;
    case "bigint":
      throw new TypeError("A BigInt cannot be written as JSON.");
  }
  if (value === null) return null;
  const proto = Object.getPrototypeOf(value) as unknown;
  const plainJson = typeof (value as { toJSON?: unknown }).toJSON !== "function";
  if (proto === Array.prototype && plainJson) return shapedArray(value as unknown[]);
  if (proto === Object.prototype && plainJson) return shapedMembers(value as Record<string, unknown>);
  // Dates and anything else: exactly as JSON writes and reads them.
  const text = JSON.stringify(value);
  return text === undefined ? OMIT : (JSON.parse(text) as unknown);
}

function shapedArray(list: unknown[]): unknown[] {
  let out: unknown[] | undefined;
  for (let i = 0; i < list.length; i += 1) {
    // A hole reads as undefined, which is written null, so it is copied too.
    const item = list[i];
    let next = shapedValue(item);
    if (next === OMIT) next = null;
    if (out === undefined && !Object.is(next, item)) out = list.slice(0, i);
    out?.push(next);
  }
  return out ?? list;
}

function shapedMembers(members: Record<string, unknown>): Record<string, unknown> {
  // Entries, not assignments, so that a member named "__proto__" stays a member.
  let kept: [string, unknown][] | undefined;
  let i = 0;
  for (const key in members) {
    if (!Object.hasOwn(members, key)) continue;
    const item = members[key];
    const next = shapedValue(item);
    if (!Object.is(next, item)) kept ??= Object.entries(members).slice(0, i);
    if (next !== OMIT) kept?.push([key, next]);
    i += 1;
  }
  return kept ? Object.fromEntries(kept) : members;
}
