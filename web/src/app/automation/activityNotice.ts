// What the AI notice shows: an outside client's approval always (as the
// prompt); while the chat is closed, a chat's approval, else the newest reply
// that ended and was not dismissed.
import type { PendingApproval } from "../../stores/automation";
import type { ChatJob } from "../../stores/chatRuns";

export type ShownActivity =
  | { kind: "prompt"; approval: PendingApproval }
  | { kind: "approval"; approval: PendingApproval; job?: ChatJob }
  | { kind: "completed" | "interrupted" | "failed"; job: ChatJob };

const ENDED = new Set<ChatJob["state"]>(["completed", "interrupted", "failed"]);

export function shownActivity(
  approvals: readonly PendingApproval[],
  jobs: readonly ChatJob[],
  chatOpen: boolean,
  dismissed: ReadonlySet<string>,
): ShownActivity | null {
  const outside = approvals.find((approval) => approval.requestId === undefined);
  if (outside) return { kind: "prompt", approval: outside };
  if (chatOpen) return null;
  const approval = approvals[0];
  if (approval) {
    const job = jobs.find((candidate) => candidate.requestId === approval.requestId);
    return { kind: "approval", approval, ...(job ? { job } : {}) };
  }
  const ended = jobs.filter((job) => ENDED.has(job.state) && !dismissed.has(job.requestId));
  const newest = ended.reduce<ChatJob | undefined>((latest, job) => (latest === undefined || job.createdAt >= latest.createdAt ? job : latest), undefined);
  return newest ? { kind: newest.state as "completed" | "interrupted" | "failed", job: newest } : null;
}
