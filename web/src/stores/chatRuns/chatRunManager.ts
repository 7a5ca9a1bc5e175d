// The queue behind the AI chat: checks a message, saves it with an empty
// pending reply, runs at most two agents at once, streams their text into
// the reply with throttled display and periodic checkpoints, and finishes,
// stops or interrupts every reply so the conversation file never keeps a
// reply that looks alive after its run ended.
import { isLowerUuidV4 } from "../../model/documents";
import {
  MAX_IMAGE_NAME_LENGTH,
  MAX_MESSAGE_IMAGES,
  utf8Length,
  type Conversation,
  type ConversationEffort,
  type ConversationMessage,
  type ConversationProvider,
  type MessageImage,
} from "../../model/conversations";
import type { ConversationRef, ConversationStore } from "../conversations";
import { buildPrompt, type ChatProfile } from "./prompt";
import type { AutomationState, ChatRunPort, ProviderStatus, RunOwner, RunResult, Unsubscribe } from "./port";
import * as text from "./texts";
import { CONTINUATION_MESSAGE } from "./promptTexts";

export const MAX_RUNNING = 2;
export const MAX_ACTIVE = 10;
export const MAX_REPLY_BYTES = 1_048_576;
export const MAX_ACTIVITY_CHARS = 1_000;
export const MAX_FINISHED = 32;
export const DISPLAY_INTERVAL_MS = 50;
export const CHECKPOINT_INTERVAL_MS = 1_000;

export type JobState = "queued" | "running" | "stopping" | "completed" | "interrupted" | "failed";
const ACTIVE: readonly JobState[] = ["queued", "running", "stopping"];
/** Jobs still queued, running or stopping. */
export const activeJobCount = (jobs: readonly { state: JobState }[]) => jobs.filter((job) => ACTIVE.includes(job.state)).length;

export interface ChatJob {
  readonly requestId: string;
  readonly title: string;
  readonly owner: Readonly<RunOwner>;
  readonly provider: ConversationProvider;
  readonly model: string;
  readonly effort: ConversationEffort;
  readonly replyId: string;
  readonly state: JobState;
  readonly activity: string;
  readonly partialText: string;
  readonly createdAt: number;
  readonly profile: ChatProfile;
  readonly continuation?: "native" | "history";
  readonly error?: string;
}

export interface ChatRunSnapshot {
  readonly jobs: readonly ChatJob[];
  readonly providers: readonly ProviderStatus[];
  readonly supported: boolean | null;
  readonly mcpEnabled: boolean;
  readonly loading: boolean;
  readonly error: string | null;
}

/** Absent for the document assistant. */
export type Execution = { profile: "coding"; projectToken: string } | undefined;

export interface EnqueueRequest {
  ref: ConversationRef;
  provider: ConversationProvider;
  model: string;
  text: string;
  execution?: Execution;
  canvasContext?: unknown;
  images?: readonly MessageImage[];
  /** The unfinished reply to continue. */
  replyId?: string;
  effort?: ConversationEffort;
}

export interface Enqueued {
  requestId: string;
  /** Settles once the job has finished, whatever its outcome. */
  completion: Promise<void>;
}

