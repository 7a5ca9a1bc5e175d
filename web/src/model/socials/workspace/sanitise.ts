// Service texts (errors, statuses, messages) as the workspace shows them:
// one line, short, and never carrying a credential that a service echoed.

const REDACTED = "[redacted]";
const SECRET_NAME = String.raw`[A-Za-z0-9_.-]*(?:api[_-]?key|authorization|credential|secret|token)[A-Za-z0-9_.-]*`;
const RULES: [RegExp, string][] = [
  // Keys shaped like the service's own.
  [/\bsk_[A-Za-z0-9]{16,}/g, REDACTED],
  [/\b(Bearer)\s+[A-Za-z0-9._~+/=-]+/gi, `$1 ${REDACTED}`],
  // A secret's value in a web address, signatures included.
  [new RegExp(String.raw`([?&](?:${SECRET_NAME}|[A-Za-z0-9_.-]*signature|sig)=)[^&#\s]*`, "gi"), `$1${REDACTED}`],
  // name=value or name: value, quoted or not.
  [new RegExp(String.raw`\b(${SECRET_NAME})(["']?\s*[:=]\s*)(?!Bearer\s)(?!\[redacted\])("[^"]*"|'[^']*'|[^\s,;&]+)`, "gi"), `$1$2${REDACTED}`],
];

export function sanitiseServiceText(text: string, limit = 280): string {
  let out = text.replace(/[\u0000-\u001f\u007f-\u009f]/g, " ");
  for (const [pattern, replacement] of RULES) out = out.replace(pattern, replacement);
  out = out.replace(/\s+/g, " ").trim();
  const chars = [...out];
  return chars.length > limit ? `${chars.slice(0, limit - 1).join("")}…` : out;
}

/** A status as the service wrote it, cut shorter. */
export const sanitiseStatus = (text: string): string => sanitiseServiceText(text, 80);
