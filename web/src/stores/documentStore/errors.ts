// Failures the store and the write queue report to the close guard and views.

export interface DocumentFailure {
  documentId: string;
  path: string;
  localVersion: number;
  error: Error;
  /** The text that failed to save; absent when it could not be encoded. */
  contents?: string;
}

export class DocumentFlushError extends Error {
  override name = "DocumentFlushError";
  readonly errors: Error[];

  constructor(readonly failures: readonly DocumentFailure[]) {
    super(`One or more documents failed to save: ${failures.map((failure) => failure.path).join(", ")}`);
    this.errors = failures.map((failure) => failure.error);
  }
}

export class DocumentPathCollisionError extends Error {
  override name = "DocumentPathCollisionError";
  readonly code = "already_exists";

  constructor(readonly path: string) {
    super(`A document is already registered at ${path}`);
  }
}

export interface QueuedWriteFailure {
  path: string;
  error: Error;
  attempt: number;
  content: string;
}

export class QueuedWriteAggregateError extends Error {
  override name = "QueuedWriteAggregateError";

  constructor(readonly failures: readonly QueuedWriteFailure[]) {
    const count = failures.length;
    super(`Failed to persist ${count} queued path${count === 1 ? "" : "s"}: ${failures.map((failure) => failure.path).join(", ")}`);
  }
}

export function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(String(error));
}

export function errorCode(error: Error): string | undefined {
  const code = (error as { code?: unknown }).code;
  return typeof code === "string" ? code : undefined;
}

/** The file refuses writes (read-only): saving again cannot succeed until the user changes that. */
export function isWriteRefused(error: Error): boolean {
  return errorCode(error) === "access_denied";
}
