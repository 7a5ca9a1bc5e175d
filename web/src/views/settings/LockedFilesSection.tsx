// Privacy tab, section "Locked files": how soon locked files lock again, and
// the PIN and recovery key, each behind its own small form.
import { useState, type FormEvent, type KeyboardEvent } from "react";
import {
  MAX_PIN_DIGITS, MIN_PIN_DIGITS, OTHER_KEY_INSTALLED, OWNER_CHECK_UNAVAILABLE_HELP, REPLACE_KEY_WARNING, failedWith, lockedFilesUnavailable,
  ownerCheckUnavailable,
  type LockedFilesStatus,
} from "../../model/lockedFiles";
import { Section, SelectRow } from "./controls";
import type { SettingsValues } from "./GeneralTab";
import { messageOf } from "./services";
import { platformWords } from "../../platform/platformWords";

export interface LockedFilesSettingsClient {
  unlockWithOwnerAuth(reason: string): Promise<unknown>;
  changePin(current: string | null, pin: string): Promise<unknown>;
  recoveryKey(): Promise<unknown>;
  /** `replace`: the user confirmed that the key replaces a different one this computer has. */
  importRecoveryKey(key: string, pin: string, replace?: boolean): Promise<unknown>;
  lockNow(): Promise<unknown>;
  /** Reads the status again and hands it to the frame. */
  refreshStatus(): Promise<void>;
}

const AUTO_LOCK_CHOICES = [
  { value: 1, label: "1 minute" },
  { value: 5, label: "5 minutes" },
  { value: 15, label: "15 minutes" },
  { value: 60, label: "1 hour" },
  { value: 0, label: "Until Velmar quits" },
] as const;

const OLDER_COPIES_TOOLTIP =
  "Locking protects this file from now on. Copies saved before you locked it can still hold readable text: backups, and version history in a cloud drive. To remove them, delete the file's earlier versions in your backup tool and in your cloud drive's version history.";

/**
 * The choices, with a saved time that is not among them (from an imported or
 * older state file) as one more: shown as some other time, it would stay in
 * force unseen, and picking that other time would change nothing.
 */
export function autoLockChoices(saved: number): readonly { value: number; label: string }[] {
  if (AUTO_LOCK_CHOICES.some((choice) => choice.value === saved)) return AUTO_LOCK_CHOICES;
  return [...AUTO_LOCK_CHOICES, { value: saved, label: `${saved} minutes` }];
}

type Form = null | "change" | "choose" | "import";

/** PIN fields keep digits only, at most eight. */
const digitsOnly = (text: string) => text.replace(/\D/g, "").slice(0, MAX_PIN_DIGITS);

function PinField({ label, value, onChange }: { label: string; value: string; onChange(next: string): void }) {
  return (
    <label className="settings-pin-field">
      <span>{label}</span>
      <input type="password" inputMode="numeric" autoComplete="off" aria-label={label} value={value} onChange={(event) => onChange(digitsOnly(event.target.value))} />
    </label>
  );
}

/** The new PIN's checks, run before any command; null when it may be saved. */
export function newPinProblem(pin: string, again: string): string | null {
  if (!new RegExp(`^\\d{${MIN_PIN_DIGITS},${MAX_PIN_DIGITS}}$`).test(pin)) return "A PIN is 4 to 8 digits";
  return pin === again ? null : "The new PINs don't match";
}

