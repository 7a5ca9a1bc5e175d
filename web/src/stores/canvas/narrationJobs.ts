// Narration for the automation tools: a recording is started and polled on
// the core for the AI chat turn that asked for it, and only for the document
// that owns that chat. A finished recording is listed among the owner's
// resources once, under its own title; reading one back gives its scripts,
// timing and delivery, never its audio.
import { NARRATION_VOICES, type NarrationProvider } from "../../model/canvas";
import { asNativeError, NativeClientError } from "../../platform/native";
import { checkedCall } from "../../platform/native/checkedCall";
import { pollJob, type ChatJobCall } from "./chatJobs";
import { chatOwner } from "./jobOwnership";
import type { ImageJobDeps } from "./imageJobs";
import { listResourceOnce } from "./imageResources";
import { checkNarrationJobOwner, type ChatRunOwner } from "./jobOwnership";

export const NARRATION_INSTRUCTIONS = "The narration is being generated. Poll velmar_get_narration_job with this jobId until it is no longer running. "
  + "Do not retry automatically if it fails; keep the script and tell the user instead. "
  + "Once it completes, place <div data-velmar-narration=\"AUDIO_ID\"></div> in the Canvas HTML.";
export const CHOOSE_PROVIDER = "Choose Gemini, Grok or OpenAI in Settings → Voice.";
export const OFF_THE_LIST = "Use the selected provider's supported model, voice and delivery style from velmar_creator_capabilities.";

export const narrationResourceId = (audioId: string) => `narration:${audioId}`;
export const narrationReference = (audioId: string) => `data-velmar-narration="${audioId}"`;

const FREE_STYLE = "calm, clear, conversational";
const DEFAULTS: Record<NarrationProvider, { model: string; voice: string; style: string }> = {
  gemini: { model: NARRATION_VOICES.gemini.models[0], voice: "Kore", style: FREE_STYLE },
  grok: { model: "grok-tts", voice: "eve", style: "natural" },
  openai: { model: "gpt-4o-mini-tts", voice: "marin", style: FREE_STYLE },
};

export interface NarrationAssetRecord extends Record<string, unknown> {
  id: string;
  path: string;
  title: string;
}

export interface NarrationJob extends Record<string, unknown> {
  id: string;
  state: string;
  asset: NarrationAssetRecord | null;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): v is string => typeof v === "string";
const isProvider = (v: unknown): v is NarrationProvider => text(v) && Object.hasOwn(DEFAULTS, v);

const asset = (v: unknown): NarrationAssetRecord | null => (isObject(v) && text(v.id) && text(v.path) && text(v.title) ? (v as NarrationAssetRecord) : null);

function narrationJob(v: unknown): NarrationJob | null {
  if (!isObject(v) || !text(v.id) || !text(v.state)) return null;
  if (v.asset !== null && v.asset !== undefined && asset(v.asset) === null) return null;
  return { ...v, id: v.id, state: v.state, asset: (v.asset as NarrationAssetRecord | undefined) ?? null };
}

const preferredProvider = (v: unknown): { preferredProvider: unknown } | null => (isObject(v) ? { preferredProvider: v.preferredProvider } : null);
const storedAsset = (v: unknown): NarrationAssetRecord | null => (isObject(v) ? asset(v.asset) : null);

/** The delivery asked for, each part defaulted for its provider and held to that provider's lists. */
function delivery(provider: NarrationProvider, asked: { model?: string; voice?: string; style?: string }) {
  const chosen = {
    model: asked.model ?? DEFAULTS[provider].model,
    voice: asked.voice ?? DEFAULTS[provider].voice,
    style: asked.style ?? DEFAULTS[provider].style,
  };
  const offered: { models: readonly string[]; voices: readonly string[]; styles?: readonly string[] } = NARRATION_VOICES[provider];
  const listed = offered.models.includes(chosen.model) && offered.voices.includes(chosen.voice) && (offered.styles?.includes(chosen.style) ?? true);
  if (!listed) throw new NativeClientError("invalid_arguments", OFF_THE_LIST);
  return chosen;
}

export function canvasNarration(deps: Pick<ImageJobDeps, "client" | "documents" | "newId" | "now" | "sleep">) {
  const call = checkedCall(deps.client, (error, command) => asNativeError(error, command));
  const newId = deps.newId ?? (() => crypto.randomUUID());
  const now = deps.now ?? (() => Date.now());

  function ownerOf(ctx: ChatJobCall, ownerPath: string): ChatRunOwner {
    const owner = chatOwner(ctx.origin?.owner);
    checkNarrationJobOwner(deps.documents, owner, ownerPath);
    return owner!;
  }

  async function providerOf(asked: unknown, ctx: ChatJobCall): Promise<NarrationProvider> {
    const provider = asked ?? (await call("narration_status", preferredProvider, { refresh: false })).preferredProvider;
    ctx.check();
    if (!isProvider(provider)) throw new NativeClientError("unsupported", CHOOSE_PROVIDER);
    return provider;
  }

  async function listAmongResources(ownerPath: string, recorded: NarrationAssetRecord, ctx: ChatJobCall): Promise<void> {
    const id = await deps.documents.load(ownerPath, "refresh-if-clean");
    ctx.check();
    await listResourceOnce(deps.documents, id, {
      id: narrationResourceId(recorded.id), type: "file", title: recorded.title, url: recorded.path, createdAt: new Date(now()),
    });
  }

  return {
    async generateNarration(args: Record<string, unknown>, ctx: ChatJobCall) {
      const { ownerPath, title, language, sections, provider: asked, model, voice, style } = args as {
        ownerPath: string; title: string; language: string; sections: unknown[]; provider?: string; model?: string; voice?: string; style?: string;
      };
      const owner = ownerOf(ctx, ownerPath);
      const provider = await providerOf(asked, ctx);
      const input = { provider, title, ...delivery(provider, { model, voice, style }), language, sections };
      const started = await call("narration_generate", narrationJob, { owner: { ...owner }, requestId: ctx.origin!.requestId, jobId: newId(), input });
      ctx.check();
      return { ...started, instructions: NARRATION_INSTRUCTIONS };
    },

    async narrationJob(args: Record<string, unknown>, ctx: ChatJobCall) {
      const { ownerPath, jobId, waitMs } = args as { ownerPath: string; jobId: string; waitMs: number };
      const owner = ownerOf(ctx, ownerPath);
      const job = await pollJob(() => call("narration_job", narrationJob, { owner: { ...owner }, jobId }), waitMs, ctx, deps);
      if (job.state !== "completed" || job.asset === null) return job;
      await listAmongResources(ownerPath, job.asset, ctx);
      return { ...job, audioId: job.asset.id, canvasReference: narrationReference(job.asset.id) };
    },

    async readNarration(ownerPath: string, audioId: string, ctx: ChatJobCall): Promise<NarrationAssetRecord> {
      const stored = await call("narration_read", storedAsset, { ownerPath, audioId, metadataOnly: true });
      ctx.check();
      return stored;
    },
  };
}
