// Native answers checked before the chat uses them.

export const record = (value: unknown): Record<string, unknown> => (typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {});

export function answerOf<T>(value: unknown, check: (v: Record<string, unknown>) => T | null, command: string): T {
  const checked = check(record(value));
  if (checked === null) throw new Error(`The answer of ${command} was not understood.`);
  return checked;
}
