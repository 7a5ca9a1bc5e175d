// What the coding workspace dialog asks of the native side, and the small
// rules it keeps about the answers.
import { CODING_UNAVAILABLE, NativeClientError, type CodingPreview, type CodingWorkspaceClient } from "../../../platform/native";

export type { CodingChange, CodingOwner, CodingPreview, CodingReview, CodingRun, CodingStatus } from "../../../platform/native";

/** The commands the dialog uses; each has its own control and may be missing from a build. */
export type CodingCommand = "status" | "select" | "check" | "preview" | "stop" | "review" | "apply";
export type CodingWorkspacePort = Pick<CodingWorkspaceClient, CodingCommand>;

const unavailable = () => Promise.reject(new NativeClientError("unsupported", CODING_UNAVAILABLE));

/** A workspace for hosts without one: every command answers that it is unavailable. */
export const UNAVAILABLE_WORKSPACE: CodingWorkspacePort = {
  status: unavailable,
  select: unavailable,
  check: unavailable,
  preview: unavailable,
  stop: unavailable,
  review: unavailable,
  apply: unavailable,
};

export const previewRunning = (preview: CodingPreview | null | undefined) => preview?.status === "starting" || preview?.status === "ready";

export const validPort = (port: number) => Number.isInteger(port) && port >= 1024 && port <= 65_535;
