// The one way a transfer check refuses: an error carrying its reason.
export class TransferCheckError extends Error {}

export function check(condition: unknown, message: string): asserts condition {
  if (!condition) throw new TransferCheckError(message);
}

export const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);
export const text = (v: unknown): v is string => typeof v === "string";
