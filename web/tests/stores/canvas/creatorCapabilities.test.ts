// What the creative tools report they can do, from the core's three status
// commands and the user's Canvas limits, run through the executor.
import { describe, expect, it } from "vitest";
import { MIB } from "../../../src/model/canvas";
import { toolExecutor } from "../../../src/stores/automation";
import { canvasCapabilities } from "../../../src/stores/canvas";
import { FakeWorkspace } from "../automation/fakeService";

const NARRATION = {
  provider: "grok", preferredProvider: "grok", configured: null, supported: true, maximumSeconds: 600, maximumSections: 16,
  providers: [{ provider: "gemini", models: ["gemini-3.8-flash-tts"] }, { provider: "grok" }, { provider: "openai" }],
};

interface Facts {
  agents?: object;
  voice?: object;
  settings?: Record<string, unknown>;
}

async function capabilities({ agents = { supported: true, providers: [] }, voice = { supported: true, readback: true }, settings = {} }: Facts = {}) {
  const calls: { command: string; args: unknown }[] = [];
  const answers: Record<string, object> = { ai_cli_status: agents, narration_status: NARRATION, voice_status: voice };
  const client = { invoke: async (command: string, args?: unknown) => (calls.push({ command, args }), answers[command]) };
  const service = new FakeWorkspace().service({ canvasCapabilities: canvasCapabilities({ client: client as never, settings: () => settings }) });
  const record = (await toolExecutor(service).execute("velmar_creator_capabilities", {})) as Record<string, Record<string, any>>;
  return { record, calls };
}

describe("the creative tools' capabilities", () => {
  it("asks the agents, the narration settings without the keyring, and the voice, and reports narration as the settings stand", async () => {
    const { record, calls } = await capabilities();
    expect(calls).toEqual([
      { command: "ai_cli_status", args: undefined },
      { command: "narration_status", args: { refresh: false } },
      { command: "voice_status", args: undefined },
    ]);
    expect(record.narration).toEqual(expect.objectContaining({
      provider: "grok", preferredProvider: "grok", providers: NARRATION.providers, supported: true, configured: null, setup: "Settings → Voice",
      generation: "velmar_generate_narration", status: "velmar_get_narration_job", read: "velmar_read_narration",
      maximumSeconds: 600, canvasReference: 'data-velmar-narration="AUDIO_ID"',
    }));
    expect(record.structuredCanvas).toMatchObject({
      supported: true, save: "velmar_save_structured_canvas", read: "velmar_read_design", patch: "velmar_patch_structured_canvas",
      inspect: "velmar_inspect_structured_canvas", simulate: "velmar_simulate_structured_canvas",
      recording: { maximumSections: 16, route: "linear", controls: ["play", "pause", "resume", "seek", "replay"] },
    });
    expect(record.images).toEqual({ format: "PNG", maximumBytes: 33_554_432, canvasReference: '<img src="velmar-image:IMAGE_ID" alt="Description">' });
  });

  it.each([
    ["Codex supported and installed", { supported: true, providers: [{ provider: "anthropic", installed: true }, { provider: "openai", installed: true }] }, true],
    ["Codex not installed", { supported: true, providers: [{ provider: "openai", installed: false }, { provider: "gemini", installed: true }] }, false],
    ["agents not supported here", { supported: false, providers: [{ provider: "openai", installed: true }] }, false],
  ])("reports image generation as installed only with %s", async (_name, agents, installed) => {
    const { record } = await capabilities({ agents });
    expect(record.imageGeneration).toEqual({
      provider: "openai", client: "Codex", installed, account: "existing Codex account",
      entitlement: "Verified only by a successful generation", usage: "Counts toward Codex usage limits", async: true,
    });
  });

  it.each([
    ["a voice that reads back", { supported: true, readback: true }, true],
    ["a voice without read-back", { supported: true, readback: false }, false],
    ["no voice", { supported: false, readback: true }, false],
  ])("offers local speech only with %s, never by default, from the microphone or a provider", async (_name, voice, supported) => {
    const { record } = await capabilities({ voice });
    expect(record.structuredCanvas!.localSpeech).toMatchObject({ supported, defaultEnabled: false, microphone: false, providerInference: false });
  });

  it.each([
    ["the initial limits", {}, 24, 50 * MIB, 160 * MIB],
    ["raised limits", { creatorCanvasImageMiB: 100, creatorCanvasImageCount: 96 }, 96, 100 * MIB, 301 * MIB],
    ["a stored size no longer offered", { creatorCanvasImageMiB: 64, creatorCanvasImageCount: 6 }, 6, 50 * MIB, 160 * MIB],
  ])("reports the Canvas and preview limits for %s", async (_name, settings, images, imageBytes, previewBytes) => {
    const { record } = await capabilities({ settings });
    expect([record.canvas!.maximumImages, record.canvas!.maximumImageBytes, record.previewInspection!.maximumPreviewBytes]).toEqual([images, imageBytes, previewBytes]);
    expect(record.canvas!.settings).toBe("Settings → View → Canvas");
  });
});
