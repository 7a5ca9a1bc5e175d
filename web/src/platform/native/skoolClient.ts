// The page's only road to Skool: the core holds the captured session and
// forwards a fixed set of requests; the page reads checked answers. Skool's
// names and texts reach the page only as data, never as markup.
import { listenNativeEvent, type StopListening } from "../nativeEvents";
import { skoolApiError } from "./skoolApiError";
import { nativeClient } from "./nativeClient";
import { operationCall, type Invoke } from "./operationCall";

export type SkoolOperation =
  | "Open Skool login"
  | "Read Skool session"
  | "Disconnect Skool"
  | "Find Skool community"
  | "Read YouTube channel"
  | "Skool request"
  | "Upload Skool media";

export const SKOOL_EVENTS = {
  connected: "skool-connected",
  connectFailed: "skool-connect-failed",
  connectCancelled: "skool-connect-cancelled",
  uploadProgress: "skool-upload-progress",
} as const;

/** A failure of the core's side: its code and message, or the operation's own words. */
export class SkoolTransportError extends Error {
  override name = "SkoolTransportError";
  constructor(
    readonly code: string,
    message: string,
    readonly operation: SkoolOperation,
  ) {
    super(message);
  }
}

export interface SkoolSessionStatus {
  present: boolean;
  userName: string;
}

export interface SkoolCommunity {
  id: string;
  name: string;
  slug: string;
}

export interface YouTubeVideo {
  videoId: string;
  title: string;
  url: string;
  thumbnail: string;
}

export interface SkoolReply {
  status: number;
  body: unknown;
}

export interface SkoolUploadProgress {
  bytesSent: number;
  bytesTotal: number;
}

export type SkoolMethod = "GET" | "POST";

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === "string";
const nonEmpty = (value: unknown): value is string => isText(value) && value !== "";

export function asSessionStatus(value: unknown): SkoolSessionStatus | null {
  if (!isRecord(value) || typeof value.present !== "boolean" || !isText(value.userName)) return null;
  return { present: value.present, userName: value.present ? value.userName : "" };
}

export function asCommunity(value: unknown): SkoolCommunity | null {
  if (!isRecord(value) || !nonEmpty(value.id) || !isText(value.name) || !nonEmpty(value.slug)) return null;
  return { id: value.id, name: value.name, slug: value.slug };
}

function asVideo(value: unknown): YouTubeVideo | null {
  if (!isRecord(value) || !/^[A-Za-z0-9_-]{11}$/.test(String(value.videoId)) || !isText(value.title)) return null;
  if (!isText(value.url) || !/^https:\/\//i.test(value.url) || !isText(value.thumbnail) || !/^https:\/\//i.test(value.thumbnail)) return null;
  return { videoId: value.videoId as string, title: value.title, url: value.url, thumbnail: value.thumbnail };
}

export function asVideos(value: unknown): YouTubeVideo[] | null {
  if (!Array.isArray(value)) return null;
  const videos = value.map(asVideo);
  return videos.every((video) => video !== null) ? (videos as YouTubeVideo[]) : null;
}

export function asSkoolReply(value: unknown): SkoolReply | null {
  if (!isRecord(value) || !Number.isInteger(value.status) || !("body" in value)) return null;
  return { status: value.status as number, body: value.body };
}

function asFileId(value: unknown): string | null {
  return isRecord(value) && nonEmpty(value.fileId) ? value.fileId : null;
}

const malformed = (operation: SkoolOperation) => new SkoolTransportError("io_error", `${operation} failed`, operation);

export interface SkoolTransport {
  /** Opens Skool's sign-in window; the outcome arrives as one of the connection events. */
  connect(): Promise<void>;
  sessionStatus(): Promise<SkoolSessionStatus>;
  disconnect(): Promise<void>;
  findCommunity(input: string): Promise<SkoolCommunity>;
  youtubeVideos(channel: string): Promise<YouTubeVideo[]>;
  /** A proxied request; a status of 400 or more fails as Skool's refusal. */
  request(method: SkoolMethod, route: string, body?: unknown): Promise<SkoolReply>;
  /** Uploads a local file as an attachment; `onProgress` hears only this upload. */
  uploadMedia(path: string, uploadId: string, onProgress?: (progress: SkoolUploadProgress) => void): Promise<string>;
  onConnected(handler: (userName: string) => void): Promise<StopListening>;
  onConnectFailed(handler: (message: string) => void): Promise<StopListening>;
  onConnectCancelled(handler: () => void): Promise<StopListening>;
}

type Listen = (event: string, handler: (payload: unknown) => void) => Promise<StopListening>;
const listenPayload: Listen = (event, handler) => listenNativeEvent<unknown>(event, ({ payload }) => handler(payload));

export function makeSkoolTransport(invoke: Invoke = (command, ...args) => nativeClient.invoke(command, ...args), listen: Listen = listenPayload): SkoolTransport {
  const call = operationCall<SkoolOperation>(invoke, (code, message, operation) => new SkoolTransportError(code, message, operation));
  return {
    async connect() {
      await call("Open Skool login", "skool_connect_begin");
    },
    async sessionStatus() {
      const status = asSessionStatus(await call("Read Skool session", "skool_session_status"));
      if (!status) throw malformed("Read Skool session");
      return status;
    },
    async disconnect() {
      await call("Disconnect Skool", "skool_clear_session");
    },
    async findCommunity(input) {
      const community = asCommunity(await call("Find Skool community", "skool_resolve_community", { input }));
      if (!community) throw malformed("Find Skool community");
      return community;
    },
    async youtubeVideos(channel) {
      const videos = asVideos(await call("Read YouTube channel", "skool_youtube_videos", { channel }));
      if (!videos) throw malformed("Read YouTube channel");
      return videos;
    },
    async request(method, route, body) {
      const reply = asSkoolReply(await call("Skool request", "skool_request", { method, route, body: body ?? null }));
      if (!reply) throw malformed("Skool request");
      if (reply.status >= 400) throw skoolApiError(reply.status, reply.body);
      return reply;
    },
    async uploadMedia(path, uploadId, onProgress) {
      const stop = onProgress
        ? await listen(SKOOL_EVENTS.uploadProgress, (payload) => {
            if (!isRecord(payload) || payload.uploadId !== uploadId) return;
            if (Number.isSafeInteger(payload.bytesSent) && Number.isSafeInteger(payload.bytesTotal)) onProgress({ bytesSent: payload.bytesSent as number, bytesTotal: payload.bytesTotal as number });
          })
        : undefined;
      try {
        const fileId = asFileId(await call("Upload Skool media", "skool_upload_media", { path, uploadId }));
        if (fileId === null) throw malformed("Upload Skool media");
        return fileId;
      } finally {
        stop?.();
      }
    },
    onConnected(handler) {
      return listen(SKOOL_EVENTS.connected, (payload) => handler(isRecord(payload) && isText(payload.userName) ? payload.userName : ""));
    },
    onConnectFailed(handler) {
      return listen(SKOOL_EVENTS.connectFailed, (payload) => handler(isRecord(payload) && nonEmpty(payload.message) ? payload.message : "Skool sign-in failed."));
    },
    onConnectCancelled(handler) {
      return listen(SKOOL_EVENTS.connectCancelled, () => handler());
    },
  };
}

export const skoolTransport: SkoolTransport = makeSkoolTransport();
