// The text of an envelope, as JSON.stringify writes it. Every save writes the
// whole state; a data member that is the very object the last save wrote
// (the codec's cache hands its repair back while the value is unchanged) is
// not printed again: a 10,000-node tree took most of a save to print.
import type { AppStateCodecCache } from "./normalize";

type Members = Record<string, unknown>;

/** An object JSON.stringify writes member by member, with nothing of its own to say. */
function plainMembers(value: unknown): value is Members {
  return typeof value === "object" && value !== null && Object.getPrototypeOf(value) === Object.prototype && typeof (value as Members).toJSON !== "function";
}

/** `JSON.stringify(members)`, each member's text given by `text` (undefined leaves it out, as JSON does). */
function membersText(members: Members, text: (key: string, value: unknown) => string | undefined): string {
  let out = "";
  for (const key of Object.keys(members)) {
    const written = text(key, members[key]);
    if (written !== undefined) out += `${out === "" ? "" : ","}${JSON.stringify(key)}:${written}`;
  }
  return `{${out}}`;
}

export function envelopeText(envelope: Members, cache?: AppStateCodecCache): string {
  if (cache === undefined || !plainMembers(envelope) || !plainMembers(envelope.data)) return JSON.stringify(envelope);
  const before = cache.texts;
  const written = new Map<string, { value: object; text: string }>();
  const memberText = (key: string, value: unknown): string | undefined => {
    if (typeof value !== "object" || value === null) return JSON.stringify(value);
    const known = before.get(key);
    const text = known !== undefined && known.value === value ? known.text : JSON.stringify(value);
    written.set(key, { value, text });
    return text;
  };
  const text = membersText(envelope, (key, value) => (key === "data" ? membersText(value as Members, memberText) : JSON.stringify(value)));
  cache.texts = written;
  return text;
}
