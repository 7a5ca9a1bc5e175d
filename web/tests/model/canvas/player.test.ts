import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { canvasInspection, WalkthroughPlayer, type Narrator, type NarrationOptions } from "../../../src/model/canvas/player";
import { walkthrough } from "./fixture";

/** A narrator the test ends by hand; it keeps the options each step was spoken with. */
function heldNarrator(clock?: "audio") {
  const spoken: { stepId: string; resume: boolean; options: NarrationOptions; signal: AbortSignal; end: () => void; fail: (e: unknown) => void }[] = [];
  const seeks: [number, string][] = [];
  const narrator: Narrator = {
    ...(clock ? { clock, seek: (ms: number, stepId: string) => void seeks.push([ms, stepId]) } : {}),
    speak: (_text, signal, options) => new Promise<void>((end, fail) => {
      spoken.push({ stepId: options.stepId, resume: options.resume, options, signal, end, fail });
    }),
  };
  return { narrator, spoken, seeks };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

describe("walkthrough player", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("plays a demonstration: the cursor moves, the input rests as click target, then the step is ready", async () => {
    const player = new WalkthroughPlayer(walkthrough(), "owner");
    player.play();
    expect(player.getSnapshot()).toMatchObject({ status: "playing", cursor: { from: null, to: "name", progress: 0 } });
    // Ticks come every 16 ms while a cue runs.
    await vi.advanceTimersByTimeAsync(160);
    expect(player.getSnapshot().cursor).toEqual({ from: null, to: "name", progress: 160 / 300 });
    await vi.advanceTimersByTimeAsync(190);
    expect(player.getSnapshot()).toMatchObject({ clickTarget: "name", cursor: { from: "name", to: "name" } });
    expect(player.getSnapshot().state.name).toBe("");
    await vi.advanceTimersByTimeAsync(200);
    expect(player.getSnapshot()).toMatchObject({ status: "ready", clickTarget: null, state: { name: "Ada", sent: false } });
  });

  it("finishes a try step at once when its condition holds without a narrator, and only when the narration ends with one", async () => {
    const silent = new WalkthroughPlayer(walkthrough(), "owner");
    silent.seek(1);
    silent.activate("send");
    silent.play();
    expect(silent.getSnapshot().status).toBe("ready");

    const { narrator, spoken } = heldNarrator();
    const spokenPlayer = new WalkthroughPlayer(walkthrough(), "owner", narrator);
    spokenPlayer.seek(1);
    spokenPlayer.play();
    spokenPlayer.activate("send");
    expect(spokenPlayer.getSnapshot().status).toBe("waiting");
    spoken[0]!.end();
    await flush();
    expect(spokenPlayer.getSnapshot().status).toBe("ready");
  });

  it("rebuilds every scene's state from the cues of the steps before a seek", () => {
    const definition = walkthrough();
    definition.steps[1]!.cues = [{ type: "activate", targetId: "send" }];
    definition.steps[1]!.mode = "demonstrate";
    const player = new WalkthroughPlayer(definition, "owner");
    player.input("name", "typed by hand");
    player.seek(2);
    expect(player.getSnapshot()).toMatchObject({ stepIndex: 2, status: "idle", state: { placed: false } });
    player.seek(1);
    expect(player.getSnapshot().state).toEqual({ name: "Ada", sent: false });
    expect(() => player.seek(3)).toThrow("Invalid walkthrough step.");
    expect(() => player.seek(0.5)).toThrow("Invalid walkthrough step.");
  });

  it("follows the first branch whose condition holds, skipping the steps between", () => {
    const definition = walkthrough();
    definition.steps[0]!.branches = [
      { when: { key: "name", equals: "Bob" }, stepId: "press-send" },
      { when: { key: "name", equals: "Ada" }, stepId: "drag-card" },
    ];
    const player = new WalkthroughPlayer(definition, "owner");
    player.input("name", "Ada");
    player.next(true);
    expect(player.getSnapshot()).toMatchObject({ stepIndex: 2, status: "idle", timeMs: 0 });
  });

  it("fails on a hidden button, and keeps the error until a forced next", () => {
    const definition = walkthrough();
    definition.scenes[0]!.nodes.push({ id: "again", kind: "button", label: "Again", actionId: "submit", parentId: "root", visibleWhen: { key: "sent", equals: true } });
    const player = new WalkthroughPlayer(definition, "owner");
    player.activate("again");
    expect(player.getSnapshot()).toMatchObject({ status: "error", error: "Cannot activate mock target: again" });
    player.input("name", "ignored");
    expect(player.getSnapshot().state.name).toBe("");
    player.next(true);
    expect(player.getSnapshot()).toMatchObject({ stepIndex: 1, status: "idle", error: null });
  });

  it.each<[string, (player: WalkthroughPlayer) => void, string]>([
    ["an input beyond 4,000 characters", (p) => p.input("name", "x".repeat(4_001)), "Cannot edit mock target: name"],
    ["a drop of an item the zone does not accept", (p) => p.drop("photos", "tray"), "Cannot drop mock item: photos → tray"],
    ["a missing node", (p) => p.activate("nothing"), "Cannot activate mock target: nothing"],
  ])("refuses %s", (_name, act, message) => {
    const player = new WalkthroughPlayer(walkthrough(), "owner");
    if (message.includes("drop")) player.seek(2);
    act(player);
    expect(player.getSnapshot().error).toBe(message);
  });

  it("fails a demonstration whose cues do not reach its condition, and one whose target is hidden", async () => {
    const unreached = walkthrough();
    unreached.steps[0]!.completeWhen = { key: "name", equals: "Bob" };
    const first = new WalkthroughPlayer(unreached, "owner");
    first.play();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(first.getSnapshot()).toMatchObject({ status: "error", error: "The demonstration did not reach its expected mock state." });

    const hidden = walkthrough();
    hidden.steps[0]!.cues = [{ type: "cursorMove", targetId: "done", durationMs: 100 }];
    const second = new WalkthroughPlayer(hidden, "owner");
    second.play();
    expect(second.getSnapshot().error).toBe("Mock target is hidden or missing: done");
  });

  it("pauses and resumes the narration, and drops callbacks of a stopped narration", async () => {
    const { narrator, spoken } = heldNarrator();
    const player = new WalkthroughPlayer(walkthrough(), "owner", narrator);
    player.play();
    await vi.advanceTimersByTimeAsync(96);
    player.pause();
    expect(spoken[0]!.signal.aborted).toBe(true);
    expect(player.getSnapshot()).toMatchObject({ status: "paused", timeMs: 96 });
    spoken[0]!.fail(new Error("late failure"));
    await flush();
    expect(player.getSnapshot().status).toBe("paused");
    player.play();
    expect(spoken[1]).toMatchObject({ stepId: "type-name", resume: true });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(player.getSnapshot().status).toBe("waiting");
    spoken[1]!.end();
    await flush();
    expect(player.getSnapshot().status).toBe("ready");
  });

  it("lets an audio clock drive the step time, ignoring times out of range", () => {
    const { narrator, spoken, seeks } = heldNarrator("audio");
    const player = new WalkthroughPlayer(walkthrough(), "owner", narrator);
    player.play();
    const { onTime } = spoken[0]!.options;
    onTime(150);
    expect(player.getSnapshot().cursor?.progress).toBe(0.5);
    onTime(700_000);
    expect(player.getSnapshot().timeMs).toBe(150);
    onTime(480);
    expect(player.getSnapshot()).toMatchObject({ status: "waiting", state: { name: "Ada" } });

    player.seekAudio(320);
    expect(player.getSnapshot()).toMatchObject({ status: "paused", timeMs: 320, state: { name: "" } });
    player.seekAudio(480);
    expect(player.getSnapshot().state.name).toBe("Ada");
    expect(seeks).toEqual([[320, "type-name"], [480, "type-name"]]);
  });

  it("marks the speech target from the spoken range, and fails with the narration's error", async () => {
    const { narrator, spoken } = heldNarrator();
    const player = new WalkthroughPlayer(walkthrough(), "owner", narrator);
    player.seek(1);
    player.play();
    spoken[0]!.options.onRange(4, 9);
    expect(player.getSnapshot().speechTarget).toBeNull();
    spoken[0]!.options.onRange(10, 14);
    expect(player.getSnapshot().speechTarget).toBe("send");
    spoken[0]!.fail(undefined);
    await flush();
    expect(player.getSnapshot()).toMatchObject({ status: "error", error: "Narration failed." });
  });

  it("refuses an owner key that is empty or longer than 4,096 characters", () => {
    expect(() => new WalkthroughPlayer(walkthrough(), "")).toThrow("Canvas needs a captured owner key.");
    expect(() => new WalkthroughPlayer(walkthrough(), "k".repeat(4_097))).toThrow("Canvas needs a captured owner key.");
    expect(new WalkthroughPlayer(walkthrough(), "k".repeat(4_096)).ownerKey).toHaveLength(4_096);
  });

  it("does nothing once disposed", async () => {
    const player = new WalkthroughPlayer(walkthrough(), "owner");
    const seen = vi.fn();
    player.subscribe(seen);
    player.play();
    player.dispose();
    seen.mockClear();
    await vi.advanceTimersByTimeAsync(1_000);
    player.replay();
    expect(player.getSnapshot()).toMatchObject({ status: "playing", timeMs: 0 });
    expect(seen).not.toHaveBeenCalled();
  });

  it("reads out the scene for automation tools", () => {
    const definition = walkthrough();
    definition.scenes[0]!.nodes[2]!.selectedWhen = { key: "sent", equals: true };
    const player = new WalkthroughPlayer(definition, "owner");
    player.activate("send");
    const read = canvasInspection(player);
    expect(read).toMatchObject({ canvasId: "signup-tour", sceneId: "form", stepId: "type-name", stepIndex: 0, status: "idle", caption: "Type your name.", error: null, state: { sent: true } });
    expect(read.targets.slice(2, 4)).toEqual([
      { id: "send", kind: "button", accessibleName: "Send", visible: true, selected: true, actionId: "submit" },
      { id: "done", kind: "text", accessibleName: "Thanks", visible: true },
    ]);
  });
});
