// The coding workspace dialog: the chat's private project copy, a check and
// a preview run in it, the review of the agent's changes and the apply of
// chosen files to the original project, and the choice between the document
// assistant and the coding profile. One action runs at a time; an answer
// that arrives after the owner changed or another action started is dropped.
import { useEffect, useRef, useState } from "react";
import { ModalDialog } from "../../../ui";
import { isCodingUnavailable } from "../../../platform/native";
import { platformWords } from "../../../platform/platformWords";
import { CodingChanges } from "./CodingChanges";
import {
  previewRunning, validPort,
  type CodingCommand, type CodingOwner, type CodingPreview, type CodingReview, type CodingRun, type CodingStatus, type CodingWorkspacePort,
} from "./codingWorkspace";
import { parseProjectCommand, type ProjectCommand } from "./projectCommand";

export type { CodingStatus, CodingWorkspacePort } from "./codingWorkspace";

export const PREVIEW_POLL_MS = 1_000;

export interface CodingDialogProps {
  ownerName: string;
  owner: CodingOwner;
  token: string | null;
  port: CodingWorkspacePort;
  coding: boolean;
  /** The chat's run is active: the profile cannot change. */
  locked: boolean;
  onProfile(profile: { profile: "document-assistant" } | { profile: "coding"; projectToken: string }): void;
  /** Stops the chat's run when it uses the coding profile. */
  onStopRun(): void;
  openUrl?(url: string): Promise<unknown>;
  onClose(): void;
}

const message = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === "object" && error !== null && "message" in error ? String((error as { message: unknown }).message) : String(error);

const COMMAND_OF_OPERATION: Readonly<Record<string, CodingCommand>> = {
  coding_workspace_status: "status",
  coding_workspace_select: "select",
  coding_workspace_check: "check",
  coding_workspace_preview: "preview",
  coding_workspace_stop: "stop",
  coding_workspace_review: "review",
  coding_workspace_apply: "apply",
};

/** Why a command's control is off here (a core without it, or no sandbox), shown beside that control. */
function Unavailable({ text }: { text: string | undefined }) {
  return text ? <p className="ai-chat-note ai-coding-unavailable">{text}</p> : null;
}

