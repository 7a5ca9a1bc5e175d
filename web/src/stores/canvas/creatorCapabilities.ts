// What the creative tools can do here, as an agent asks before it authors a
// Canvas: the fixed abilities and limits, the user's Canvas limits, and what
// the core reports of the coding agents, the narration settings and the
// desktop's voice. Asking never touches the keyring.
import { canvasLimits, MIB, renderByteLimit } from "../../model/canvas";
import { asNativeError, type NativeClient } from "../../platform/native";
import { checkedCall } from "../../platform/native/checkedCall";
import { platformWords } from "../../platform/platformWords";
import type { ChatJobCall } from "./chatJobs";

/** The saved settings that hold the Canvas limits. */
export type CanvasSettings = Parameters<typeof canvasLimits>[0];

export interface CapabilityDeps {
  client: Pick<NativeClient, "invoke">;
  settings: () => CanvasSettings;
}

export interface CapabilityFacts {
  /** The coding agents: whether they run here, and which are installed. */
  agents: { supported: boolean; providers: { provider: string; installed: boolean }[] };
  narration: Record<string, unknown>;
  voice: { supported: boolean; readback: boolean };
}

const MAXIMUM_IMAGE_BYTES = 33_554_432;
const NARRATION_KEYS = ["provider", "preferredProvider", "providers", "supported", "configured"] as const;
const capitalised = (word: string) => word.charAt(0).toUpperCase() + word.slice(1);

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function agents(v: unknown): CapabilityFacts["agents"] | null {
  if (!isObject(v) || !Array.isArray(v.providers)) return null;
  const providers = v.providers.filter(isObject).map((p) => ({ provider: String(p.provider), installed: p.installed === true }));
  return { supported: v.supported === true, providers };
}
const narration = (v: unknown) => (isObject(v) && Array.isArray(v.providers) ? v : null);
const voice = (v: unknown) => (isObject(v) ? { supported: v.supported === true, readback: v.readback === true } : null);

