// Image generation for the automation tools: a job is started and polled on
// the core for the AI chat turn that asked for it, and only beside the
// document that owns that chat. A finished image is listed among the owner's
// resources once, under the title the agent gave it.
import { asNativeError, type NativeClient } from "../../platform/native";
import { checkedCall } from "../../platform/native/checkedCall";
import type { DocumentStore } from "../documentStore";
import { pollJob, type ChatJobCall, type JobClock } from "./chatJobs";
import { listResourceOnce, imageResourceId, canvasReference } from "./imageResources";
import { chatOwner, checkImageJobOwner, type ChatRunOwner } from "./jobOwnership";

export type ImageJobCall = ChatJobCall;

export interface ImageJob {
  id: string;
  state: string;
  asset: { id: string; path: string } | null;
  error: string | null;
}

export interface ImageJobDeps extends JobClock {
  client: Pick<NativeClient, "invoke">;
  documents: Pick<DocumentStore, "get" | "load" | "updateMetadata" | "flush">;
  newId?: () => string;
}

export const IMAGE_INSTRUCTIONS = "The image is being generated. Poll velmar_get_image_job with this jobId until it is no longer running. "
  + "Do not retry automatically if it fails; keep the requested style and tell the user instead. "
  + "Once it completes, read it with velmar_read_image and embed it as <img src=\"velmar-image:IMAGE_ID\">.";
export const DEFAULT_IMAGE_TITLE = "Generated illustration";
const REMEMBERED_TITLES = 32;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): v is string => typeof v === "string";

function imageJob(v: unknown): ImageJob | null {
  if (!isObject(v) || !text(v.id) || !text(v.state) || !(v.error === null || v.error === undefined || text(v.error))) return null;
  const asset = v.asset;
  if (asset !== null && asset !== undefined && !(isObject(asset) && text(asset.id) && text(asset.path))) return null;
  return { id: v.id, state: v.state, asset: asset ? { id: asset.id as string, path: asset.path as string } : null, error: (v.error as string | null | undefined) ?? null };
}

export function canvasImageJobs(deps: ImageJobDeps) {
  const call = checkedCall(deps.client, (error, command) => asNativeError(error, command));
  const newId = deps.newId ?? (() => crypto.randomUUID());
  const now = deps.now ?? (() => Date.now());
  const titles = new Map<string, string>();

  function ownerOf(ctx: ImageJobCall, ownerPath: string): ChatRunOwner {
    const owner = chatOwner(ctx.origin?.owner);
    checkImageJobOwner(deps.documents, owner, ownerPath);
    return owner!;
  }

  async function listAmongResources(ownerPath: string, job: ImageJob & { asset: { id: string; path: string } }, ctx: ImageJobCall): Promise<void> {
    const id = await deps.documents.load(ownerPath, "refresh-if-clean");
    ctx.check();
    await listResourceOnce(deps.documents, id, {
      id: imageResourceId(job.asset.id), type: "file", title: titles.get(job.id) ?? DEFAULT_IMAGE_TITLE, url: job.asset.path, createdAt: new Date(now()),
    });
  }

  return {
    async generateImage(args: Record<string, unknown>, ctx: ImageJobCall) {
      const { ownerPath, prompt, title, referenceImageIds } = args as { ownerPath: string; prompt: string; title: string; referenceImageIds: string[] };
      const owner = ownerOf(ctx, ownerPath);
      const jobId = newId();
      const started = await call("creator_generate_image", imageJob, {
        owner: { ...owner }, requestId: ctx.origin!.requestId, jobId, prompt, referenceImageIds,
      });
      if (titles.size >= REMEMBERED_TITLES) titles.clear();
      titles.set(jobId, title);
      ctx.check();
      return { ...started, instructions: IMAGE_INSTRUCTIONS };
    },

    async imageJob(args: Record<string, unknown>, ctx: ImageJobCall) {
      const { ownerPath, jobId, waitMs } = args as { ownerPath: string; jobId: string; waitMs: number };
      const owner = ownerOf(ctx, ownerPath);
      const job = await pollJob(() => call("creator_image_status", imageJob, { owner: { ...owner }, jobId }), waitMs, ctx, deps);
      if (job.state !== "completed" || job.asset === null) return job;
      await listAmongResources(ownerPath, job as ImageJob & { asset: { id: string; path: string } }, ctx);
      return { ...job, imageId: job.asset.id, canvasReference: canvasReference(job.asset.id) };
    },
  };
}
