// The one error type of the automation tools: a short code the calling AI
// tool can branch on, and a sentence it can show.

export class McpAutomationError extends Error {
  constructor(readonly code: string, message: string) {
    super(message);
    this.name = "McpAutomationError";
  }
}

export interface AutomationErrorRecord {
  code: string;
  message: string;
}

const CODE = /^[a-z][a-z0-9_]{0,63}$/;
const MESSAGE_LIMIT = 512;
const FALLBACK_MESSAGE = "The Velmar operation failed.";

/**
 * What the bridge sends back for any failure. Only codes in the tools' own
 * shape pass through, so an internal error never leaks a made-up code; a
 * message is cut so one failure cannot flood the calling tool.
 */
export function errorRecord(failure: unknown): AutomationErrorRecord {
  const raw = typeof failure === "object" && failure !== null ? (failure as { code?: unknown; message?: unknown }) : {};
  const code = typeof raw.code === "string" && CODE.test(raw.code) ? raw.code : "operation_failed";
  const message = typeof raw.message === "string" && raw.message !== "" ? raw.message.slice(0, MESSAGE_LIMIT) : FALLBACK_MESSAGE;
  return { code, message };
}

export const fail = (code: string, message: string): never => {
  throw new McpAutomationError(code, message);
};