export function CodingDialog(props: CodingDialogProps) {
  const { owner, port } = props;
  const [status, setStatus] = useState<CodingStatus | null>(null);
  const [check, setCheck] = useState<CodingRun | null>(null);
  const [preview, setPreview] = useState<CodingPreview | null>(null);
  const [review, setReview] = useState<CodingReview | null>(null);
  const [chosen, setChosen] = useState<ReadonlySet<string>>(new Set());
  const [checkCommand, setCheckCommand] = useState("npm test");
  const [previewCommand, setPreviewCommand] = useState("npm run dev -- --host 127.0.0.1 --port 4173");
  const [previewPort, setPreviewPort] = useState(4173);
  const [action, setAction] = useState<string | null>(null);
  const [stopping, setStopping] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Commands answered as unsupported on this machine, with the text to show for each.
  const [missing, setMissing] = useState<Partial<Record<CodingCommand, string>>>({});
  // Bumped by every action and owner change; older answers are dropped.
  const sequence = useRef(0);
  const token = status ? status.token : props.token;
  const authorised = !!status && !status.needsSelection && token !== null;
  const idle = action === null;
  const ownerKey = `${owner.ownerDocumentId}\u0000${owner.documentId}\u0000${owner.conversationId}\u0000${owner.ownerPath}\u0000${owner.conversationPath}`;

  const showStatus = (found: CodingStatus | null) => {
    setStatus(found);
    setCheck(found?.check ?? null);
    setPreview(found?.preview ?? null);
  };

  /** A failure of `command`: an unavailable command turns its control off, anything else is shown. */
  const failed = (command: CodingCommand, failure: unknown) => {
    if (!isCodingUnavailable(failure)) return setError(message(failure));
    const named = failure.operation ? COMMAND_OF_OPERATION[failure.operation] : undefined;
    setMissing((current) => ({ ...current, [named ?? command]: failure.message }));
  };

  const run = async <T,>(label: string, command: CodingCommand, work: () => Promise<T>, done: (value: T) => void) => {
    const mine = ++sequence.current;
    setAction(label);
    setError(null);
    setNotice(null);
    try {
      const value = await work();
      if (sequence.current === mine) done(value);
    } catch (failure) {
      if (sequence.current === mine) failed(command, failure);
    } finally {
      if (sequence.current === mine) setAction(null);
    }
  };

  // The status as the dialog opens, and again for another owner.
  useEffect(() => {
    const mine = ++sequence.current;
    showStatus(null);
    setReview(null);
    setChosen(new Set());
    setAction(null);
    setError(null);
    setNotice(null);
    port.status(owner, props.token).then(
      (found) => sequence.current === mine && showStatus(found),
      (failure: unknown) => sequence.current === mine && failed("status", failure),
    );
  }, [ownerKey]);

  // A starting or ready preview is followed every second.
  const following = previewRunning(preview) && token !== null && !missing.status;
  useEffect(() => {
    if (!following) return undefined;
    const timer = setInterval(() => {
      const mine = sequence.current;
      port.status(owner, token).then(
        (found) => sequence.current === mine && showStatus(found),
        (failure: unknown) => {
          console.warn("Coding status:", failure);
          if (sequence.current === mine) failed("status", failure);
        },
      );
    }, PREVIEW_POLL_MS);
    return () => clearInterval(timer);
  }, [following, ownerKey, token]);

  const select = () =>
    run("Selecting project…", "select", () => port.select(owner), (picked) => {
      if (!picked) return;
      showStatus(picked);
      setReview(null);
      setChosen(new Set());
    });

  // A command that does not parse is refused here, before the native side sees it.
  const withCommand = (text: string, start: (token: string, command: ProjectCommand) => void) => {
    if (!token) return;
    let command: ProjectCommand;
    try {
      command = parseProjectCommand(text);
    } catch (failure) {
      return setError(message(failure));
    }
    start(token, command);
  };
  const runCheck = () => withCommand(checkCommand, (t, command) => void run("Running check…", "check", () => port.check(owner, t, command), setCheck));
  const startPreview = () =>
    withCommand(previewCommand, (t, command) => void run("Starting preview…", "preview", () => port.preview(owner, t, command, previewPort), setPreview));

  // Stopping is no action of its own: it must reach a check that is still
  // running, whose cancelled receipt then arrives as that check's answer.
  const stop = async () => {
    if (!token) return;
    props.onStopRun();
    const mine = sequence.current;
    setStopping(true);
    try {
      await port.stop(owner, token);
      const found = await port.status(owner, token);
      if (sequence.current === mine) showStatus(found);
    } catch (failure) {
      if (sequence.current === mine) failed("stop", failure);
    } finally {
      setStopping(false);
    }
  };

  const readChanges = (after?: string) => {
    if (!token) return;
    void run("Reading changes…", "review", () => port.review(owner, token), (found) => {
      setReview(found);
      setChosen(new Set());
      if (after) setNotice(after);
    });
  };

  const apply = () => {
    if (!token || !review || !status) return;
    const paths = review.changes.map((c) => c.path).filter((path) => chosen.has(path));
    void run("Applying selected changes…", "apply", () => port.apply(owner, token, review.revision, paths), ({ applied }) =>
      readChanges(`Applied ${applied.length} files to ${status.projectPath}.`),
    );
  };

  const choose = (path: string, on: boolean) =>
    setChosen((current) => {
      const next = new Set(current);
      if (on) next.add(path);
      else next.delete(path);
      return next;
    });

  const previewBusy = previewRunning(preview);
  return (
    <div className="dialog-overlay">
      <ModalDialog className="dialog ai-chat-coding" aria-label={`Coding · ${props.ownerName}`} onRequestClose={props.onClose}>
        <header className="ai-chat-header">
          <h2>Coding · {props.ownerName}</h2>
          <button type="button" onClick={props.onClose}>
            Close coding workspace
          </button>
        </header>
        <p className="ai-chat-note">Codex edits a separate project copy. Review its changes here before applying them to your original project.</p>
        <Unavailable text={missing.status} />
        <button type="button" disabled={!idle || !!missing.select} onClick={() => void select()}>
          Select project folder
        </button>
        <Unavailable text={missing.select} />
        {status ? (
          <>
            <p className="ai-chat-note">
              {status.projectPath}{" "}
              {status.needsSelection
                ? `Select this folder again to authorize work on ${platformWords.thisComputer}.`
                : `${status.fileCount} files copied · ${status.excludedCount} excluded entries`}
            </p>
            {status.needsSelection ? null : (
              <p className="ai-chat-note">Dependencies, secrets, symlinks and repository internals are excluded from the copy. Check output shows missing dependencies when applicable.</p>
            )}
          </>
        ) : null}
        <div className="ai-chat-row">
          <label>
            Check command
            <input value={checkCommand} onChange={(event) => setCheckCommand(event.target.value)} />
          </label>
          <button type="button" disabled={!idle || !authorised || !!missing.check} onClick={runCheck}>
            Run check
          </button>
        </div>
        <Unavailable text={missing.check} />
        {check ? (
          <div className="ai-coding-result">
            <p>{`Check ${check.status} · exit ${check.exitCode ?? "none"}`}</p>
            <pre>{check.output}</pre>
          </div>
        ) : null}
        <div className="ai-chat-row">
          <label>
            Preview command
            <input value={previewCommand} onChange={(event) => setPreviewCommand(event.target.value)} />
          </label>
          <label>
            Port
            <input type="number" min={1024} max={65_535} value={previewPort} onChange={(event) => setPreviewPort(event.target.valueAsNumber)} />
          </label>
          <button type="button" disabled={!idle || !authorised || !validPort(previewPort) || !!missing.preview} onClick={startPreview}>
            Start preview
          </button>
        </div>
        <Unavailable text={missing.preview} />
        {preview ? (
          <div className="ai-coding-result">
            <p>{`Preview ${preview.status}`}</p>
            {preview.status === "ready" && preview.url && props.openUrl ? (
              <button type="button" onClick={() => void props.openUrl!(preview.url!).catch((failure: unknown) => setError(message(failure)))}>
                Open ready preview
              </button>
            ) : null}
            <pre>{preview.output}</pre>
          </div>
        ) : null}
        <div className="ai-chat-row">
          <button type="button" disabled={stopping || !authorised || !!missing.stop} onClick={() => void stop()}>
            Stop workspace work
          </button>
          <button type="button" disabled={!idle || !authorised || !!missing.review} onClick={() => readChanges()}>
            Review changes
          </button>
        </div>
        <Unavailable text={missing.stop} />
        <Unavailable text={missing.review} />
        {review && status ? <CodingChanges key={review.revision} review={review} projectPath={status.projectPath} chosen={chosen} onChoose={choose} /> : null}
        {review ? (
          <>
            <button type="button" disabled={!idle || !authorised || chosen.size === 0 || previewBusy || !!missing.apply} onClick={apply}>
              Apply selected changes
            </button>
            {previewBusy ? <p className="ai-chat-note">Stop the preview before applying selected changes.</p> : null}
            <Unavailable text={missing.apply} />
          </>
        ) : null}
        <div className="ai-chat-row">
          <button type="button" disabled={props.locked || !props.coding} onClick={() => props.onProfile({ profile: "document-assistant" })}>
            Use document assistant
          </button>
          <button
            type="button"
            disabled={props.locked || !authorised || props.coding}
            onClick={() => status?.token && props.onProfile({ profile: "coding", projectToken: status.token })}
          >
            Use Codex coding profile
          </button>
        </div>
        {action ? <p className="ai-chat-note">{action}</p> : null}
        {notice ? (
          <p className="ai-chat-note" role="status">
            {notice}
          </p>
        ) : null}
        {error ? (
          <p role="alert" className="ai-chat-error">
            {error}
          </p>
        ) : null}
      </ModalDialog>
    </div>
  );
}