export interface ChatRunDeps {
  port: ChatRunPort;
  conversations: ConversationStore;
  /** Declines the approvals a stopped request still waits for. */
  declineApprovals?(requestId: string): void;
  now?: () => number;
  newId?: () => string;
  setTimeout?: (fn: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
}

interface Outcome {
  state: "completed" | "interrupted" | "failed";
  text?: string;
  error?: string;
  continuation?: "native" | "history";
}

interface Job {
  view: ChatJob;
  ref: ConversationRef;
  generation: number;
  saved: boolean;
  stopped: boolean;
  finishing: boolean;
  prompt: string | null;
  projectToken: string | undefined;
  /** Carried to a continuation of the same reply. */
  canvasContext: unknown;
  lastSequence: number;
  streamedBytes: number;
  saveError: string | null;
  checkpoint: Promise<void> | null;
  checkpointTimer: unknown;
  checkpointedText: string;
  lastCheckpointAt: number;
  release: () => void;
  resolve: () => void;
  completion: Promise<void>;
}

const EFFORT_PROVIDERS: readonly ConversationProvider[] = ["openai", "anthropic"];

function sameOwner(a: unknown, b: RunOwner): boolean {
  if (typeof a !== "object" || a === null) return false;
  const o = a as Record<string, unknown>;
  return (["ownerDocumentId", "documentId", "conversationId", "ownerPath", "conversationPath"] as const).every((key) => o[key] === b[key]);
}

function validImages(images: readonly MessageImage[]): boolean {
  return (
    images.length <= MAX_MESSAGE_IMAGES &&
    images.every((image) => isLowerUuidV4(image.id) && typeof image.name === "string" && image.name.length <= MAX_IMAGE_NAME_LENGTH)
  );
}

const isRefusal = (error: unknown) => typeof error === "object" && error !== null && (error as { code?: unknown }).code === "invalid_argument";

export class ChatRunManager {
  readonly #deps: Required<Omit<ChatRunDeps, "declineApprovals">> & Pick<ChatRunDeps, "declineApprovals">;
  readonly #jobs: Job[] = [];
  readonly #listeners = new Set<() => void>();
  #mounts = 0;
  #generation = 0;
  #started = false;
  #subscriptions: Promise<Unsubscribe>[] = [];
  #providers: readonly ProviderStatus[] = [];
  #supported: boolean | null = null;
  #mcpEnabled = false;
  // Checking until the first status answer: a view paints before it mounts
  // the manager, and must not read "not installed" meanwhile.
  #loading = true;
  #error: string | null = null;
  #statusEpoch: number | null = null;
  #statusCount = 0;
  #displayTimer: unknown = null;
  #snapshot: ChatRunSnapshot;
  #shellSnapshot: ChatRunSnapshot;

  constructor(deps: ChatRunDeps) {
    this.#deps = {
      now: Date.now,
      newId: () => crypto.randomUUID(),
      setTimeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
      ...deps,
    };
    this.#snapshot = this.#build(false);
    this.#shellSnapshot = this.#build(true);
  }

  // ---- snapshots

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  getSnapshot(): ChatRunSnapshot {
    return this.#snapshot;
  }

  /** Every job's streamed text left out; a new object only when something else changed. */
  getShellSnapshot(): ChatRunSnapshot {
    return this.#shellSnapshot;
  }

  #build(shell: boolean): ChatRunSnapshot {
    return Object.freeze({
      jobs: Object.freeze(this.#jobs.map((job) => (shell && job.view.partialText !== "" ? Object.freeze({ ...job.view, partialText: "" }) : job.view))),
      providers: this.#providers,
      supported: this.#supported,
      mcpEnabled: this.#mcpEnabled,
      loading: this.#loading,
      error: this.#error,
    });
  }

  /** `streamOnly` publishes streamed text alone, leaving the light snapshot as it is. */
  #publish(streamOnly = false): void {
    if (this.#displayTimer !== null && !streamOnly) {
      this.#deps.clearTimeout(this.#displayTimer);
      this.#displayTimer = null;
    }
    this.#snapshot = this.#build(false);
    if (!streamOnly) this.#shellSnapshot = this.#build(true);
    for (const listener of [...this.#listeners]) listener();
  }

  #setView(job: Job, patch: Partial<ChatJob>): void {
    job.view = Object.freeze({ ...job.view, ...patch });
  }

  // ---- lifecycle

