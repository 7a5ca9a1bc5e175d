// The page's referee for the one voice session the desktop serves: whoever
// starts a session claims the voice, every other owner cancels its own,
// and the claimer waits until those cancellations have settled.
export const VOICE_OWNER_EVENT = "velmar-voice-owner";
export const CLAIM_TIMEOUT_MS = 10_000;
export const STILL_STOPPING = "Local voice is still stopping. Try again when it has stopped.";

export interface VoiceCoordinator {
  /** Keeps the promise among the pending voice operations until it settles; returns it. */
  track<T>(promise: Promise<T>): Promise<T>;
  /** Tells every other owner to stop, then waits for the pending operations (at most 10 s). */
  claim(ownerId: string): Promise<void>;
  /** From now on a claim by any other owner calls `onOtherOwner`, whose result is tracked. */
  register(ownerId: string, onOtherOwner: () => unknown): () => void;
}

export interface CoordinatorDeps {
  target: Pick<EventTarget, "addEventListener" | "removeEventListener" | "dispatchEvent">;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export function createVoiceCoordinator(deps: CoordinatorDeps): VoiceCoordinator {
  const pending = new Set<Promise<unknown>>();

  const track = <T,>(promise: Promise<T>): Promise<T> => {
    pending.add(promise);
    const settled = () => pending.delete(promise);
    void promise.then(settled, settled);
    return promise;
  };

  const claim = async (ownerId: string): Promise<void> => {
    deps.target.dispatchEvent(new CustomEvent(VOICE_OWNER_EVENT, { detail: ownerId }));
    if (pending.size === 0) return;
    const all = Promise.allSettled([...pending]);
    let timer: unknown;
    const late = new Promise<never>((_, reject) => {
      timer = deps.setTimeout(() => reject(new Error(STILL_STOPPING)), CLAIM_TIMEOUT_MS);
    });
    try {
      await Promise.race([all, late]);
    } finally {
      deps.clearTimeout(timer);
    }
  };

  const register = (ownerId: string, onOtherOwner: () => unknown): (() => void) => {
    const listener = (event: Event) => {
      if ((event as CustomEvent<unknown>).detail === ownerId) return;
      try {
        track(Promise.resolve(onOtherOwner()));
      } catch (error) {
        track(Promise.reject(error));
      }
    };
    deps.target.addEventListener(VOICE_OWNER_EVENT, listener);
    return () => deps.target.removeEventListener(VOICE_OWNER_EVENT, listener);
  };

  return { track, claim, register };
}

/** The page-wide coordinator. */
export const voiceCoordinator: VoiceCoordinator = createVoiceCoordinator({
  target: globalThis as unknown as EventTarget,
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
});
