// Narration tools on the core's narration commands, run through the executor:
// the delivery each provider defaults to and accepts, the owner checks of a
// saved chat, polling a job until its recording is listed among the owner's
// resources once, and reading a recording back without its audio.
import { beforeEach, describe, expect, it } from "vitest";
import { documentCodec } from "../../../src/model/documents";
import { toolExecutor, type ExecuteOptions } from "../../../src/stores/automation";
import { CHOOSE_PROVIDER, NARRATION_INSTRUCTIONS, canvasNarration } from "../../../src/stores/canvas";
import { DocumentStore } from "../../../src/stores/documentStore";
import { MemoryFiles } from "../documentStore/memoryFiles";
import { FakeWorkspace } from "../automation/fakeService";
import { failure } from "../automation/failure";

const OWNER = "/lib/notes.md";
const JOB = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
const CONVERSATION = "0b6f3c1e-4d2a-4f6b-9c3d-2e1f0a9b8c7d";
const CALM = "calm, clear, conversational";
const OFF_THE_LIST = "Use the selected provider's supported model, voice and delivery style from velmar_creator_capabilities.";
const NOT_THE_OWNER = { code: "path_not_authorized", message: "Generate narration for the document that owns this saved Velmar chat." };
const SECTIONS = [{ text: "Welcome." }];


const asset = { id: JOB, path: "/lib/notes/Audio/job.wav", mimeType: "audio/wav", durationSeconds: 1.5, title: "Intro", sections: [], delivery: {} };
const running = { id: JOB, state: "running", completedSections: 0, totalSections: 1, asset: null, error: null };
const completed = { ...running, state: "completed", completedSections: 1, asset };

let files: MemoryFiles;
let documents: DocumentStore;
let calls: { command: string; args: unknown }[];
let jobs: object[];
let preferred: unknown;
let clock: number;
let waits: number[];
let origin: ExecuteOptions["origin"];

beforeEach(async () => {
  files = new MemoryFiles();
  files.put(OWNER, "# Notes\n");
  documents = new DocumentStore(files, documentCodec);
  const ownerDocumentId = await documents.load(OWNER);
  calls = [];
  jobs = [];
  preferred = "gemini";
  clock = 1_000;
  waits = [];
  origin = { requestId: "req-1", owner: { ownerDocumentId, documentId: ownerDocumentId, conversationId: CONVERSATION, ownerPath: OWNER, conversationPath: "/lib/notes/Conversations/c.md" } };
});

function execute(tool: string, args: object) {
  const client = {
    invoke: async (command: string, args: unknown) => {
      calls.push({ command, args });
      if (command === "narration_status") return { provider: preferred, preferredProvider: preferred, providers: [], supported: true, configured: null };
      if (command === "narration_generate") return running;
      if (command === "narration_read") return { asset };
      return jobs.shift();
    },
  };
  const narration = canvasNarration({ client: client as never, documents, newId: () => JOB, now: () => clock, sleep: async (ms) => void (waits.push(ms), (clock += ms)) });
  const service = new FakeWorkspace().service({ ...narration });
  return toolExecutor(service).execute(tool, { ownerPath: OWNER, ...args }, { origin });
}

const resources = () => documents.get(documents.findIdByPath(OWNER)!)!.metadata.resources;

