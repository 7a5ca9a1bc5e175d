// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createVoiceCoordinator,
  DictationController,
  DICTATION_WATCHDOG_MS,
  STILL_STOPPING,
  type VoiceCoordinator,
} from "../../../src/stores/voice";
import { deferred, FakeVoice } from "./fakeVoice";

function coordinator(): VoiceCoordinator {
  return createVoiceCoordinator({ target: new EventTarget(), setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h as number) });
}

function controller(ownerId: string, voice: FakeVoice, shared: VoiceCoordinator, texts: string[] = []) {
  let n = 0;
  const c = new DictationController(ownerId, {
    client: voice,
    coordinator: shared,
    newSessionId: () => `${ownerId}-${++n}`,
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as number),
    onText: (text) => texts.push(text),
  });
  return c;
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("voice coordinator", () => {
  it("makes other owners cancel and waits for their cancellations", async () => {
    const shared = coordinator();
    const stopping = deferred();
    const other = vi.fn(() => stopping.promise);
    shared.register("canvas", other);
    shared.register("chat", () => {
      throw new Error("the claimer itself is never asked");
    });
    let claimed = false;
    void shared.claim("chat").then(() => (claimed = true));
    await settle();
    expect(other).toHaveBeenCalledTimes(1);
    expect(claimed).toBe(false);
    stopping.resolve();
    await settle();
    expect(claimed).toBe(true);
  });

  it("gives up after 10 s with the still-stopping message", async () => {
    const shared = coordinator();
    shared.register("canvas", () => new Promise(() => {}));
    const claim = shared.claim("chat");
    const outcome = claim.then(() => "claimed", (error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(9_999);
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toBe(STILL_STOPPING);
  });

  it("counts a failed cancellation as settled", async () => {
    const shared = coordinator();
    shared.register("canvas", () => Promise.reject(new Error("gone")));
    await expect(shared.claim("chat")).resolves.toBeUndefined();
  });
});

describe("dictation controller", () => {
  let voice: FakeVoice;
  let shared: VoiceCoordinator;
  beforeEach(() => {
    voice = new FakeVoice();
    shared = coordinator();
  });

  it("turns a dictation's events into a transcript and passes the final words on", async () => {
    const texts: string[] = [];
    const chat = controller("chat", voice, shared, texts);
    chat.setOwnerKey("doc-1");
    await chat.startDictation();
    expect(voice.calls).toEqual(["start doc-1"]);
    expect(chat.snapshot().state).toBe("starting");
    voice.send("listening", "", { sequence: 1, ownerKey: "doc-1" });
    voice.send("transcript", "hello", { sequence: 2, ownerKey: "doc-1" });
    expect(chat.snapshot()).toMatchObject({ state: "listening", transcript: "hello" });
    // Repeated or foreign events change nothing.
    voice.send("transcript", "stale", { sequence: 2, ownerKey: "doc-1" });
    voice.send("transcript", "other owner", { sequence: 3, ownerKey: "doc-2" });
    voice.send("transcript", "x".repeat(65_537), { sequence: 3, ownerKey: "doc-1" });
    expect(chat.snapshot().transcript).toBe("hello");
    voice.send("final", "hello world", { sequence: 3, ownerKey: "doc-1" });
    expect(chat.snapshot()).toMatchObject({ state: "idle", transcript: "" });
    expect(texts).toEqual(["hello world"]);
  });

  it("keeps the words of a dictation that ended in an error for its own conversation only", async () => {
    const texts: string[] = [];
    const chat = controller("chat", voice, shared, texts);
    chat.setOwnerKey("doc-1");
    await chat.startDictation();
    voice.send("transcript", "half a thought", { sequence: 1, ownerKey: "doc-1" });
    voice.send("error", "E".repeat(1_500), { sequence: 2, ownerKey: "doc-1" });
    expect(chat.snapshot()).toMatchObject({ state: "idle", transcript: "half a thought" });
    expect(chat.snapshot().error).toHaveLength(1_000);
    chat.useCapturedText();
    expect(texts).toEqual(["half a thought"]);

    await chat.startDictation();
    voice.send("transcript", "for doc one", { sequence: 1, ownerKey: "doc-1" });
    voice.send("error", "stopped", { sequence: 2, ownerKey: "doc-1" });
    chat.setOwnerKey("doc-2");
    chat.useCapturedText();
    expect(texts).toEqual(["half a thought"]);
  });

  it("cancels a dictation left running for 65 s and clears its transcript", async () => {
    const chat = controller("chat", voice, shared);
    chat.setOwnerKey("doc-1");
    await chat.startDictation();
    voice.send("transcript", "still talking", { sequence: 1, ownerKey: "doc-1" });
    await vi.advanceTimersByTimeAsync(DICTATION_WATCHDOG_MS - 1);
    expect(voice.calls).toEqual(["start doc-1"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(voice.calls).toEqual(["start doc-1", "cancel 0"]);
    expect(chat.snapshot()).toMatchObject({ state: "idle", transcript: "" });
  });

  it("cancels when the conversation changes or closes", async () => {
    const chat = controller("chat", voice, shared);
    chat.setOwnerKey("doc-1");
    await chat.startDictation();
    chat.setOwnerKey("doc-2");
    expect(voice.calls).toEqual(["start doc-1", "cancel 0"]);
    chat.setOwnerKey("");
    await chat.startDictation();
    expect(voice.calls).toHaveLength(2);
  });

  it("starts only after another owner's read-back has been cancelled", async () => {
    const canvas = controller("canvas", voice, shared);
    const chat = controller("chat", voice, shared);
    canvas.setOwnerKey("design-1");
    chat.setOwnerKey("doc-1");
    await canvas.startReadback("A reply");
    voice.send("speaking", "", { sequence: 1, ownerKey: "design-1" });
    expect(canvas.snapshot().state).toBe("speaking");

    const cancelling = deferred();
    voice.held.cancel = cancelling;
    const started = chat.startDictation();
    await settle();
    expect(voice.calls).toEqual(["speak design-1 A reply", "cancel 0"]);
    expect(canvas.snapshot().state).toBe("idle");
    cancelling.resolve();
    await started;
    expect(voice.calls).toEqual(["speak design-1 A reply", "cancel 0", "start doc-1"]);
  });

  it("shows the still-stopping message when the other owner's cancel never settles", async () => {
    const canvas = controller("canvas", voice, shared);
    const chat = controller("chat", voice, shared);
    canvas.setOwnerKey("design-1");
    chat.setOwnerKey("doc-1");
    await canvas.startReadback("A reply");
    voice.held.cancel = deferred();
    const started = chat.startDictation();
    await vi.advanceTimersByTimeAsync(10_000);
    await started;
    expect(chat.snapshot()).toMatchObject({ state: "idle", error: STILL_STOPPING });
    expect(voice.calls).not.toContain("start doc-1");
  });

  it("reports a failed start or listener and returns to idle", async () => {
    const chat = controller("chat", voice, shared);
    chat.setOwnerKey("doc-1");
    voice.failing.start = { code: "busy", operation: "Local voice" };
    await chat.startDictation();
    expect(chat.snapshot().state).toBe("idle");
    expect(chat.snapshot().error).toBeTruthy();
    expect(voice.calls).toEqual(["start doc-1", "cancel 0"]);

    const fresh = new FakeVoice();
    fresh.listenFailure = null;
    const other = controller("other", fresh, shared);
    other.setOwnerKey("doc-1");
    await other.startDictation();
    expect(other.snapshot()).toMatchObject({ state: "idle", error: "The local voice event listener is unavailable." });
  });

  it("words a failed start as the chat words its failures", async () => {
    const cases: [unknown, string][] = [
      [{ code: "busy", operation: "Local voice" }, "The AI execution limit is occupied. Wait for another reply to finish."],
      [{ code: "invalid_argument", message: "Invalid voice session ownership" }, "Invalid voice session ownership"],
      ["Voice controls belong to the main webview", "Voice controls belong to the main webview"],
      [{ code: "io_error", operation: "Local voice", path: "" }, "The AI request failed. Try again or check the selected provider in Terminal."],
    ];
    for (const [failure, shown] of cases) {
      const fresh = new FakeVoice();
      fresh.failing.start = failure;
      const chat = controller("chat", fresh, shared);
      chat.setOwnerKey("doc-1");
      await chat.startDictation();
      expect(chat.snapshot().error).toBe(shown);
      chat.dispose();
    }
  });

  it("drops the words an error left behind when the conversation changes", async () => {
    const chat = controller("chat", voice, shared);
    chat.setOwnerKey("doc-1");
    await chat.startDictation();
    voice.send("transcript", "for doc one", { sequence: 1, ownerKey: "doc-1" });
    voice.send("error", "stopped", { sequence: 2, ownerKey: "doc-1" });
    expect(chat.snapshot().transcript).toBe("for doc one");
    chat.setOwnerKey("doc-2");
    expect(chat.snapshot()).toMatchObject({ state: "idle", transcript: "" });
  });

  it("finishes through the desktop's stop and its final event", async () => {
    const texts: string[] = [];
    const chat = controller("chat", voice, shared, texts);
    chat.setOwnerKey("doc-1");
    await chat.startDictation();
    voice.send("listening", "", { sequence: 1, ownerKey: "doc-1" });
    await chat.finish();
    expect(chat.snapshot().state).toBe("finishing");
    voice.send("final", "  ", { sequence: 2, ownerKey: "doc-1" });
    expect(chat.snapshot().state).toBe("idle");
    expect(texts).toEqual([]);
  });
});
