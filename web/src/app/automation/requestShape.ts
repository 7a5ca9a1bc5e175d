// The "mcp-request" payload as the page accepts it: anything malformed is
// dropped before it is claimed.
import type { AutomationRequest } from "./bridgePort";

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const optionalText = (value: unknown): value is string | undefined => value === undefined || typeof value === "string";

export function parseAutomationRequest(payload: unknown): AutomationRequest | null {
  if (!isRecord(payload)) return null;
  const { id, tool, arguments: args, epoch, expiresAt, requestId, owner, client, connection } = payload;
  if (typeof id !== "string" || id === "" || typeof tool !== "string" || !isRecord(args)) return null;
  if (typeof epoch !== "number" || !Number.isSafeInteger(epoch) || typeof expiresAt !== "number" || !Number.isFinite(expiresAt)) return null;
  if (!optionalText(requestId) || !optionalText(client) || !optionalText(connection) || (owner !== undefined && !isRecord(owner))) return null;
  return {
    id, tool, arguments: args, epoch, expiresAt,
    ...(requestId !== undefined ? { requestId } : {}),
    ...(owner !== undefined ? { owner } : {}),
    ...(client !== undefined ? { client } : {}),
    ...(connection !== undefined && connection !== "" ? { connection } : {}),
  };
}