  /** Reference-counted: the first mount starts the manager, the last release stops its jobs. */
  mount(): () => void {
    this.#mounts += 1;
    if (this.#mounts === 1) this.#start();
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.#mounts -= 1;
      if (this.#mounts === 0) this.#stopManager();
    };
  }

  #start(): void {
    this.#generation += 1;
    this.#started = true;
    const generation = this.#generation;
    const { port } = this.#deps;
    this.#subscriptions = [
      port.onAutomationStatus((status) => generation === this.#generation && this.#applyStatus(status)),
      port.onRunEvent((event) => generation === this.#generation && this.#onRunEvent(event)),
    ];
    for (const subscription of this.#subscriptions) subscription.catch((error: unknown) => this.#fail(error));
    // A view mounting again after the last one closed reads as checking, not as disabled.
    this.#loading = true;
    this.#publish();
    void this.refresh().finally(() => {
      if (generation !== this.#generation) return;
      this.#loading = false;
      this.#publish();
    });
  }

  #stopManager(): void {
    this.stopAll();
    for (const subscription of this.#subscriptions) subscription.then((stop) => stop(), () => undefined);
    this.#subscriptions = [];
    this.#started = false;
    this.#generation += 1;
    this.#mcpEnabled = false;
    this.#publish();
  }

  /** `shown` is what the user reads for this kind of failure, else the error's own text. */
  #fail(error: unknown, shown?: string): void {
    this.#error = shown ?? text.aiErrorText(error);
    this.#publish();
  }

  async refresh(): Promise<void> {
    const generation = this.#generation;
    const countAtStart = this.#statusCount;
    try {
      const [agents, automation] = await Promise.all([this.#deps.port.status(), this.#deps.port.automationStatus()]);
      if (generation !== this.#generation) return;
      this.#providers = Object.freeze([...agents.providers]);
      this.#supported = agents.supported;
      this.#error = null;
      const sameEpochAfterNewer = automation.epoch === this.#statusEpoch && this.#statusCount !== countAtStart;
      if (!sameEpochAfterNewer) this.#applyStatus(automation);
      else this.#publish();
    } catch (error) {
      if (generation === this.#generation) this.#fail(error, text.STATUS_FAILED);
    }
  }

  #applyStatus(status: AutomationState): void {
    if (this.#statusEpoch !== null && status.epoch < this.#statusEpoch) return;
    const epochChanged = this.#statusEpoch !== null && status.epoch !== this.#statusEpoch;
    this.#statusEpoch = status.epoch;
    this.#statusCount += 1;
    this.#mcpEnabled = this.#started && status.enabled && status.ready;
    if (epochChanged || !this.#mcpEnabled) this.stopAll();
    this.#publish();
    this.#drain();
  }

  async enableControl(): Promise<void> {
    try {
      this.#applyStatus(await this.#deps.port.setAutomationEnabled(true));
    } catch (error) {
      this.#fail(error, text.ENABLE_FAILED);
    }
  }

  async login(provider: ConversationProvider): Promise<void> {
    try {
      await this.#deps.port.login(provider);
    } catch (error) {
      // The core's refusals say what to do ("Install codex before signing in"); other failures are a window that did not open.
      this.#fail(error, isRefusal(error) ? text.aiErrorText(error) : text.LOGIN_FAILED);
    }
  }

  // ---- lookups

  /** The latest job of one conversation document. */
  jobFor(documentId: string): ChatJob | undefined {
    for (let i = this.#jobs.length - 1; i >= 0; i -= 1) if (this.#jobs[i]!.view.owner.documentId === documentId) return this.#jobs[i]!.view;
    return undefined;
  }

  resolveOwnerPath(job: ChatJob): string {
    return this.#deps.conversations.resolveOwnerPath({ ownerDocumentId: job.owner.ownerDocumentId, documentId: job.owner.documentId });
  }

  resolveConversationPath(job: ChatJob): string {
    return this.#deps.conversations.current({ ownerDocumentId: job.owner.ownerDocumentId, documentId: job.owner.documentId }).path;
  }

  /** Whether a tool call from this request may still act. */
  isRequestActive(requestId: string, owner: unknown): boolean {
    const job = this.#find(requestId);
    return (
      !!job &&
      job.view.state === "running" &&
      !job.stopped &&
      !job.finishing &&
      job.generation === this.#generation &&
      this.#mcpEnabled &&
      sameOwner(owner, job.view.owner)
    );
  }

  /** The reply a request of this owner is writing, and its conversation's title, while the request is known. */
  requestReply(requestId: string, owner: unknown): { messageId: string; title: string } | undefined {
    const job = this.#find(requestId);
    return job && sameOwner(owner, job.view.owner) ? { messageId: job.view.replyId, title: job.view.title } : undefined;
  }

  #find(requestId: string): Job | undefined {
    return this.#jobs.find((job) => job.view.requestId === requestId);
  }

  #active(): Job[] {
    return this.#jobs.filter((job) => ACTIVE.includes(job.view.state));
  }

  // ---- sending

  continueReply(request: Omit<EnqueueRequest, "text" | "images" | "canvasContext"> & { replyId: string }): Promise<Enqueued> {
    const previous = [...this.#jobs].reverse().find((job) => job.view.replyId === request.replyId);
    return this.enqueue({ ...request, text: CONTINUATION_MESSAGE, images: [], canvasContext: previous?.canvasContext });
  }

  async enqueue(request: EnqueueRequest): Promise<Enqueued> {
    const { conversations } = this.#deps;
    const images = request.images ?? [];
    const continuing = request.replyId !== undefined;
    const coding = request.execution?.profile === "coding";
    if (request.text.trim() === "" && images.length === 0) throw new Error(text.WRITE_FIRST);
    if (!validImages(images)) throw new Error(text.INVALID_IMAGES);
    if (coding && (request.provider !== "openai" || !request.execution?.projectToken)) throw new Error(text.CODING_NEEDS_CODEX);
    const installed = this.#providers.find((p) => p.provider === request.provider)?.installed === true;
    if (!this.#started || !this.#mcpEnabled || !installed) throw new Error(text.NOT_READY);
    const active = this.#active();
    if (active.some((job) => job.view.owner.documentId === request.ref.documentId)) throw new Error(text.CONVERSATION_BUSY);
    if (active.length >= MAX_ACTIVE) throw new Error(text.QUEUE_FULL);
    const handle = conversations.current(request.ref);
    const conversation = handle.conversation;
    if (handle.readonly || !conversation || conversation.archived) throw new Error(text.NOT_EDITABLE);
    const continued = continuing ? this.#continuable(conversation, request.replyId!) : null;

    const now = this.#deps.now();
    const at = new Date(now).toISOString();
    const effort = EFFORT_PROVIDERS.includes(request.provider) ? (request.effort ?? "auto") : "auto";
    const model = request.model.trim();
    const userMessage: ConversationMessage = {
      id: this.#deps.newId(),
      role: "user",
      content: request.text,
      createdAt: at,
      status: "completed",
      ...(images.length ? { images: images.map(({ id, name }) => ({ id, name })) } : {}),
    };
    const reply: ConversationMessage = continued ?? {
      id: this.#deps.newId(),
      role: "assistant",
      content: "",
      createdAt: at,
      provider: request.provider,
      model,
      effort,
      status: "pending",
    };
    const withNew = (c: Conversation): Conversation => ({
      ...c,
      provider: request.provider,
      model,
      effort,
      messages: [
        ...c.messages.filter((m) => !continued || m.id !== continued.id).map((m) => (m.status === "pending" ? { ...m, status: "interrupted" as const } : m)),
        userMessage,
        { ...reply, status: "pending" as const },
      ],
    });
    conversations.assertReplyCapacity(request.ref, withNew(conversation));

    const owner: RunOwner = Object.freeze({
      ownerDocumentId: request.ref.ownerDocumentId,
      documentId: request.ref.documentId,
      conversationId: conversation.id,
      ownerPath: conversations.resolveOwnerPath(request.ref),
      conversationPath: handle.path,
    });
    const profile: ChatProfile = coding ? "coding" : "document-assistant";
    const canvasContext = coding ? undefined : request.canvasContext;
    const earlier = conversation.messages.map((m) => (continuing && m.status === "pending" ? { ...m, status: "interrupted" as const } : m));
    const prompt = buildPrompt({ profile, ownerPath: owner.ownerPath, conversationId: conversation.id, canvasContext, messages: [...earlier, userMessage] });

    const job = this.#addJob(request, { owner, title: conversation.title, provider: request.provider, model, effort, replyId: reply.id, profile, now }, prompt);
    job.canvasContext = canvasContext;
    job.projectToken = request.execution?.projectToken;
    try {
      await conversations.update(request.ref, (c) => {
        if (continued) this.#continuable(c, continued.id);
        const next = withNew(c);
        if (!continuing && c.draft === request.text) next.draft = "";
        return next;
      });
      job.saved = true;
    } catch (error) {
      const message = text.aiErrorText(error);
      if (!continuing) await this.#restoreDraft(request.ref, request.text);
      await this.#finish(job, { state: "failed", error: message });
      throw error instanceof Error ? error : new Error(message);
    }
    if (job.stopped || job.generation !== this.#generation || !this.#mcpEnabled) {
      void this.#finish(job, { state: "interrupted", error: text.STOPPED });
    } else {
      this.#setView(job, { activity: text.ACTIVITY.waiting });
      this.#publish();
      this.#drain();
    }
    return { requestId: job.view.requestId, completion: job.completion };
  }

  #continuable(conversation: Conversation, replyId: string): ConversationMessage {
    const last = conversation.messages.at(-1);
    if (!last || last.id !== replyId || last.role !== "assistant" || !["failed", "interrupted", "pending"].includes(last.status ?? "")) {
      throw new Error(text.CONVERSATION_CHANGED);
    }
    return last;
  }

  async #restoreDraft(ref: ConversationRef, sent: string): Promise<void> {
    try {
      await this.#deps.conversations.update(ref, (c) => {
        if (c.draft === "") c.draft = sent;
      });
    } catch {
      // The composer still holds the text; the save failure is the error shown.
    }
  }

  #addJob(
    request: EnqueueRequest,
    fields: Pick<ChatJob, "owner" | "title" | "provider" | "model" | "effort" | "replyId" | "profile"> & { now: number },
    prompt: string,
  ): Job {
    let resolve!: () => void;
    const completion = new Promise<void>((r) => (resolve = r));
    const { now, ...view } = fields;
    const job: Job = {
      view: Object.freeze({ requestId: this.#deps.newId(), ...view, state: "queued", activity: text.ACTIVITY.saving, partialText: "", createdAt: now }),
      ref: request.ref,
      generation: this.#generation,
      saved: false,
      stopped: false,
      finishing: false,
      prompt,
      projectToken: undefined,
      canvasContext: undefined,
      lastSequence: -Infinity,
      streamedBytes: 0,
      saveError: null,
      checkpoint: null,
      checkpointTimer: null,
      checkpointedText: "",
      lastCheckpointAt: now,
      release: this.#deps.conversations.retain(request.ref),
      resolve,
      completion,
    };
    this.#jobs.push(job);
    this.#publish();
    return job;
  }

  // ---- running

  #drain(): void {
    if (!this.#started || !this.#mcpEnabled) return;
    let changed = false;
    while (this.#jobs.filter((job) => job.view.state === "running" || job.view.state === "stopping").length < MAX_RUNNING) {
      const next = this.#jobs.find((job) => job.view.state === "queued" && job.saved && !job.stopped);
      if (!next) break;
      this.#setView(next, { state: "running", activity: text.ACTIVITY.working });
      next.lastCheckpointAt = this.#deps.now();
      changed = true;
      void this.#run(next);
    }
    if (changed) this.#publish();
  }

  async #run(job: Job): Promise<void> {
    const { view } = job;
    let outcome: Outcome;
    try {
      const result: RunResult = await this.#deps.port.run({
        provider: view.provider,
        model: view.model === "" ? null : view.model,
        prompt: job.prompt!,
        requestId: view.requestId,
        owner: view.owner,
        ...(EFFORT_PROVIDERS.includes(view.provider) ? { effort: view.effort } : {}),
        ...(view.profile === "coding" ? { profile: "coding" as const, projectToken: job.projectToken ?? "" } : {}),
      });
      if (utf8Length(result.text) > MAX_REPLY_BYTES) outcome = { state: "failed", error: text.REPLY_TOO_LARGE };
      else if (job.stopped || job.generation !== this.#generation) outcome = { state: "interrupted", error: text.STOPPED };
      else outcome = { state: "completed", text: result.text, ...(result.continuation ? { continuation: result.continuation } : {}) };
    } catch (error) {
      outcome = job.stopped ? { state: "interrupted", error: text.STOPPED } : { state: "failed", error: text.aiErrorText(error) };
    }
    await this.#finish(job, outcome);
  }

  #onRunEvent(payload: unknown): void {
    if (typeof payload !== "object" || payload === null) return;
    const event = payload as Record<string, unknown>;
    const job = typeof event.requestId === "string" ? this.#find(event.requestId) : undefined;
    if (!job || job.view.state !== "running" || job.stopped || job.finishing || job.generation !== this.#generation) return;
    if (!sameOwner(event.owner, job.view.owner)) return;
    const { sequence, kind } = event;
    if (typeof sequence !== "number" || !Number.isSafeInteger(sequence) || sequence <= job.lastSequence) return;
    if ((kind !== "delta" && kind !== "activity") || typeof event.text !== "string") return;
    job.lastSequence = sequence;
    if (kind === "activity") {
      this.#setView(job, { activity: event.text.slice(0, MAX_ACTIVITY_CHARS) });
      this.#publish();
      return;
    }
    const bytes = utf8Length(event.text);
    if (job.streamedBytes + bytes > MAX_REPLY_BYTES) {
      job.saveError = text.STREAM_TOO_LARGE;
      this.stop(job.view.requestId);
      return;
    }
    job.streamedBytes += bytes;
    this.#setView(job, { partialText: job.view.partialText + event.text });
    this.#scheduleDisplay();
    this.#scheduleCheckpoint(job);
  }

  #scheduleDisplay(): void {
    if (this.#displayTimer !== null) return;
    this.#displayTimer = this.#deps.setTimeout(() => {
      this.#displayTimer = null;
      this.#publish(true);
    }, DISPLAY_INTERVAL_MS);
  }

  #scheduleCheckpoint(job: Job): void {
    if (job.checkpointTimer !== null || job.checkpoint !== null) return;
    const delay = Math.max(0, job.lastCheckpointAt + CHECKPOINT_INTERVAL_MS - this.#deps.now());
    job.checkpointTimer = this.#deps.setTimeout(() => {
      job.checkpointTimer = null;
      if (job.finishing || job.view.state !== "running" || job.view.partialText === job.checkpointedText) return;
      const partial = job.view.partialText;
      job.checkpoint = this.#deps.conversations
        .updateNow(job.ref, (c) => {
          const reply = c.messages.find((m) => m.id === job.view.replyId);
          if (reply) reply.content = partial;
        })
        .then(
          () => {
            job.checkpointedText = partial;
          },
          (error: unknown) => {
            job.saveError = text.aiErrorText(error);
            this.stop(job.view.requestId);
          },
        )
        .finally(() => {
          job.checkpoint = null;
          job.lastCheckpointAt = this.#deps.now();
          if (!job.finishing && job.view.partialText !== job.checkpointedText) this.#scheduleCheckpoint(job);
        });
    }, delay);
  }

  // ---- finishing and stopping

  async #finish(job: Job, outcome: Outcome): Promise<void> {
    if (job.finishing) return;
    job.finishing = true;
    if (job.checkpointTimer !== null) {
      this.#deps.clearTimeout(job.checkpointTimer);
      job.checkpointTimer = null;
    }
    if (job.checkpoint) await job.checkpoint;
    let result: Outcome = job.saveError !== null ? { state: "failed", error: job.saveError } : outcome;
    if (job.saved) {
      const content = result.text ?? job.view.partialText;
      const write = (r: Outcome, body: string | null) =>
        this.#deps.conversations.updateNow(job.ref, (c) => {
          const reply = c.messages.find((m) => m.id === job.view.replyId);
          if (!reply) return;
          if (body !== null) reply.content = body;
          reply.status = r.state;
          if (r.error !== undefined) reply.error = r.error;
          else delete reply.error;
        });
      try {
        await write(result, content);
      } catch (error) {
        result = { state: "failed", error: text.aiErrorText(error) };
        await write(result, null).catch(() => undefined);
      }
    }
    const activity =
      result.state === "completed" ? text.ACTIVITY.completed : result.state === "interrupted" ? text.ACTIVITY.interrupted : text.ACTIVITY.failed;
    this.#setView(job, {
      state: result.state,
      activity,
      partialText: "",
      ...(result.error !== undefined ? { error: result.error } : {}),
      ...(result.continuation ? { continuation: result.continuation } : {}),
    });
    job.prompt = null;
    job.release();
    job.resolve();
    const finished = this.#jobs.filter((j) => !ACTIVE.includes(j.view.state));
    for (const old of finished.slice(0, Math.max(0, finished.length - MAX_FINISHED))) this.#jobs.splice(this.#jobs.indexOf(old), 1);
    this.#publish();
    this.#drain();
  }

  stop(requestId: string): void {
    const job = this.#find(requestId);
    if (!job || !ACTIVE.includes(job.view.state) || job.stopped || job.finishing) return;
    job.stopped = true;
    this.#deps.declineApprovals?.(requestId);
    if (job.view.state === "running") {
      this.#setView(job, { state: "stopping", activity: text.ACTIVITY.stopping });
      this.#deps.port.cancel(requestId).catch((error: unknown) => {
        this.#setView(job, { error: text.aiErrorText(error) });
        this.#publish();
      });
      this.#publish();
    } else if (job.saved) {
      void this.#finish(job, { state: "interrupted", error: text.STOPPED });
    } else {
      this.#setView(job, { activity: text.ACTIVITY.stoppingBeforeInference });
      this.#publish();
    }
  }

  stopAll(): void {
    for (const job of this.#active()) this.stop(job.view.requestId);
  }
}
