// What the core says about locked files, as the views read it, and the texts
// its answers turn into.

export const MIN_PIN_DIGITS = 4;
export const MAX_PIN_DIGITS = 8;

export type LockedFilesStatus = {
  state: "notSetUp" | "needsPin" | "ready";
  unlocked: boolean;
  pinLength: number | null;
  lockoutRemainingMs: number;
  requiresOwnerAuth: boolean;
  failures: number;
  ownerAuthFresh: boolean;
};

export type UnlockOutcome =
  | { kind: "unlocked" }
  | { kind: "wrong"; attemptsLeftBeforeWait: number }
  | { kind: "wait"; remainingMs: number }
  | { kind: "requiresOwnerAuth" };

export const OWNER_CHECK_UNAVAILABLE = "Password confirmation is unavailable";
export const TOO_MANY_WRONG_PINS = "Too many wrong PINs";

/** The pad's answer to an unlock outcome; a wait is shown by the lockout instead. */
export function unlockAnswer(outcome: UnlockOutcome): string | undefined {
  switch (outcome.kind) {
    case "unlocked":
      return undefined;
    case "wrong": {
      const n = outcome.attemptsLeftBeforeWait;
      if (n > 2 || n < 1) return "Wrong PIN";
      return `Wrong PIN. ${n} more ${n === 1 ? "try" : "tries"} before a wait.`;
    }
    case "wait":
      return "Wrong PIN";
    case "requiresOwnerAuth":
      return TOO_MANY_WRONG_PINS;
  }
}

/** The blocked pad's line while a wait runs; none once it has ended. */
export function lockoutText(lockoutEnd: number, now: number): string | undefined {
  const remaining = lockoutEnd - now;
  if (remaining <= 0) return undefined;
  return `Too many wrong PINs. Try again in ${Math.max(1, Math.ceil(remaining / 1000))} s.`;
}

/** A status as the core sent it; anything else is no status. */
export function asLockedFilesStatus(value: unknown): LockedFilesStatus | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (v.state !== "notSetUp" && v.state !== "needsPin" && v.state !== "ready") return null;
  return {
    state: v.state,
    unlocked: v.unlocked === true,
    pinLength: typeof v.pinLength === "number" ? v.pinLength : null,
    lockoutRemainingMs: typeof v.lockoutRemainingMs === "number" ? v.lockoutRemainingMs : 0,
    requiresOwnerAuth: v.requiresOwnerAuth === true,
    failures: typeof v.failures === "number" ? v.failures : 0,
    ownerAuthFresh: v.ownerAuthFresh === true,
  };
}