/** The capabilities record for these facts and Canvas limits. */
export function creatorCapabilities(facts: CapabilityFacts, settings: CanvasSettings) {
  const limits = canvasLimits(settings);
  const codex = facts.agents.supported && facts.agents.providers.some((p) => p.provider === "openai" && p.installed);
  return {
    structuredCanvas: {
      supported: true,
      save: "velmar_save_structured_canvas",
      read: "velmar_read_design",
      patch: "velmar_patch_structured_canvas",
      inspect: "velmar_inspect_structured_canvas",
      simulate: "velmar_simulate_structured_canvas",
      nodeKinds: ["stack", "panel", "text", "button", "input", "image", "gallery", "draggable", "dropzone", "diagram"],
      localSpeech: {
        supported: facts.voice.supported && facts.voice.readback,
        engine: capitalised(platformWords.localVoice),
        action: "Canvas → Speak steps → Play step",
        defaultEnabled: false,
        microphone: false,
        providerInference: false,
        usage: "Local playback; no provider API usage",
        resume: "Resume restarts the current step's segment and keeps committed mock state.",
        instructions: "Author plain-text step.narration and tell the user to enable Speak steps and choose Play step. "
          + "Tools and simulation cannot start speech. speechCues (start, length, targetId) highlight UTF-16 text ranges while the step is spoken.",
      },
      collections: { virtualized: true, screenPreviews: true, favorites: true, search: true, enlargement: "Original managed PNG" },
      recording: {
        supported: true,
        reference: "recording: {audioId, sections: [{stepId, sectionIndex}]}",
        maximumSections: 16,
        route: "linear",
        controls: ["play", "pause", "resume", "seek", "replay"],
        instructions: "Map every step in order to a saved narration section with matching script and timing. "
          + "Reuse saved recordings and unchanged sections; never generate audio on opening or playing.",
      },
      output: {
        html: "A read-only snapshot, or portable interactive HTML.",
        video: "A local MP4 of the authored route with its existing audio; collections export as slideshows; at most ten minutes.",
        sharing: "Shared within the existing limits: 48 images, 512 KiB per image and 128 KiB of text.",
        pixelInspection: "velmar_inspect_design, authored step snapshot",
      },
      instructions: "Save structured walkthroughs with velmar_save_structured_canvas, revise them with velmar_patch_structured_canvas "
        + "and check them with velmar_inspect_structured_canvas and velmar_simulate_structured_canvas. Authored scripts stay blocked.",
    },
    narration: {
      ...Object.fromEntries(NARRATION_KEYS.map((key) => [key, facts.narration[key]])),
      setup: "Settings → Voice",
      generation: "velmar_generate_narration",
      status: "velmar_get_narration_job",
      read: "velmar_read_narration",
      maximumSeconds: 600,
      canvasReference: 'data-velmar-narration="AUDIO_ID"',
      usage: "Uses the chosen provider's API key from Settings → Voice and that API account's quota, independently of this chat's provider.",
      instructions: "Generate narration only when spoken output is requested, with the provider's own voices and delivery settings listed here. "
        + "Poll velmar_get_narration_job until it completes; never retry a failed generation automatically and do not switch providers. "
        + "Reuse unchanged sections by reading saved delivery settings with velmar_read_narration.",
    },
    imageGeneration: {
      provider: "openai",
      client: "Codex",
      installed: codex,
      account: "existing Codex account",
      entitlement: "Verified only by a successful generation",
      usage: "Counts toward Codex usage limits",
      async: true,
    },
    animation: {
      supported: true,
      engine: "CSS keyframes",
      playback: "Canvas and exported HTML preview",
      playbackControls: ["play", "pause", "replay", "seek"],
      maximumPlaybackSeconds: 600,
      infiniteAnimationPreview: "One cycle; use Replay to repeat",
      scripts: false,
      videoGeneration: false,
      videoExport: true,
      videoExportFormat: "MP4",
      videoExportAction: "Canvas → Export video (MP4)",
      instructions: "Build motion with CSS @keyframes, transforms, opacity or clipped layers in velmar_save_design; "
        + "reuse existing artwork for camera moves. Video generation is unavailable; the user exports saved animations as MP4.",
    },
    previewInspection: {
      platform: platformWords.desktopSystem,
      kind: "rendered image",
      animationVerification: "A screenshot captures one instant and does not verify animation playback",
      scripts: false,
      network: false,
      maximumPreviewBytes: renderByteLimit(limits),
    },
    images: { format: "PNG", maximumBytes: MAXIMUM_IMAGE_BYTES, canvasReference: '<img src="velmar-image:IMAGE_ID" alt="Description">' },
    favorites: {
      supported: true,
      persistence: "Saved with the design; restored on reopening",
      control: '<input type="checkbox" data-velmar-favorite="IMAGE_ID" aria-label="Favorite image">',
      read: "velmar_read_design returns favoriteImageIds.",
      instructions: "Use the control with a managed IMAGE_ID present in the design HTML and style its label as a star with CSS; "
        + "decorative stars keep no choice until wired to it.",
    },
    canvas: {
      maximumImages: limits.imageCount,
      maximumImageBytes: limits.imageMiB * MIB,
      sizeAccounting: "Decoded image bytes; each distinct managed image counted once",
      settings: "Settings → View → Canvas",
      instructions: "Keep a requested combined Canvas within these limits; the user can raise them in Settings → View → Canvas. "
        + "Do not split it into separate boards unless asked.",
    },
  };
}

export function canvasCapabilities(deps: CapabilityDeps) {
  const call = checkedCall(deps.client, (error, command) => asNativeError(error, command));
  return async (ctx: Pick<ChatJobCall, "check">) => {
    const [agentFacts, narrationFacts, voiceFacts] = await Promise.all([
      call("ai_cli_status", agents),
      call("narration_status", narration, { refresh: false }),
      call("voice_status", voice),
    ]);
    ctx.check();
    return creatorCapabilities({ agents: agentFacts, narration: narrationFacts, voice: voiceFacts }, deps.settings());
  };
}
