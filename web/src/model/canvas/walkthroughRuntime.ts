// The mock rules and the walkthrough player. Everything lives inside one
// function that reaches nothing outside itself, so the portable canvas file
// can carry this very code as its player (by the function's source text)
// instead of a second copy that could drift from it.
import type { CanvasCue, CanvasDefinition, CanvasScene, CanvasState, CanvasStep, Condition, MockAction } from "./types";

export type PlayerStatus = "idle" | "playing" | "waiting" | "paused" | "ready" | "finished" | "error";

export interface PlayerSnapshot {
  stepIndex: number;
  state: CanvasState;
  status: PlayerStatus;
  cursor: { from: string | null; to: string; progress: number } | null;
  clickTarget: string | null;
  error: string | null;
  speechTarget: string | null;
  timeMs: number;
}

export interface NarrationOptions {
  stepId: string;
  resume: boolean;
  onTime(ms: number): void;
  onRange(start: number, end: number): void;
}

export interface Narrator {
  speak(text: string, signal: AbortSignal, options: NarrationOptions): Promise<void>;
  clock?: "audio";
  seek?(ms: number, stepId: string): void;
}

export function walkthroughRuntime() {
  const STEP_LIMIT_MS = 600_000;
  const TICK_MS = 16;
  const MAX_TEXT = 4_000;

  const conditionHolds = (state: CanvasState, condition: Condition | undefined) =>
    condition === undefined || state[condition.key] === condition.equals;

  function cueDuration(cue: CanvasCue): number {
    if (cue.type === "cursorMove") return cue.durationMs;
    return cue.type === "drag" ? 600 : 180;
  }

  /** Each cue's start and end: its own start, else the end of the one before. */
  function cueTimes(step: CanvasStep): { start: number; end: number }[] {
    let running = 0;
    return step.cues.map((cue) => {
      const start = cue.atMs ?? running;
      running = start + cueDuration(cue);
      return { start, end: running };
    });
  }

  function isNodeVisible(scene: CanvasScene, state: CanvasState, nodeId: string): boolean {
    const seen = new Set<string>();
    for (let id: string | undefined = nodeId; id !== undefined; ) {
      if (seen.has(id)) return false;
      seen.add(id);
      const current = scene.nodes.find((node) => node.id === id);
      if (current === undefined || !conditionHolds(state, current.visibleWhen)) return false;
      id = current.parentId;
    }
    return true;
  }

  function applyMockAction(scene: CanvasScene, state: CanvasState, action: MockAction): CanvasState {
    const visible = (id: string, kind: string) => {
      const found = scene.nodes.find((node) => node.id === id);
      return found !== undefined && found.kind === kind && isNodeVisible(scene, state, id) ? found : undefined;
    };
    if (action.type === "activate") {
      const button = visible(action.targetId, "button");
      if (button === undefined) throw new Error(`Cannot activate mock target: ${action.targetId}`);
      const bound = scene.actions.find((candidate) => candidate.id === button.actionId);
      if (bound === undefined) throw new Error(`Missing mock action: ${button.actionId ?? ""}`);
      return { ...state, [bound.key]: bound.value };
    }
    if (action.type === "input") {
      const field = visible(action.targetId, "input");
      if (field?.stateKey === undefined || typeof action.value !== "string" || action.value.length > MAX_TEXT) {
        throw new Error(`Cannot edit mock target: ${action.targetId}`);
      }
      return { ...state, [field.stateKey]: action.value };
    }
    if (action.type === "drag") {
      const zone = visible(action.targetId, "dropzone");
      if (visible(action.sourceId, "draggable") === undefined || zone?.accepts?.includes(action.sourceId) !== true) {
        throw new Error(`Cannot drop mock item: ${action.sourceId} → ${action.targetId}`);
      }
      const bound = scene.actions.find((candidate) => candidate.id === zone.dropActionId);
      if (bound === undefined) throw new Error(`Missing drop action: ${action.targetId}`);
      return { ...state, [bound.key]: bound.value };
    }
    return state;
  }

  const messageOf = (error: unknown, fallback: string) =>
    error instanceof Error && error.message !== "" ? error.message : typeof error === "string" && error !== "" ? error : fallback;

  class WalkthroughPlayer {
    readonly definition: CanvasDefinition;
    readonly ownerKey: string;
    private narrator: Narrator | null;
    private readonly states = new Map<string, CanvasState>();
    private snapshot: PlayerSnapshot;
    private readonly listeners = new Set<(snapshot: PlayerSnapshot) => void>();
    // Every timer and narration carries the epoch it started in; a stop moves
    // the epoch on, so their late callbacks find it changed and do nothing.
    private epoch = 0;
    private timer: ReturnType<typeof setTimeout> | null = null;
    private speech: AbortController | null = null;
    private cueIndex = 0;
    private lastTick = 0;
    private narrationDone = false;
    private cuesDone = false;
    private previousTarget: string | null = null;
    private disposed = false;

    constructor(definition: CanvasDefinition, ownerKey: string, narrator?: Narrator | null) {
      if (typeof ownerKey !== "string" || ownerKey.length === 0 || ownerKey.length > 4_096) throw new Error("Canvas needs a captured owner key.");
      this.definition = definition;
      this.ownerKey = ownerKey;
      this.narrator = narrator ?? null;
      this.resetStates();
      this.snapshot = { stepIndex: 0, state: { ...this.stateOf(0) }, status: "idle", cursor: null, clickTarget: null, error: null, speechTarget: null, timeMs: 0 };
    }

    get step(): CanvasStep {
      return this.definition.steps[this.snapshot.stepIndex]!;
    }

    get scene(): CanvasScene {
      return this.sceneOf(this.step);
    }

    getSnapshot(): PlayerSnapshot {
      return this.snapshot;
    }

    subscribe(listener: (snapshot: PlayerSnapshot) => void): () => void {
      if (this.disposed) return () => undefined;
      this.listeners.add(listener);
      return () => {
        this.listeners.delete(listener);
      };
    }

    play(): void {
      const from = this.snapshot.status;
      if (this.disposed || (from !== "idle" && from !== "paused")) return;
      const resume = from === "paused";
      this.stopWork();
      const epoch = this.epoch;
      if (!resume) this.restartStep();
      const waiting = this.step.mode === "try" || this.cuesDone;
      this.update({ status: waiting ? "waiting" : "playing", ...(resume ? {} : { timeMs: 0, cursor: null, clickTarget: null, speechTarget: null }) });
      this.speak(epoch, resume);
      if (epoch !== this.epoch) return;
      if (waiting) {
        this.complete();
      } else {
        this.lastTick = Date.now();
        this.tick(epoch);
      }
    }

    pause(): void {
      const status = this.snapshot.status;
      if (this.disposed || (status !== "playing" && status !== "waiting")) return;
      this.stopWork();
      this.update({ status: "paused" });
    }

    activate(nodeId: string): void {
      this.userAction({ type: "activate", targetId: nodeId }, "Mock activation failed.");
    }

    input(nodeId: string, text: string): void {
      this.userAction({ type: "input", targetId: nodeId, value: text }, "Mock input failed.");
    }

    drop(sourceId: string, targetId: string): void {
      this.userAction({ type: "drag", targetId, sourceId }, "Mock drop failed.");
    }

    next(force = false): void {
      const status = this.snapshot.status;
      const index = this.snapshot.stepIndex;
      const steps = this.definition.steps;
      if (this.disposed || (!force && status !== "ready" && status !== "finished") || index >= steps.length - 1) return;
      const state = this.stateOf(index);
      const branch = this.step.branches?.find((candidate) => conditionHolds(state, candidate.when));
      this.enterStep(branch === undefined ? index + 1 : steps.findIndex((step) => step.id === branch.stepId));
    }

    /** Rebuilds every scene's state as the cues of all earlier steps leave it. */
    seek(stepIndex: number): void {
      if (this.disposed) return;
      const steps = this.definition.steps;
      if (!Number.isInteger(stepIndex) || stepIndex < 0 || stepIndex >= steps.length) throw new Error("Invalid walkthrough step.");
      this.stopWork();
      this.resetStates();
      try {
        for (const step of steps.slice(0, stepIndex)) {
          const scene = this.sceneOf(step);
          for (const cue of step.cues) this.states.set(scene.id, applyMockAction(scene, this.states.get(scene.id)!, cue));
        }
      } catch (error) {
        this.enterStep(stepIndex);
        this.fail(messageOf(error, "Mock action failed."));
        return;
      }
      this.enterStep(stepIndex);
    }

    seekAudio(ms: number): void {
      const narrator = this.narrator;
      if (this.disposed || narrator?.clock !== "audio" || narrator.seek === undefined) return;
      if (!Number.isFinite(ms) || ms < 0 || ms > STEP_LIMIT_MS) return;
      this.seek(this.snapshot.stepIndex);
      if (this.snapshot.status === "error") return;
      const step = this.step;
      const times = cueTimes(step);
      try {
        while (this.cueIndex < step.cues.length && times[this.cueIndex]!.end <= ms) this.applyCue(step.cues[this.cueIndex]!);
      } catch (error) {
        this.fail(messageOf(error, "Mock action failed."));
        return;
      }
      narrator.seek(ms, step.id);
      this.update({ status: "paused", timeMs: ms });
    }

    replay(): void {
      if (this.disposed) return;
      this.seek(0);
      this.play();
    }

    setNarrator(narrator: Narrator | null | undefined): void {
      const next = narrator ?? null;
      if (this.disposed || next === this.narrator) return;
      this.pause();
      this.narrator = next;
    }

    dispose(): void {
      if (this.disposed) return;
      this.stopWork();
      this.listeners.clear();
      this.disposed = true;
    }

    private sceneOf(step: CanvasStep): CanvasScene {
      return this.definition.scenes.find((scene) => scene.id === step.sceneId)!;
    }

    private stateOf(stepIndex: number): CanvasState {
      return this.states.get(this.definition.steps[stepIndex]!.sceneId)!;
    }

    private resetStates(): void {
      this.states.clear();
      for (const scene of this.definition.scenes) this.states.set(scene.id, { ...scene.initialState });
    }

    private restartStep(): void {
      this.cueIndex = 0;
      this.cuesDone = false;
      this.narrationDone = false;
      this.previousTarget = null;
    }

    private update(patch: Partial<PlayerSnapshot>): void {
      if (this.disposed) return;
      const next = { ...this.snapshot, ...patch };
      next.state = { ...this.stateOf(next.stepIndex) };
      this.snapshot = next;
      for (const listener of [...this.listeners]) listener(next);
    }

    private stopWork(): void {
      this.epoch += 1;
      if (this.timer !== null) clearTimeout(this.timer);
      this.timer = null;
      const speech = this.speech;
      this.speech = null;
      speech?.abort();
    }

    private fail(message: string): void {
      this.stopWork();
      this.update({ status: "error", error: message, clickTarget: null });
    }

    private enterStep(stepIndex: number): void {
      this.stopWork();
      this.restartStep();
      this.update({ stepIndex, status: "idle", timeMs: 0, cursor: null, clickTarget: null, error: null, speechTarget: null });
    }

    private applyCue(cue: CanvasCue): void {
      const scene = this.scene;
      this.states.set(scene.id, applyMockAction(scene, this.states.get(scene.id)!, cue));
      this.previousTarget = cue.targetId;
      this.cueIndex += 1;
    }

    private speak(epoch: number, resume: boolean): void {
      const narrator = this.narrator;
      if (this.narrationDone) return;
      if (narrator === null) {
        this.narrationDone = true;
        return;
      }
      const live = () => epoch === this.epoch && !this.disposed;
      const control = new AbortController();
      this.speech = control;
      const step = this.step;
      let spoken: Promise<void>;
      try {
        spoken = Promise.resolve(narrator.speak(step.narration, control.signal, {
          stepId: step.id,
          resume,
          onTime: (ms) => {
            if (live()) this.audioTime(epoch, ms);
          },
          onRange: (start, end) => {
            if (live()) this.speechRange(start, end);
          },
        }));
      } catch (error) {
        this.fail(messageOf(error, "Narration failed."));
        return;
      }
      spoken.then(
        () => {
          if (!live()) return;
          this.speech = null;
          this.narrationDone = true;
          if (this.snapshot.status === "waiting") this.complete();
        },
        (error: unknown) => {
          if (live()) this.fail(messageOf(error, "Narration failed."));
        },
      );
    }

    private audioTime(epoch: number, ms: number): void {
      if (this.narrator?.clock !== "audio" || !(ms >= 0 && ms <= STEP_LIMIT_MS) || this.snapshot.status !== "playing") return;
      this.snapshot = { ...this.snapshot, timeMs: ms };
      this.tick(epoch);
    }

    private speechRange(start: number, end: number): void {
      const stop = Math.max(end, start + 1);
      const cue = this.step.speechCues?.find((candidate) => candidate.start < stop && start < candidate.start + candidate.length);
      this.update({ speechTarget: cue?.targetId ?? null });
    }

    private schedule(epoch: number, ms: number): void {
      if (this.narrator?.clock === "audio") return;
      this.timer = setTimeout(() => this.tick(epoch), ms);
    }

    private tick(epoch: number): void {
      if (epoch !== this.epoch || this.disposed || this.snapshot.status !== "playing") return;
      this.timer = null;
      let time = this.snapshot.timeMs;
      if (this.narrator?.clock !== "audio") {
        const now = Date.now();
        time = Math.min(STEP_LIMIT_MS, time + Math.max(0, now - this.lastTick));
        this.lastTick = now;
      }
      const step = this.step;
      const times = cueTimes(step);
      let cursor = this.snapshot.cursor;
      try {
        while (this.cueIndex < step.cues.length) {
          const cue = step.cues[this.cueIndex]!;
          const { start, end } = times[this.cueIndex]!;
          if (!isNodeVisible(this.scene, this.stateOf(this.snapshot.stepIndex), cue.targetId)) {
            throw new Error(`Mock target is hidden or missing: ${cue.targetId}`);
          }
          const elapsed = time - start;
          const moving = cue.type === "cursorMove" || cue.type === "drag";
          const from = cue.type === "drag" ? cue.sourceId : this.previousTarget;
          if (elapsed < 0) {
            this.update({ timeMs: time, cursor });
            this.schedule(epoch, TICK_MS);
            return;
          }
          if (elapsed < end - start) {
            this.update(moving
              ? { timeMs: time, cursor: { from, to: cue.targetId, progress: elapsed / (end - start) }, clickTarget: null }
              : { timeMs: time, cursor: { from: cue.targetId, to: cue.targetId, progress: 1 }, clickTarget: cue.targetId });
            this.schedule(epoch, Math.min(TICK_MS, end - start - elapsed));
            return;
          }
          this.applyCue(cue);
          cursor = { from: moving ? from : cue.targetId, to: cue.targetId, progress: 1 };
        }
      } catch (error) {
        this.fail(messageOf(error, "Mock action failed."));
        return;
      }
      this.cuesDone = true;
      this.update({ timeMs: time, cursor, clickTarget: null });
      this.complete();
    }

    /** A finished step waits for its narration, then checks its condition. */
    private complete(): void {
      if (!this.narrationDone) {
        if (this.snapshot.status === "playing") this.update({ status: "waiting" });
        return;
      }
      const step = this.step;
      if (conditionHolds(this.stateOf(this.snapshot.stepIndex), step.completeWhen)) {
        this.stopWork();
        const last = this.snapshot.stepIndex === this.definition.steps.length - 1;
        this.update({ status: last ? "finished" : "ready", clickTarget: null });
      } else if (step.mode === "try") {
        if (this.snapshot.status !== "waiting") this.update({ status: "waiting" });
      } else {
        this.fail("The demonstration did not reach its expected mock state.");
      }
    }

    private userAction(action: MockAction, fallback: string): void {
      if (this.disposed || this.snapshot.status === "error") return;
      if (this.snapshot.status === "playing") this.pause();
      const scene = this.scene;
      try {
        this.states.set(scene.id, applyMockAction(scene, this.states.get(scene.id)!, action));
      } catch (error) {
        this.fail(messageOf(error, fallback));
        return;
      }
      this.update({});
      if (this.snapshot.status === "waiting") this.complete();
    }
  }

  return { conditionHolds, cueDuration, cueTimes, isNodeVisible, applyMockAction, WalkthroughPlayer };
}
