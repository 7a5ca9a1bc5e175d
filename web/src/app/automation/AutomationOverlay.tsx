// The approval prompt, the AI activity notice and the trust strip, over the
// frame. Inert until an approval waits, a chat's reply ended or a session is
// trusted. While the chat panel is open, the approvals of chat runs show there
// as cards; a chat's approval opens the panel by itself.
import { memo, useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { ChatJob, ChatRunSnapshot } from "../../stores/chatRuns";
import { ActivityNotice, ApprovalPrompt, TrustIndicator } from "../../views/automation";
import type { ChatPanelState } from "../aiChat/chatServices";
import { shownActivity } from "./activityNotice";
import type { AutomationServing } from "./serving";

/** What the overlay reaches of the AI chat. */
export interface OverlayChat {
  panel: Pick<ChatPanelState, "open" | "subscribe" | "setOpen">;
  runs: { subscribe(listener: () => void): () => void; getSnapshot(): Pick<ChatRunSnapshot, "jobs"> };
  /** Opens the chat of a job on its conversation; whether its owner became current. */
  openJob(job: ChatJob): Promise<boolean>;
}

const NO_JOBS: Pick<ChatRunSnapshot, "jobs"> = { jobs: [] };
const NO_CHAT: OverlayChat = {
  panel: { open: false, subscribe: () => () => undefined, setOpen: () => undefined },
  runs: { subscribe: () => () => undefined, getSnapshot: () => NO_JOBS },
  openJob: async () => false,
};

export interface AutomationOverlayProps {
  serving: AutomationServing;
  chat?: OverlayChat;
  /** Opens the settings where trusted clients are listed and ended one by one. */
  onManageTrust(): void;
}

export const AutomationOverlay = memo(function AutomationOverlay({ serving, chat = NO_CHAT, onManageTrust }: AutomationOverlayProps) {
  const { approvals, trust } = serving;
  const all = useSyncExternalStore((l) => approvals.subscribeApprovals(l), () => approvals.pendingApprovals());
  const panelOpen = useSyncExternalStore((l) => chat.panel.subscribe(l), () => chat.panel.open);
  const { jobs } = useSyncExternalStore((l) => chat.runs.subscribe(l), () => chat.runs.getSnapshot());
  const sessions = useSyncExternalStore((l) => trust.subscribeTrust(l), () => trust.trustedSessions());
  // Dismissed replies stay hidden until the page reloads.
  const [dismissed, setDismissed] = useState<ReadonlySet<string>>(() => new Set());
  const seen = useRef(new Set<string>());
  const dismiss = (job: ChatJob) => setDismissed((before) => new Set(before).add(job.requestId));

  useEffect(() => {
    const arrived = all.filter((approval) => !seen.current.has(approval.id));
    for (const approval of arrived) seen.current.add(approval.id);
    if (arrived.some((approval) => approval.requestId !== undefined)) chat.panel.setOpen(true);
  }, [all, chat.panel]);

  const shown = shownActivity(all, jobs, panelOpen, dismissed);
  const workspace = serving.workspaceKey();
  return (
    <>
      {shown?.kind === "prompt" ? (
        <ApprovalPrompt
          key={shown.approval.id}
          approval={shown.approval}
          waiting={all.filter((approval) => approval.requestId === undefined).length}
          // Shown as the AI notice, over whatever the user is typing in: Allow never takes the focus here.
          focusAllow={false}
          onAllow={(id) => approvals.settleApproval(id, true)}
          onDecline={(id) => approvals.settleApproval(id, false)}
          onAllowForSession={(id) => approvals.allowForSession(id)}
        />
      ) : null}
      {shown !== null && shown.kind !== "prompt" ? (
        <ActivityNotice
          kind={shown.kind}
          documentPath={shown.job?.owner.ownerPath ?? ownerPathOf(shown.kind === "approval" ? shown.approval.owner : undefined)}
          {...(shown.job ? { chatTitle: shown.job.title } : {})}
          onOpen={() => {
            const job = shown.job;
            if (!job) return chat.panel.setOpen(true);
            // An ended reply's notice, once opened, has done its work and stays away when the chat
            // closes again; an approval's job still has its reply to tell of.
            const ended = shown.kind !== "approval";
            void chat.openJob(job).then((opened) => opened && ended && dismiss(job));
          }}
          onDismiss={() => shown.job && dismiss(shown.job)}
        />
      ) : null}
      <TrustIndicator sessions={sessions.filter((s) => s.workspace === workspace)} onEndTrust={() => trust.revokeTrust()} onManage={onManageTrust} />
    </>
  );
});

function ownerPathOf(owner: Readonly<Record<string, unknown>> | undefined): string | null {
  return typeof owner?.ownerPath === "string" ? owner.ownerPath : null;
}
