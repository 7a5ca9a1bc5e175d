// Skool credentials never belong in a portable file: strip anything that
// looks like one from the state before it is used or written.
import type { AppStateDiagnostic } from "./types";
import { isObject } from "./values";

const EXACT = ["authtoken", "clientid", "awswaftoken"];
const CONTAINS = ["cookie", "session", "token", "credential", "password", "secret"];

// A state's members repeat a few names over and over (a tree's thousands of
// nodes share four), so each name is reduced once; the memo is emptied when
// full, as keys of maps (paths, ids) are unbounded.
const REDUCED_LIMIT = 4096;
const reducedKeys = new Map<string, string>();

function reduce(key: string): string {
  let reduced = reducedKeys.get(key);
  if (reduced === undefined) {
    reduced = key.toLowerCase().replace(/[^a-z0-9]/g, "");
    if (reducedKeys.size >= REDUCED_LIMIT) reducedKeys.clear();
    reducedKeys.set(key, reduced);
  }
  return reduced;
}

function isCredentialKey(reduced: string): boolean {
  const rest = reduced.startsWith("skool") ? reduced.slice(5) : reduced;
  return EXACT.includes(rest) || CONTAINS.some((word) => rest.includes(word));
}

export const SCRUB_MESSAGE = "Credential-shaped Skool data was removed from portable app state.";

/** A copy without credential-shaped Skool members; the same value when there were none. */
export function scrubSkool(value: unknown, path: (string | number)[], diagnostics: AppStateDiagnostic[]): unknown {
  // The path is one stack, copied only into a diagnostic: the walk runs on every save over long path lists.
  return scrubValue(value, [...path], diagnostics, false);
}

function scrubValue(value: unknown, path: (string | number)[], diagnostics: AppStateDiagnostic[], underSkool: boolean): unknown {
  if (typeof value !== "object" || value === null) return value;
  if (Array.isArray(value)) {
    let out: unknown[] | undefined;
    for (let i = 0; i < value.length; i += 1) {
      const item: unknown = value[i];
      path.push(i);
      const next = scrubValue(item, path, diagnostics, underSkool);
      path.pop();
      if (next !== item && out === undefined) out = value.slice(0, i);
      out?.push(next);
    }
    return out ?? value;
  }
  if (!isObject(value)) return value;
  // Entries, not assignments, so that a member named "__proto__" stays a member.
  // The members before the first change are listed only once one is seen: an
  // object without credentials (nearly every one) is walked without copies.
  let kept: [string, unknown][] | undefined;
  let i = 0;
  for (const key in value) {
    if (!Object.hasOwn(value, key)) continue;
    const item = value[key];
    const reduced = reduce(key);
    const skool = underSkool || reduced.startsWith("skool");
    if (skool && isCredentialKey(reduced)) {
      diagnostics.push({ code: "repaired_value", severity: "warning", message: SCRUB_MESSAGE, path: [...path, key] });
      kept ??= Object.entries(value).slice(0, i);
      continue;
    }
    path.push(key);
    const next = scrubValue(item, path, diagnostics, skool);
    path.pop();
    if (next !== item) kept ??= Object.entries(value).slice(0, i);
    kept?.push([key, next]);
    i += 1;
  }
  return kept ? Object.fromEntries(kept) : value;
}
