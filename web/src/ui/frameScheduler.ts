// Keeps only the latest value and hands it over once per animation frame.

export interface FrameScheduler<T> {
  schedule(value: T): void;
  /** Delivers the pending value now. */
  flush(): void;
  cancel(): void;
}

export function createFrameScheduler<T>(
  consumer: (value: T) => void,
  requestFrame: (callback: FrameRequestCallback) => number = (callback) => requestAnimationFrame(callback),
  cancelFrame: (handle: number) => void = (handle) => cancelAnimationFrame(handle),
): FrameScheduler<T> {
  let frame: number | null = null;
  let pending: { value: T } | null = null;
  const deliver = () => {
    frame = null;
    const next = pending;
    pending = null;
    if (next) consumer(next.value);
  };
  return {
    schedule(value) {
      pending = { value };
      if (frame === null) frame = requestFrame(deliver);
    },
    flush() {
      if (frame !== null) cancelFrame(frame);
      deliver();
    },
    cancel() {
      if (frame !== null) cancelFrame(frame);
      frame = null;
      pending = null;
    },
  };
}
