// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { documentCodec } from "../../../src/model/documents";
import { parseConversation, type Conversation } from "../../../src/model/conversations";
import { DocumentStore } from "../../../src/stores/documentStore";
import { ConversationStore, type ConversationRef } from "../../../src/stores/conversations";
import {
  aiErrorText,
  buildPrompt,
  ChatRunManager,
  chatRunTexts as texts,
  MAX_PROMPT_BYTES,
  type AutomationState,
  type ChatRunPort,
  type RunRequest,
  type RunResult,
} from "../../../src/stores/chatRuns";
import { MemoryFiles } from "../documentStore/memoryFiles";
import { memoryConversationStorage } from "../conversations/memoryStorage";

const OWNER = "/lib/notes.md";
let files: MemoryFiles;
let documents: DocumentStore;
let conversations: ConversationStore;
let port: FakePort;
let manager: ChatRunManager;
let uuid = 0;
const newId = () => `00000000-0000-4000-8000-${String(++uuid).padStart(12, "0")}`;

interface PendingRun {
  request: RunRequest;
  resolve(result: RunResult): void;
  reject(error: unknown): void;
}

/** The core: runs wait until the test answers them. */
class FakePort implements ChatRunPort {
  runs: PendingRun[] = [];
  cancelled: string[] = [];
  statusListener: (status: AutomationState) => void = () => undefined;
  eventListener: (event: unknown) => void = () => undefined;
  automation: AutomationState = { enabled: true, ready: true, epoch: 1 };

  status = async () => ({ supported: true, providers: [{ provider: "openai" as const, installed: true }, { provider: "anthropic" as const, installed: true }] });
  run = (request: RunRequest) => new Promise<RunResult>((resolve, reject) => this.runs.push({ request, resolve, reject }));
  /** As the core does, a cancelled run ends with `cancelled`. */
  cancel = async (requestId: string) => {
    this.cancelled.push(requestId);
    this.runs.find((run) => run.request.requestId === requestId)?.reject({ code: "cancelled" });
  };
  login = async () => null;
  automationStatus = async () => this.automation;
  setAutomationEnabled = async () => this.automation;
  onAutomationStatus = async (listener: (status: AutomationState) => void) => {
    this.statusListener = listener;
    return () => undefined;
  };
  onRunEvent = async (listener: (event: unknown) => void) => {
    this.eventListener = listener;
    return () => undefined;
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  uuid = 0;
  files = new MemoryFiles();
  files.put(OWNER, "# Notes\n");
  documents = new DocumentStore(files, documentCodec);
  conversations = new ConversationStore(documents, memoryConversationStorage(files), { newId });
  port = new FakePort();
  manager = new ChatRunManager({ port, conversations, newId });
});
afterEach(() => vi.useRealTimers());

async function mounted(): Promise<() => void> {
  const release = manager.mount();
  await vi.advanceTimersByTimeAsync(0);
  return release;
}

async function chat(draft = ""): Promise<ConversationRef> {
  const handle = await conversations.create(OWNER, "Plans", { draft });
  return { ownerDocumentId: handle.ownerDocumentId, documentId: handle.documentId };
}

function saved(ref: ConversationRef): Conversation {
  const parsed = parseConversation(files.text(documents.get(ref.documentId)!.path)!);
  if (parsed.readonly) throw new Error(parsed.error);
  return parsed.conversation;
}

const send = (ref: ConversationRef, text = "Hello") => manager.enqueue({ ref, provider: "anthropic", model: " m1 ", text, effort: "high" });
const job = (requestId: string) => manager.getSnapshot().jobs.find((j) => j.requestId === requestId)!;

function stream(run: PendingRun, sequence: number, kind: string, text: string): void {
  port.eventListener({ requestId: run.request.requestId, owner: { ...run.request.owner }, sequence, kind, text });
}

