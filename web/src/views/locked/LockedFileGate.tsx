import { useEffect, useState } from "react";
import { PinPad } from "./PinPad";
import "./locked.css";
import {
  OWNER_CHECK_UNAVAILABLE, OWNER_CHECK_UNAVAILABLE_HELP, TOO_MANY_WRONG_PINS, USE_YOUR_PASSWORD, lockoutText, ownerCheckUnavailable, unlockAnswer,
  type LockedFilesStatus, type UnlockOutcome,
} from "../../model/lockedFiles";
import { platformWords } from "../../platform/platformWords";

/** The commands the gate uses. */
export type GateClient = {
  unlockWithPin: (pin: string) => Promise<unknown>;
  unlockWithOwnerAuth: (reason: string) => Promise<unknown>;
};

export type LockedFileGateProps = {
  name: string;
  status: LockedFilesStatus;
  client: GateClient;
  /** Reads the status again and hands it to the frame. */
  refreshStatus: () => Promise<void>;
  showError: (text: string) => void;
  openPrivacySettings: () => void;
  now?: () => number;
};

const errorText = (error: unknown, fallback: string) =>
  error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string" && (error as { message: string }).message
    ? (error as { message: string }).message
    : fallback;

/** Shown in place of the editor while a locked document cannot be read. */
export function LockedFileGate({ name, status, client, refreshStatus, showError, openPrivacySettings, now = Date.now }: LockedFileGateProps) {
  const [lockoutEnd, setLockoutEnd] = useState(0);
  const [, redraw] = useState(0);
  const [noOwnerCheck, setNoOwnerCheck] = useState(false);

  // Every status restarts the countdown from now; one without a wait (a new
  // PIN, an owner check) ends it.
  useEffect(() => {
    setLockoutEnd(status.lockoutRemainingMs > 0 ? now() + status.lockoutRemainingMs : 0);
  }, [status, now]);
  const blocked = lockoutText(lockoutEnd, now());
  useEffect(() => {
    if (!blocked) return;
    const timer = setInterval(() => redraw((n) => n + 1), 500);
    return () => clearInterval(timer);
  }, [blocked]);

  const confirmOwner = async () => {
    try {
      await client.unlockWithOwnerAuth(`unlock “${name}”`);
      await refreshStatus();
    } catch (error) {
      // Nobody can be asked for the password here: a toast would leave the
      // user stuck, so the gate says what works instead.
      if (ownerCheckUnavailable(error)) setNoOwnerCheck(true);
      else showError(errorText(error, OWNER_CHECK_UNAVAILABLE));
    }
  };
  const help = noOwnerCheck ? (
    <div className="locked-gate-help" role="alert">
      <p>{OWNER_CHECK_UNAVAILABLE_HELP}</p>
      <button type="button" onClick={openPrivacySettings}>Open Settings</button>
    </div>
  ) : null;

  if (status.state !== "ready") {
    return (
      <div className="locked-gate" role="region" aria-label={`${name} is locked`}>
        <div className="locked-gate-icon" aria-hidden="true">🔒</div>
        <h2>{name} is locked</h2>
        <p>
          {status.state === "needsPin"
            ? "Set a PIN for locked files in Settings ▸ Privacy."
            : `${platformWords.thisComputerAtStart} doesn't have the key for locked files. Import your recovery key in Settings ▸ Privacy.`}
        </p>
        <button type="button" onClick={openPrivacySettings}>Open Settings</button>
      </div>
    );
  }
  if (status.requiresOwnerAuth) {
    return (
      <div className="locked-gate" role="region" aria-label={`${name} is locked`}>
        <h2>{TOO_MANY_WRONG_PINS}</h2>
        <p>{`Confirm with ${platformWords.yourPassword} to unlock. You can then choose a new PIN in Settings ▸ Privacy.`}</p>
        <button type="button" autoFocus onClick={() => void confirmOwner()}>{USE_YOUR_PASSWORD}</button>
        {help}
      </div>
    );
  }

  const submit = async (pin: string): Promise<string | undefined> => {
    let outcome: UnlockOutcome;
    try {
      outcome = (await client.unlockWithPin(pin)) as UnlockOutcome;
    } catch (error) {
      return errorText(error, "Couldn't unlock");
    }
    if (outcome.kind === "wait") setLockoutEnd(now() + outcome.remainingMs);
    await refreshStatus();
    return unlockAnswer(outcome);
  };

  return (
    <div className="locked-gate" role="region" aria-label={`${name} is locked`}>
      <PinPad
        title={`${name} is locked`}
        subtitle="Enter your PIN to unlock your locked files"
        fixedLength={status.pinLength ?? undefined}
        onSubmit={submit}
        onOwnerAuth={() => void confirmOwner()}
        ownerAuthLabel={USE_YOUR_PASSWORD}
        blocked={blocked}
        footer={<button type="button" className="link-button" onClick={() => void confirmOwner()}>Forgot PIN?</button>}
      />
      {help}
    </div>
  );
}
