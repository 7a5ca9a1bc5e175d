// What the core says about locked files, as the views read it, and the texts
// its answers turn into.

import { platformWords } from "../../platform/platformWords";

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

/** The owner-check key and button: the session's authentication agent asks for the password. */
export const USE_YOUR_PASSWORD = `Use ${platformWords.yourPassword}`;
export const OWNER_CHECK_UNAVAILABLE = `${platformWords.passwordConfirmation} is unavailable`;
/** Where a forgotten PIN goes when the password cannot be asked (no authentication agent, no polkit). */
export const OWNER_CHECK_UNAVAILABLE_HELP =
  `${platformWords.passwordConfirmation} is unavailable on ${platformWords.thisComputer}. If you forgot your PIN, import your recovery key in Settings ▸ Privacy: it sets a new PIN.`;
/** The core's refusal of a recovery key that differs from this computer's. */
export const OTHER_KEY_INSTALLED =
  `${platformWords.thisComputerAtStart} already has a different locked-files key. Files locked here would become unreadable, so the recovery key was not imported.`;
export const REPLACE_KEY_WARNING =
  `Replace it only if you no longer need the files locked with ${platformWords.thisComputer}'s key, or have its recovery key saved: they won't open here without it.`;
/** The core's refusal to save a file that also opens with other keys. */
export const OTHER_RECIPIENTS =
  `This file also opens with other keys. Saving it here locks it for ${platformWords.thisComputer} only, so those keys can no longer open it.`;

/** Shown where locked files would be while their status cannot be read, with the core's reason (a locked keyring, say) when it gave one. */
export function lockedFilesUnavailable(reason: string | null): string {
  const line = `Locked files are unavailable on ${platformWords.thisComputer}.`;
  return reason ? `${line} ${reason.replace(/\.$/, "")}.` : line;
}

/** Whether a failed owner check means it cannot be asked here at all (as opposed to a refusal or another failure). */
export function ownerCheckUnavailable(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { code?: unknown }).code === "unsupported";
}

/** Whether a failure is the core's answer carrying exactly `message`. */
export function failedWith(error: unknown, message: string): boolean {
  return typeof error === "object" && error !== null && (error as { message?: unknown }).message === message;
}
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