describe("starting a narration", () => {
  it.each([
    ["the saved provider, Grok, with its defaults", "grok", {}, { provider: "grok", model: "grok-tts", voice: "eve", style: "natural" }],
    ["OpenAI by name, with its defaults", "gemini", { provider: "openai" }, { provider: "openai", model: "gpt-4o-mini-tts", voice: "marin", style: CALM }],
    ["Gemini by name, with its first model", "grok", { provider: "gemini" }, { provider: "gemini", model: "gemini-3.8-flash-tts", voice: "Kore", style: CALM }],
    ["a listed Gemini delivery as given", "openai", { provider: "gemini", model: "gemini-3.8-flash-lite-tts", voice: "Puck", style: "slow and warm" }, { provider: "gemini", model: "gemini-3.8-flash-lite-tts", voice: "Puck", style: "slow and warm" }],
    ["a listed Grok style", "grok", { voice: "rex", style: "whisper" }, { provider: "grok", model: "grok-tts", voice: "rex", style: "whisper" }],
  ])("starts a job for the chat turn with %s", async (_name, saved, asked, delivery) => {
    preferred = saved;
    const started = await execute("velmar_generate_narration", { title: "Intro", sections: SECTIONS, ...asked });
    expect(started).toEqual({ ...running, instructions: NARRATION_INSTRUCTIONS });
    const askedStatus = !("provider" in asked);
    expect(calls).toEqual([
      ...(askedStatus ? [{ command: "narration_status", args: { refresh: false } }] : []),
      {
        command: "narration_generate",
        args: { owner: origin!.owner, requestId: "req-1", jobId: JOB, input: { ...delivery, title: "Intro", language: "en", sections: [{ title: "", text: "Welcome." }] } },
      },
    ]);
  });

  it.each([
    ["a Grok style off its list", { provider: "grok", style: "cheerful" }, { code: "invalid_arguments", message: OFF_THE_LIST }],
    ["a voice of another provider", { provider: "openai", voice: "eve" }, { code: "invalid_arguments", message: OFF_THE_LIST }],
    ["a model of another provider", { provider: "grok", model: "gpt-4o-mini-tts" }, { code: "invalid_arguments", message: OFF_THE_LIST }],
    ["a saved provider the tools do not know", {}, { code: "unsupported", message: CHOOSE_PROVIDER }],
  ])("refuses %s before anything starts", async (_name, asked, refusal) => {
    preferred = "elevenlabs";
    expect(await failure(execute("velmar_generate_narration", { title: "Intro", sections: SECTIONS, ...asked }))).toEqual(refusal);
    expect(calls.map((c) => c.command).filter((c) => c === "narration_generate")).toEqual([]);
  });
});

describe("the owner of a narration job", () => {
  it.each([
    ["a call from no saved chat", () => void (origin = undefined)],
    ["a chat owned by another document", () => void (origin!.owner = { ...origin!.owner, ownerPath: "/lib/other.md" })],
    ["a chat whose owner document is not loaded", () => void (origin!.owner = { ...origin!.owner, ownerDocumentId: "gone" })],
  ])("refuses %s before asking the core", async (_name, change) => {
    change();
    expect(await failure(execute("velmar_generate_narration", { title: "Intro", sections: SECTIONS }))).toEqual(NOT_THE_OWNER);
    expect(await failure(execute("velmar_get_narration_job", { jobId: JOB }))).toEqual(NOT_THE_OWNER);
    expect(calls).toEqual([]);
  });
});

describe("polling a narration job", () => {
  it("waits for the recording, then lists it once among the owner's resources under its title", async () => {
    jobs = [running, running, completed, completed];
    const done = await execute("velmar_get_narration_job", { jobId: JOB });
    expect(done).toEqual({ ...completed, audioId: JOB, canvasReference: `data-velmar-narration="${JOB}"` });
    expect(calls[0]).toEqual({ command: "narration_job", args: { owner: origin!.owner, jobId: JOB } });
    expect(waits).toEqual([500, 500]);
    expect(resources()).toMatchObject([{ id: `narration:${JOB}`, type: "file", title: "Intro", url: asset.path }]);
    expect(files.text(OWNER)).toContain(`narration:${JOB}`);

    await execute("velmar_get_narration_job", { jobId: JOB });
    expect(resources()).toHaveLength(1);
  });

  it("answers a job still running once its wait has passed, and a failed one as the core tells it, listing nothing", async () => {
    jobs = [running, running, running];
    expect(await execute("velmar_get_narration_job", { jobId: JOB, waitMs: 700 })).toEqual(running);
    expect(waits).toEqual([500, 200]);
    const failed = { ...running, state: "failed", error: "Gemini rejected the API key." };
    jobs = [failed];
    expect(await execute("velmar_get_narration_job", { jobId: JOB })).toEqual(failed);
    expect(resources()).toEqual([]);
  });
});

describe("reading a narration back", () => {
  it("asks the core for the recording's facts only and answers them", async () => {
    expect(await execute("velmar_read_narration", { audioId: JOB })).toEqual(asset);
    expect(calls).toEqual([{ command: "narration_read", args: { ownerPath: OWNER, audioId: JOB, metadataOnly: true } }]);
  });
});