describe("chat run manager", () => {
  it("reads as checking from before its first start until the first status answer", async () => {
    // The chat panel paints before it mounts the manager: a manager that read
    // as checked then showed the provider settings, only to pull them away
    // (and a choice being made in them) while the clients were checked.
    let answer = () => undefined as void;
    const answered = new Promise<void>((resolve) => (answer = resolve));
    const status = port.status;
    port.status = async () => (await answered, status());
    const states = [manager.getShellSnapshot().loading];
    manager.subscribe(() => states.push(manager.getShellSnapshot().loading));
    await mounted();
    states.push(manager.getShellSnapshot().loading);
    answer();
    await vi.advanceTimersByTimeAsync(0);
    expect(manager.getShellSnapshot()).toMatchObject({ loading: false, supported: true });
    expect(states.indexOf(false)).toBe(states.length - 1);
  });

  it("reads as checking again when a view mounts it after the last one closed", async () => {
    (await mounted())();
    expect(manager.getShellSnapshot()).toMatchObject({ loading: false, mcpEnabled: false });
    let answer = () => undefined as void;
    const answered = new Promise<void>((resolve) => (answer = resolve));
    const status = port.status;
    port.status = async () => (await answered, status());
    await mounted();
    expect(manager.getShellSnapshot().loading).toBe(true);
    answer();
    await vi.advanceTimersByTimeAsync(0);
    expect(manager.getShellSnapshot()).toMatchObject({ loading: false, mcpEnabled: true });
  });

  it("saves the message with a pending reply, streams deltas in order and saves the final reply", async () => {
    await mounted();
    const ref = await chat("Hello");
    const { requestId, completion } = await send(ref);
    expect(saved(ref)).toMatchObject({ draft: "", provider: "anthropic", model: "m1", effort: "high" });
    expect(saved(ref).messages.map((m) => [m.role, m.content, m.status])).toEqual([
      ["user", "Hello", "completed"],
      ["assistant", "", "pending"],
    ]);
    const [run] = port.runs;
    expect(run!.request).toMatchObject({ provider: "anthropic", model: "m1", effort: "high", requestId });
    expect(run!.request.owner).toMatchObject({ ownerPath: OWNER, conversationId: saved(ref).id, conversationPath: documents.get(ref.documentId)!.path });
    expect(JSON.parse(run!.request.prompt)).toMatchObject({ owner: { path: OWNER }, omittedMessages: 0, conversation: [{ role: "user", content: "Hello" }] });
    expect(job(requestId)).toMatchObject({ state: "running", activity: "Working…" });
    expect(manager.isRequestActive(requestId, run!.request.owner)).toBe(true);
    expect(manager.isRequestActive(requestId, { ...run!.request.owner, ownerPath: "/other.md" })).toBe(false);
    // A creation a tool saves for this request records the reply being written and the conversation's title.
    expect(manager.requestReply(requestId, run!.request.owner)).toEqual({ messageId: saved(ref).messages[1]!.id, title: saved(ref).title });
    expect(manager.requestReply(requestId, { ...run!.request.owner, ownerPath: "/other.md" })).toBeUndefined();
    expect(manager.requestReply("no-such-request", run!.request.owner)).toBeUndefined();

    stream(run!, 1, "delta", "Hel");
    stream(run!, 1, "delta", "DUPLICATE");
    stream(run!, 2, "activity", "Reading notes");
    stream(run!, 3, "delta", "lo");
    // Streamed text reaches the light snapshot never, the full one after the display interval.
    const shell = manager.getShellSnapshot();
    await vi.advanceTimersByTimeAsync(50);
    expect(job(requestId)).toMatchObject({ partialText: "Hello", activity: "Reading notes" });
    expect(manager.getShellSnapshot()).toBe(shell);
    // A checkpoint keeps the streamed text in the file while the reply is pending.
    await vi.advanceTimersByTimeAsync(1_000);
    expect(saved(ref).messages[1]).toMatchObject({ content: "Hello", status: "pending" });

    run!.resolve({ text: "Hello there", continuation: "native" });
    await completion;
    expect(job(requestId)).toMatchObject({ state: "completed", activity: "Reply completed", partialText: "", continuation: "native" });
    expect(saved(ref).messages[1]).toMatchObject({ content: "Hello there", status: "completed" });
    expect(manager.isRequestActive(requestId, run!.request.owner)).toBe(false);
  });

  it("refuses a message it cannot send, in the order the checks run", async () => {
    const ref = await chat();
    await expect(send(ref)).rejects.toThrow(texts.NOT_READY);
    await mounted();
    const image = { id: "not-a-uuid", name: "a.png" };
    const cases: [Parameters<ChatRunManager["enqueue"]>[0], string][] = [
      [{ ref, provider: "openai", model: "", text: "  " }, texts.WRITE_FIRST],
      [{ ref, provider: "openai", model: "", text: "x", images: [image] }, texts.INVALID_IMAGES],
      [{ ref, provider: "anthropic", model: "", text: "x", execution: { profile: "coding", projectToken: "t" } }, texts.CODING_NEEDS_CODEX],
      [{ ref, provider: "gemini", model: "", text: "x" }, texts.NOT_READY],
    ];
    for (const [request, message] of cases) await expect(manager.enqueue(request)).rejects.toThrow(message);
    await send(ref);
    await expect(send(ref)).rejects.toThrow(texts.CONVERSATION_BUSY);
    expect(port.runs).toHaveLength(1);
  });

  it("runs two at once, queues the rest up to ten and starts the next when one finishes", async () => {
    await mounted();
    const sent = [];
    for (let i = 0; i < 10; i += 1) sent.push(await send(await chat()));
    await expect(send(await chat())).rejects.toThrow(texts.QUEUE_FULL);
    expect(port.runs).toHaveLength(2);
    expect(job(sent[2]!.requestId)).toMatchObject({ state: "queued", activity: "Waiting for an execution slot…" });
    port.runs[0]!.resolve({ text: "done" });
    await sent[0]!.completion;
    expect(port.runs).toHaveLength(3);
    expect(port.runs[2]!.request.requestId).toBe(sent[2]!.requestId);
    expect(job(sent[2]!.requestId).state).toBe("running");
    // Eleven conversation files are written: slow on a loaded machine, never stuck.
  }, 30_000);

  it("stops a job while its message is saved without calling the agent", async () => {
    await mounted();
    const ref = await chat();
    const path = documents.get(ref.documentId)!.path;
    files.holdWrites();
    const sending = send(ref);
    await vi.advanceTimersByTimeAsync(0);
    const [queued] = manager.getSnapshot().jobs;
    manager.stop(queued!.requestId);
    expect(job(queued!.requestId).activity).toBe("Stopping before inference…");
    files.releaseWrites();
    const { completion } = await sending;
    await completion;
    expect(job(queued!.requestId)).toMatchObject({ state: "interrupted", error: texts.STOPPED });
    expect(port.runs).toHaveLength(0);
    expect(files.text(path)).toContain("interrupted");
  });

  it("cancels a running reply and keeps its streamed text as interrupted", async () => {
    await mounted();
    const ref = await chat();
    const { requestId, completion } = await send(ref);
    stream(port.runs[0]!, 1, "delta", "Partial");
    manager.stop(requestId);
    expect(job(requestId)).toMatchObject({ state: "stopping", activity: "Stopping…" });
    expect(port.cancelled).toEqual([requestId]);
    // Events after the stop are not taken.
    stream(port.runs[0]!, 2, "delta", " more");
    await completion;
    expect(saved(ref).messages[1]).toMatchObject({ content: "Partial", status: "interrupted", error: texts.STOPPED });
  });

  it("stops every job when the last view closes or automation turns off", async () => {
    const release = await mounted();
    const first = await send(await chat());
    release();
    await first.completion;
    expect(job(first.requestId).state).toBe("interrupted");
    expect(manager.getSnapshot().mcpEnabled).toBe(false);

    await mounted();
    const second = await send(await chat());
    port.statusListener({ enabled: true, ready: true, epoch: 0 });
    expect(job(second.requestId).state).toBe("running");
    port.statusListener({ enabled: true, ready: false, epoch: 1 });
    expect(job(second.requestId).state).toBe("stopping");
    await second.completion;
    expect(job(second.requestId)).toMatchObject({ state: "interrupted", error: texts.STOPPED });
  });

  it("stops every job on a new automation epoch and ignores a refresh overtaken by a newer status", async () => {
    await mounted();
    const running = await send(await chat());
    port.statusListener({ enabled: true, ready: true, epoch: 2 });
    expect(job(running.requestId).state).toBe("stopping");
    await running.completion;
    expect(job(running.requestId)).toMatchObject({ state: "interrupted", error: texts.STOPPED });

    let answer = (_state: AutomationState) => undefined as void;
    port.automationStatus = () => new Promise<AutomationState>((resolve) => (answer = resolve));
    const refreshing = manager.refresh();
    await vi.advanceTimersByTimeAsync(0);
    port.statusListener({ enabled: false, ready: true, epoch: 2 });
    answer({ enabled: true, ready: true, epoch: 2 });
    await refreshing;
    expect(manager.getSnapshot().mcpEnabled).toBe(false);
    // A refresh started after the newest status is taken.
    port.automationStatus = async () => ({ enabled: true, ready: true, epoch: 2 });
    await manager.refresh();
    expect(manager.getSnapshot().mcpEnabled).toBe(true);
  });

  it("fails the job without running the agent when its message cannot be saved", async () => {
    await mounted();
    const ref = await chat();
    files.failures.set(`write ${documents.get(ref.documentId)!.path}`, new Error("disk full"));
    await expect(send(ref)).rejects.toThrow("disk full");
    expect(manager.getSnapshot().jobs).toMatchObject([{ state: "failed", activity: "Reply failed", error: "disk full" }]);
    expect(port.runs).toEqual([]);
  });

  it("stops a streaming job whose checkpoint cannot be saved and fails it with that error", async () => {
    await mounted();
    const ref = await chat();
    const { requestId, completion } = await send(ref);
    files.failures.set(`write ${documents.get(ref.documentId)!.path}`, new Error("disk full"));
    stream(port.runs[0]!, 1, "delta", "Partial");
    await vi.advanceTimersByTimeAsync(999);
    expect(port.cancelled).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(port.cancelled).toEqual([requestId]);
    await completion;
    expect(job(requestId)).toMatchObject({ state: "failed", error: "disk full" });
  });

  it("fails a reply whose stream passes 1 MiB", async () => {
    await mounted();
    const ref = await chat();
    const { requestId, completion } = await send(ref);
    stream(port.runs[0]!, 1, "delta", "x".repeat(1_048_576));
    stream(port.runs[0]!, 2, "delta", "y");
    expect(port.cancelled).toEqual([requestId]);
    await completion;
    expect(job(requestId)).toMatchObject({ state: "failed", error: texts.STREAM_TOO_LARGE });
    expect(saved(ref).messages[1]).toMatchObject({ status: "failed", error: texts.STREAM_TOO_LARGE });
  });

  it("says which setup step failed: the status check, sign-in or enabling AI control", async () => {
    port.status = () => Promise.reject({ code: "io_error", message: "spawn failed" });
    await mounted();
    expect(manager.getSnapshot().error).toBe(texts.STATUS_FAILED);
    port.login = () => Promise.reject(new Error("no terminal"));
    await manager.login("openai");
    expect(manager.getSnapshot().error).toBe(texts.LOGIN_FAILED);
    // A refusal that says what to do is shown as it is: no window was to open.
    port.login = () => Promise.reject({ code: "invalid_argument", message: "Install codex before signing in" });
    await manager.login("openai");
    expect(manager.getSnapshot().error).toBe("Install codex before signing in");
    port.setAutomationEnabled = () => Promise.reject(new Error("socket"));
    await manager.enableControl();
    expect(manager.getSnapshot().error).toBe(texts.ENABLE_FAILED);
  });

  it("continues only the latest unfinished reply", async () => {
    await mounted();
    const ref = await chat();
    const first = await send(ref);
    port.runs[0]!.reject({ code: "internal" });
    await first.completion;
    const replyId = job(first.requestId).replyId;
    expect(saved(ref).messages[1]).toMatchObject({ status: "failed", error: "The AI request failed. Try again or check the selected provider in Terminal." });
    const again = await manager.continueReply({ ref, provider: "anthropic", model: "", replyId });
    expect(saved(ref).messages.map((m) => m.id).at(-1)).toBe(replyId);
    port.runs[1]!.resolve({ text: "finished" });
    await again.completion;
    expect(saved(ref).messages.at(-1)).toMatchObject({ id: replyId, content: "finished", status: "completed" });
    await expect(manager.continueReply({ ref, provider: "anthropic", model: "", replyId: "other" })).rejects.toThrow(texts.CONVERSATION_CHANGED);
  });
});