export function LockedFilesSection({
  settings,
  onChange,
  status,
  problem = null,
  client,
}: SettingsValues & { status: LockedFilesStatus | null; problem?: string | null; client: LockedFilesSettingsClient }) {
  const [form, setForm] = useState<Form>(null);
  const [current, setCurrent] = useState("");
  const [pin, setPin] = useState("");
  const [again, setAgain] = useState("");
  const [key, setKey] = useState("");
  const [shownKey, setShownKey] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [busy, setBusy] = useState(false);
  const [report, setReport] = useState<string | null>(null);
  /** The import met a different key here; it replaces it only on the user's word. */
  const [replacing, setReplacing] = useState(false);

  if (status === null) {
    return (
      <Section title="Locked files">
        <p className="settings-muted">{lockedFilesUnavailable(problem)}</p>
      </Section>
    );
  }

  const open = (next: Form) => {
    setForm(next);
    setCurrent("");
    setPin("");
    setAgain("");
    setKey("");
    setReplacing(false);
  };
  /** One action: buttons off while it runs, its report or error in the status line, then a fresh status. */
  const act = async (run: () => Promise<string | null>) => {
    setBusy(true);
    setReport(null);
    try {
      const text = await run();
      if (text !== null) setReport(text);
    } catch (error) {
      setReport(messageOf(error, "That didn't work"));
    } finally {
      setBusy(false);
      await client.refreshStatus().catch(() => undefined);
    }
  };
  /**
   * Owner confirmation, then the next step; a cancelled confirmation is
   * silent. One that cannot be asked here points to the recovery key.
   */
  const withOwner = (reason: string, then: () => Promise<string | null> | string | null) =>
    act(async () => {
      let confirmed: unknown;
      try {
        confirmed = await client.unlockWithOwnerAuth(reason);
      } catch (error) {
        if (ownerCheckUnavailable(error)) return OWNER_CHECK_UNAVAILABLE_HELP;
        throw error;
      }
      return confirmed === true ? then() : null;
    });

  const savePin = (event: FormEvent) => {
    event.preventDefault();
    const problem = newPinProblem(pin, again);
    if (problem !== null) return setReport(problem);
    void act(async () => {
      await client.changePin(form === "change" ? current : null, pin);
      open(null);
      return "PIN changed";
    });
  };
  const importKey = (event: FormEvent) => {
    event.preventDefault();
    const problem = newPinProblem(pin, again);
    if (problem !== null) return setReport(problem);
    void act(async () => {
      try {
        await client.importRecoveryKey(key.trim(), pin, replacing);
      } catch (error) {
        if (!replacing && failedWith(error, OTHER_KEY_INSTALLED)) setReplacing(true);
        throw error;
      }
      open(null);
      return "Recovery key imported. Your locked files open with the new PIN.";
    });
  };
  const closeOnEscape = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    open(null);
  };
  // Offered in every state: the recovery key also stands in for a forgotten PIN.
  const importButton = (
    <button type="button" className="dialog-button" disabled={busy} onClick={() => open("import")}>
      Import recovery key…
    </button>
  );
  const minutes = typeof settings.lockedFilesAutoLockMinutes === "number" ? settings.lockedFilesAutoLockMinutes : 5;

  return (
    <Section title="Locked files">
      <p className="settings-muted">{`Lock a document from its right-click menu. It’s encrypted on disk with a key in your ${platformWords.keyring}, and one PIN unlocks all locked files.`}</p>
      <p className="settings-muted" title={OLDER_COPIES_TOOLTIP}>
        Copies made before you locked a file may still be readable in backups or a cloud drive’s version history. Delete those backups to remove them.
      </p>
      {status.state === "ready" ? (
        <>
          <SelectRow
            label="Lock again after"
            description={`Also locks when your ${platformWords.computer} sleeps or the screen locks.`}
            value={minutes}
            options={autoLockChoices(minutes)}
            onChange={(value) => onChange({ lockedFilesAutoLockMinutes: value })}
          />
          <div className="backup-actions">
            <button type="button" className="dialog-button" disabled={busy || !status.unlocked} onClick={() => void act(async () => (await client.lockNow(), null))}>
              {status.unlocked ? "Lock now" : "Locked"}
            </button>
            <button type="button" className="dialog-button" disabled={busy} onClick={() => open("change")}>
              Change PIN…
            </button>
            <button
              type="button"
              className="dialog-button"
              disabled={busy}
              onClick={() => void withOwner("show your recovery key", async () => (setShownKey(String(await client.recoveryKey())), null))}
            >
              Show recovery key…
            </button>
            {importButton}
          </div>
          {shownKey !== null ? (
            <div className="settings-recovery-key">
              <code>{shownKey}</code>
              <button
                type="button"
                className="dialog-button"
                onClick={() => void navigator.clipboard?.writeText(shownKey).then(() => setCopied(true), () => undefined)}
              >
                {copied ? "Copied" : "Copy"}
              </button>
              <button type="button" className="dialog-button" onClick={() => (setShownKey(null), setCopied(false))}>
                Hide
              </button>
            </div>
          ) : null}
        </>
      ) : status.state === "needsPin" ? (
        <div className="backup-actions">
          <button type="button" className="dialog-button" disabled={busy} onClick={() => void withOwner("choose a PIN for locked files", () => (open("choose"), null))}>
            Choose a PIN…
          </button>
          {importButton}
        </div>
      ) : (
        <div className="backup-actions">{importButton}</div>
      )}
      {form === "change" || form === "choose" ? (
        <form className="settings-pin-form" aria-label={form === "change" ? "Change PIN" : "Choose a PIN"} onSubmit={savePin} onKeyDown={closeOnEscape}>
          {form === "change" ? <PinField label="Current PIN" value={current} onChange={setCurrent} /> : null}
          <PinField label="New PIN" value={pin} onChange={setPin} />
          <PinField label="New PIN again" value={again} onChange={setAgain} />
          <div className="backup-actions">
            <button type="button" className="dialog-button" disabled={busy} onClick={() => open(null)}>
              Cancel
            </button>
            <button type="submit" className="dialog-button dialog-button--primary" disabled={busy || pin === "" || again === ""}>
              Save PIN
            </button>
            {form === "change" ? (
              <button type="button" className="settings-link" disabled={busy} onClick={() => void withOwner("change your PIN", () => (open("choose"), null))}>
                {`Forgot it? Use ${platformWords.yourPassword}`}
              </button>
            ) : null}
          </div>
        </form>
      ) : null}
      {form === "import" ? (
        <form className="settings-pin-form" aria-label="Import recovery key" onSubmit={importKey} onKeyDown={closeOnEscape}>
          <label className="settings-pin-field">
            <span>Recovery key</span>
            <textarea
              aria-label="Recovery key"
              placeholder="AGE-SECRET-KEY-1…"
              value={key}
              onChange={(event) => (setKey(event.target.value), setReplacing(false))}
            />
          </label>
          <PinField label="New PIN" value={pin} onChange={setPin} />
          <PinField label="New PIN again" value={again} onChange={setAgain} />
          {replacing ? <p className="settings-muted settings-replace-key">{REPLACE_KEY_WARNING}</p> : null}
          <div className="backup-actions">
            <button type="button" className="dialog-button" disabled={busy} onClick={() => open(null)}>
              Cancel
            </button>
            <button type="submit" className="dialog-button dialog-button--primary" disabled={busy || key.trim() === ""}>
              {replacing ? "Replace key" : "Import"}
            </button>
          </div>
        </form>
      ) : null}
      {report !== null ? (
        <div className="settings-muted settings-locked-report" role="status">
          {report}
        </div>
      ) : null}
    </Section>
  );
}
