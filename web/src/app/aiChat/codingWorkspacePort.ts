// The coding workspace commands of the native client behind the dialog's
// port. A build without coding workspaces answers every action with one
// clear text instead of the generic one.
import type { NativeClient } from "../../platform/native/nativeClient";
import type { CodingChange, CodingPreview, CodingRun, CodingStatus, CodingWorkspacePort } from "../../views/aiChat/codingWorkspace";
import { CODING_UNAVAILABLE } from "../../views/aiChat/codingWorkspace";
import { answerOf, record } from "./answers";

const text = (v: unknown) => (typeof v === "string" ? v : "");
const textOrNull = (v: unknown) => (typeof v === "string" ? v : null);
const count = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

function codingRun(v: Record<string, unknown>): CodingRun | null {
  if (typeof v.status !== "string") return null;
  return { status: v.status, exitCode: typeof v.exitCode === "number" ? v.exitCode : null, output: text(v.output) };
}

function codingPreview(v: Record<string, unknown>): CodingPreview | null {
  if (typeof v.status !== "string") return null;
  return { status: v.status, url: textOrNull(v.url), output: text(v.output) };
}

function codingStatus(v: Record<string, unknown>): CodingStatus | null {
  const { token, projectPath, needsSelection } = v;
  if (typeof token !== "string" || typeof projectPath !== "string" || typeof needsSelection !== "boolean") return null;
  return {
    token,
    projectPath,
    needsSelection,
    fileCount: count(v.fileCount),
    excludedCount: count(v.excludedCount),
    check: v.check ? codingRun(record(v.check)) : null,
    preview: v.preview ? codingPreview(record(v.preview)) : null,
  };
}

function codingChange(v: Record<string, unknown>): CodingChange | null {
  if (typeof v.path !== "string" || typeof v.kind !== "string") return null;
  return { path: v.path, kind: v.kind, before: textOrNull(v.before), after: textOrNull(v.after), truncated: v.truncated === true, binary: v.binary === true };
}

function codingReview(v: Record<string, unknown>) {
  if (typeof v.revision !== "string" || !Array.isArray(v.changes)) return null;
  const changes = v.changes.map((c) => codingChange(record(c)));
  return changes.every((c) => c !== null) ? { revision: v.revision, changes: changes as CodingChange[] } : null;
}

const applied = (v: Record<string, unknown>) => (Array.isArray(v.applied) && v.applied.every((p) => typeof p === "string") ? { applied: v.applied as string[] } : null);

async function call(work: () => Promise<unknown>): Promise<unknown> {
  try {
    return await work();
  } catch (failure) {
    if ((failure as { code?: unknown } | null)?.code === "unsupported") throw new Error(CODING_UNAVAILABLE);
    throw failure;
  }
}

export function nativeCodingWorkspace(client: Pick<NativeClient, "invoke">): CodingWorkspacePort {
  return {
    status: async (owner, token) => answerOf(await call(() => client.invoke("coding_workspace_status", { owner, token })), codingStatus, "coding_workspace_status"),
    select: async (owner) => {
      const answer = await call(() => client.invoke("coding_workspace_select", { owner }));
      return answer === null ? null : answerOf(answer, codingStatus, "coding_workspace_select");
    },
    check: async (owner, token, command) =>
      answerOf(await call(() => client.invoke("coding_workspace_check", { owner, token, command: { ...command } })), codingRun, "coding_workspace_check"),
    preview: async (owner, token, command, port) =>
      answerOf(await call(() => client.invoke("coding_workspace_preview", { owner, token, command: { ...command }, port })), codingPreview, "coding_workspace_preview"),
    stop: (owner, token) => call(() => client.invoke("coding_workspace_stop", { owner, token })),
    review: async (owner, token) => answerOf(await call(() => client.invoke("coding_workspace_review", { owner, token })), codingReview, "coding_workspace_review"),
    apply: async (owner, token, revision, paths) =>
      answerOf(await call(() => client.invoke("coding_workspace_apply", { owner, token, revision, paths: [...paths] })), applied, "coding_workspace_apply"),
  };
}