describe("chat prompt", () => {
  const message = (i: number, content: string) => ({ id: `m${i}`, role: "user" as const, createdAt: "", status: "completed" as const, content });

  it("keeps the newest messages that fit and counts the rest", () => {
    const messages = Array.from({ length: 100 }, (_, i) => message(i, `${i} `.padEnd(1_000, "x")));
    const prompt = buildPrompt({ profile: "document-assistant", ownerPath: OWNER, conversationId: "c", messages });
    const parsed = JSON.parse(prompt);
    expect(new TextEncoder().encode(prompt).length).toBeLessThanOrEqual(MAX_PROMPT_BYTES);
    expect(parsed.omittedMessages + parsed.conversation.length).toBe(100);
    expect(parsed.omittedMessages).toBeGreaterThan(0);
    expect(parsed.conversation.at(-1).content).toMatch(/^99 /);
    expect(Object.keys(parsed)).toEqual(["instructions", "owner", "responseGuidance", "canvasWorkflow", "omittedMessages", "conversation"]);
  });

  it("refuses one message that cannot fit and adds image and canvas fields in order", () => {
    expect(() => buildPrompt({ profile: "coding", ownerPath: OWNER, conversationId: "c", messages: [message(0, "x".repeat(MAX_PROMPT_BYTES))] })).toThrow(texts.TOO_LONG);
    const images = ["a", "b", "c", "d", "e"].map((id) => ({ id, name: id }));
    const parsed = JSON.parse(buildPrompt({ profile: "document-assistant", ownerPath: OWNER, conversationId: "c", canvasContext: { designId: "d" }, messages: [{ ...message(0, ""), images }] }));
    expect(Object.keys(parsed)).toEqual([
      "instructions", "owner", "currentCanvas", "responseGuidance", "canvasWorkflow", "imageInputs", "imageInstructions", "canvasInstructions", "omittedMessages", "conversation",
    ]);
    expect(parsed.imageInputs).toEqual(["b", "c", "d", "e"]);
  });
});

describe("chat error texts", () => {
  it.each([
    ["plain text", "  Agent said no  ", "  Agent said no  "],
    ["a message", { code: "busy", message: "Busy right now" }, "Busy right now"],
    ["cancelled", { code: "cancelled" }, "The AI request was cancelled."],
    ["busy", { code: "busy" }, "The AI execution limit is occupied. Wait for another reply to finish."],
    ["a limit", { code: "limit_reached", limit: "Too many tokens" }, "Too many tokens"],
    ["a limit without text", { code: "limit_reached" }, "The AI request exceeded its size or usage limit."],
    ["other", { code: "io" }, "The AI request failed. Try again or check the selected provider in Terminal."],
  ])("%s", (_, error, expected) => expect(aiErrorText(error)).toBe(expected));
});
