// Zernio's own check of the post as it would be sent: asked a moment after
// the last change, so typing does not send a request per key; an answer for
// an older version of the post is dropped. Every view of one file shares
// the file's check.
import { useEffect, useState } from "react";
import { socialPlatformName } from "../../model/documents/socialPlatforms";
import { failureText } from "../../stores/socials";
import type { ZernioFinding, ZernioValidation } from "../../stores/socials";

export const REMOTE_CHECK_DELAY_MS = 800;

export interface CheckTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const REAL_TIMERS: CheckTimers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface RemoteFinding {
  severity: "error" | "warning";
  message: string;
}

export type RemoteCheck = { state: "idle" } | { state: "pending" } | { state: "done"; findings: RemoteFinding[] };

const prefixed = (finding: ZernioFinding) => (finding.platform ? `${socialPlatformName(finding.platform)}: ${finding.message}` : finding.message);

/** Findings of a validation, errors first, each naming its network when Zernio named one. */
export function remoteFindings(validation: ZernioValidation): RemoteFinding[] {
  return [...validation.errors.map((f) => ({ severity: "error" as const, message: prefixed(f) })), ...validation.warnings.map((f) => ({ severity: "warning" as const, message: prefixed(f) }))];
}

interface FileCheck {
  key: string | null;
  check: RemoteCheck;
  handle: unknown;
  asked: number;
  listeners: Set<() => void>;
}

const IDLE: RemoteCheck = { state: "idle" };

/**
 * Zernio's checks of the posts being composed, one per file: the Socials tab
 * and the popover showing the same file share one wait and one request.
 */
export class RemoteChecks {
  private readonly files = new Map<string, FileCheck>();

  constructor(
    private readonly validate: (body: unknown) => Promise<ZernioValidation>,
    private readonly timers: CheckTimers,
  ) {}

  check(file: string): RemoteCheck {
    return this.files.get(file)?.check ?? IDLE;
  }

  /**
   * Follows the check of `file` for the post `key` (its body's JSON, or null
   * when it cannot be sent): a key not yet asked about is asked
   * `REMOTE_CHECK_DELAY_MS` later, replacing the file's earlier wait.
   */
  watch(file: string, key: string | null, listener: () => void): () => void {
    let entry = this.files.get(file);
    if (!entry) {
      entry = { key: null, check: IDLE, handle: undefined, asked: 0, listeners: new Set() };
      this.files.set(file, entry);
    }
    entry.listeners.add(listener);
    if (key !== entry.key) this.ask(entry, key);
    const watched = entry;
    return () => {
      watched.listeners.delete(listener);
      if (watched.listeners.size > 0) return;
      this.timers.clearTimeout(watched.handle);
      watched.asked += 1; // an answer still on its way has no one left to tell
      if (this.files.get(file) === watched) this.files.delete(file);
    };
  }

  private ask(entry: FileCheck, key: string | null): void {
    this.timers.clearTimeout(entry.handle);
    const mine = ++entry.asked;
    entry.key = key;
    const settle = (check: RemoteCheck) => {
      if (mine !== entry.asked) return;
      entry.check = check;
      for (const listener of [...entry.listeners]) listener();
    };
    if (key === null) {
      entry.handle = undefined;
      settle(IDLE);
      return;
    }
    settle({ state: "pending" });
    entry.handle = this.timers.setTimeout(() => {
      this.validate(JSON.parse(key)).then(
        (validation) => settle({ state: "done", findings: remoteFindings(validation) }),
        // Not reaching Zernio's check blocks nothing: sending checks again.
        (reason: unknown) => settle({ state: "done", findings: [{ severity: "warning", message: failureText(reason) }] }),
      );
    }, REMOTE_CHECK_DELAY_MS);
  }
}

/** Zernio's check of `body` (when given) for `file`, shared with every other view of that file. */
export function useRemoteCheck(checks: RemoteChecks, file: string, body: Record<string, unknown> | null): RemoteCheck {
  const key = body === null ? null : JSON.stringify(body);
  const [, rendered] = useState(0);
  useEffect(() => checks.watch(file, key, () => rendered((n) => n + 1)), [checks, file, key]);
  return checks.check(file);
}
