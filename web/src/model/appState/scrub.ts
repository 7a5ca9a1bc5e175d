// Skool credentials never belong in a portable file: strip anything that
// looks like one from the state before it is used or written.
import type { AppStateDiagnostic } from "./types";
import { isObject } from "./values";

const EXACT = ["authtoken", "clientid", "awswaftoken"];
const CONTAINS = ["cookie", "session", "token", "credential", "password", "secret"];

const reduce = (key: string) => key.toLowerCase().replace(/[^a-z0-9]/g, "");

function isCredentialKey(reduced: string): boolean {
  const rest = reduced.startsWith("skool") ? reduced.slice(5) : reduced;
  return EXACT.includes(rest) || CONTAINS.some((word) => rest.includes(word));
}

export const SCRUB_MESSAGE = "Credential-shaped Skool data was removed from portable app state.";

/** A copy without credential-shaped Skool members; the same value when there were none. */
export function scrubSkool(value: unknown, path: (string | number)[], diagnostics: AppStateDiagnostic[], underSkool = false): unknown {
  if (Array.isArray(value)) {
    let changed = false;
    const out = value.map((item, i) => {
      const next = scrubSkool(item, [...path, i], diagnostics, underSkool);
      if (next !== item) changed = true;
      return next;
    });
    return changed ? out : value;
  }
  if (!isObject(value)) return value;
  let changed = false;
  const out: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(value)) {
    const reduced = reduce(key);
    const skool = underSkool || reduced.startsWith("skool");
    if (skool && isCredentialKey(reduced)) {
      diagnostics.push({ code: "repaired_value", severity: "warning", message: SCRUB_MESSAGE, path: [...path, key] });
      changed = true;
      continue;
    }
    const next = scrubSkool(item, [...path, key], diagnostics, skool);
    if (next !== item) changed = true;
    out[key] = next;
  }
  return changed ? out : value;
}
