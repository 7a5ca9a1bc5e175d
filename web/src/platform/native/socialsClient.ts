// The page's only road to social posting: the core holds the Zernio key and
// the service's address; the page names routes and reads checked answers.
import { listenNativeEvent, type StopListening } from "../nativeEvents";
import { nativeClient } from "./nativeClient";
import { operationCall, type Invoke } from "./operationCall";

export type SocialsOperation = "Zernio request" | "Store Zernio key" | "Clear Zernio key" | "Read media" | "Upload media" | "Stop upload" | "Show media preview";

export const UPLOAD_PROGRESS_EVENT = "socials-upload-progress";
export type ZernioMethod = "GET" | "POST" | "PUT" | "DELETE";

/** A failure of the core's side: its code and message, or the operation's own words. */
export class SocialsTransportError extends Error {
  override name = "SocialsTransportError";
  constructor(
    readonly code: string,
    message: string,
    readonly operation: SocialsOperation,
  ) {
    super(message);
  }
}

export interface ZernioRateLimit {
  remaining: number | null;
  resetAt: string | number | null;
  retryAfter: number | null;
}

export interface ZernioReply {
  status: number;
  body: unknown;
  rateLimit: ZernioRateLimit;
}

export interface ApiKeyStatus {
  present: boolean;
  lastFour: string;
  storage: string;
}

export interface MediaFingerprint {
  fingerprint: string;
  bytes: number;
}

export interface UploadedMedia extends MediaFingerprint {
  publicUrl: string;
}

export interface UploadProgress {
  bytesSent: number;
  bytesTotal: number;
}

/** An upload the user stopped. */
export class SocialsUploadCancelledError extends Error {
  override name = "SocialsUploadCancelledError";
  constructor() {
    super("Upload stopped.");
  }
}

export const NO_API_KEY: ApiKeyStatus = Object.freeze({ present: false, lastFour: "", storage: "none" });

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const numberOrNull = (value: unknown): value is number | null => value === null || (typeof value === "number" && Number.isFinite(value));

function malformed(operation: SocialsOperation): SocialsTransportError {
  return new SocialsTransportError("io_error", `${operation} failed`, operation);
}

export function asZernioReply(value: unknown): ZernioReply | null {
  if (!isRecord(value) || !Number.isInteger(value.status) || !("body" in value) || !isRecord(value.rateLimit)) return null;
  const { remaining, resetAt, retryAfter } = value.rateLimit;
  if (!numberOrNull(remaining) || !numberOrNull(retryAfter)) return null;
  if (resetAt !== null && typeof resetAt !== "string" && typeof resetAt !== "number") return null;
  return { status: value.status as number, body: value.body, rateLimit: { remaining, resetAt, retryAfter } };
}

export function asApiKeyStatus(value: unknown): ApiKeyStatus | null {
  if (!isRecord(value) || typeof value.present !== "boolean" || typeof value.lastFour !== "string" || typeof value.storage !== "string") return null;
  if (value.present !== (value.lastFour !== "")) return null;
  return { present: value.present, lastFour: value.lastFour, storage: value.storage };
}

export function asMediaFingerprint(value: unknown): MediaFingerprint | null {
  if (!isRecord(value) || typeof value.fingerprint !== "string" || value.fingerprint === "" || !Number.isSafeInteger(value.bytes) || (value.bytes as number) < 0) return null;
  return { fingerprint: value.fingerprint, bytes: value.bytes as number };
}

function asUploadedMedia(value: unknown): UploadedMedia | null {
  const fingerprint = asMediaFingerprint(value);
  const url = isRecord(value) ? value.publicUrl : undefined;
  return fingerprint && typeof url === "string" && /^https:\/\//i.test(url) ? { ...fingerprint, publicUrl: url } : null;
}

export interface SocialsTransport {
  request(method: ZernioMethod, route: string, body: unknown, requestId: string | null): Promise<ZernioReply>;
  /** Never fails: a status the core cannot give reads as no key. */
  apiKeyStatus(allowInteraction: boolean): Promise<ApiKeyStatus>;
  setApiKey(key: string): Promise<ApiKeyStatus>;
  clearApiKey(): Promise<void>;
  fingerprintMedia(path: string): Promise<MediaFingerprint>;
  /** Uploads a local file to Zernio's storage; `onProgress` hears only this upload's progress. */
  uploadMedia(path: string, uploadId: string, onProgress: (progress: UploadProgress) => void): Promise<UploadedMedia>;
  cancelUpload(uploadId: string): Promise<void>;
  /** The path the page may show for a local media file (the file itself, or a private copy of an image). */
  allowMediaPreview(path: string): Promise<string>;
}

type Listen = (handler: (payload: unknown) => void) => Promise<StopListening>;

const listenProgress: Listen = (handler) => listenNativeEvent<unknown>(UPLOAD_PROGRESS_EVENT, ({ payload }) => handler(payload));

export function makeSocialsTransport(invoke: Invoke = (command, ...args) => nativeClient.invoke(command, ...args), listen: Listen = listenProgress): SocialsTransport {
  const call = operationCall<SocialsOperation>(invoke, (code, message, operation) => new SocialsTransportError(code, message, operation));
  return {
    async request(method, route, body, requestId) {
      const answer = await call("Zernio request", "socials_request", { method, route, body: body ?? null, requestId });
      const reply = asZernioReply(answer);
      if (!reply) throw malformed("Zernio request");
      return reply;
    },
    async apiKeyStatus(allowInteraction) {
      try {
        return asApiKeyStatus(await invoke("socials_api_key_status", { allowInteraction })) ?? NO_API_KEY;
      } catch {
        return NO_API_KEY;
      }
    },
    async setApiKey(key) {
      const status = asApiKeyStatus(await call("Store Zernio key", "socials_set_api_key", { key }));
      if (!status?.present) throw malformed("Store Zernio key");
      return status;
    },
    async clearApiKey() {
      await call("Clear Zernio key", "socials_clear_api_key");
    },
    async fingerprintMedia(path) {
      const fingerprint = asMediaFingerprint(await call("Read media", "socials_fingerprint_media", { path }));
      if (!fingerprint) throw malformed("Read media");
      return fingerprint;
    },
    async uploadMedia(path, uploadId, onProgress) {
      const stop = await listen((payload) => {
        if (!isRecord(payload) || payload.uploadId !== uploadId) return;
        if (Number.isSafeInteger(payload.bytesSent) && Number.isSafeInteger(payload.bytesTotal)) onProgress({ bytesSent: payload.bytesSent as number, bytesTotal: payload.bytesTotal as number });
      });
      try {
        const uploaded = asUploadedMedia(await call("Upload media", "socials_upload_media", { path, uploadId }));
        if (!uploaded) throw malformed("Upload media");
        return uploaded;
      } catch (error) {
        throw error instanceof SocialsTransportError && error.code === "cancelled" ? new SocialsUploadCancelledError() : error;
      } finally {
        stop();
      }
    },
    async cancelUpload(uploadId) {
      await call("Stop upload", "socials_cancel_upload", { uploadId });
    },
    async allowMediaPreview(path) {
      const shown = await call("Show media preview", "socials_allow_media_preview", { path });
      if (typeof shown !== "string" || !shown.startsWith("/")) throw malformed("Show media preview");
      return shown;
    },
  };
}

export const socialsTransport: SocialsTransport = makeSocialsTransport();
