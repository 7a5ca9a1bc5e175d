// Zernio's own check of the post as it would be sent: asked a moment after
// the last change, so typing does not send a request per key; an answer for
// an older version of the post is dropped.
import { useEffect, useRef, useState } from "react";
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

/** Validates `body` (when given) `REMOTE_CHECK_DELAY_MS` after it last changed. */
export function useRemoteCheck(body: Record<string, unknown> | null, validate: (body: unknown) => Promise<ZernioValidation>, timers: CheckTimers): RemoteCheck {
  const key = body === null ? null : JSON.stringify(body);
  const [check, setCheck] = useState<RemoteCheck>({ state: "idle" });
  const asked = useRef(0);
  useEffect(() => {
    const mine = ++asked.current;
    if (key === null) {
      setCheck({ state: "idle" });
      return;
    }
    setCheck({ state: "pending" });
    const handle = timers.setTimeout(() => {
      validate(JSON.parse(key)).then(
        (validation) => mine === asked.current && setCheck({ state: "done", findings: remoteFindings(validation) }),
        // Not reaching Zernio's check blocks nothing: sending checks again.
        (reason: unknown) => mine === asked.current && setCheck({ state: "done", findings: [{ severity: "warning", message: failureText(reason) }] }),
      );
    }, REMOTE_CHECK_DELAY_MS);
    return () => timers.clearTimeout(handle);
  }, [key, validate, timers]);
  return check;
}
