// Skool's refusal of a request, worded from whatever its reply body holds.

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const nonBlank = (value: unknown): string | undefined => (typeof value === "string" && value.trim() !== "" ? value.trim() : undefined);
const BODY_TEXT_LIMIT = 400;

export const CATEGORY_REQUIRED = "Skool rejected the post. If this community requires a category, pick one and try again.";

export class SkoolApiError extends Error {
  override name = "SkoolApiError";
  constructor(
    readonly status: number,
    message: string,
    readonly body: unknown,
  ) {
    super(message);
  }
}

const memberText = (value: unknown): string => (Array.isArray(value) ? value.map(memberText).join(", ") : typeof value === "string" ? value : JSON.stringify(value));

function bodyMessage(body: unknown): string | undefined {
  if (typeof body === "string") return nonBlank(body);
  if (body === null || body === undefined) return undefined;
  if (isRecord(body)) {
    for (const key of ["error", "message", "detail", "reason"]) {
      const text = nonBlank(body[key]);
      if (text) return text;
    }
    const errors = body.errors;
    if (isRecord(errors) && Object.keys(errors).length > 0) {
      return Object.entries(errors)
        .map(([name, value]) => `${name}: ${memberText(value)}`)
        .join("; ");
    }
  }
  const json = JSON.stringify(body);
  return json === undefined || json === "{}" ? undefined : json.slice(0, BODY_TEXT_LIMIT);
}

export function skoolApiError(status: number, body: unknown): SkoolApiError {
  const message = bodyMessage(body) ?? (status === 422 ? CATEGORY_REQUIRED : `Skool returned HTTP ${status}`);
  return new SkoolApiError(status, message, body);
}
