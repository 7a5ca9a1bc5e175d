// Zernio's refusal of a request, read from whatever shape of error it sent.

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown): string | undefined => (typeof value === "string" && value.trim() !== "" ? value : undefined);

export class ZernioApiError extends Error {
  override name = "ZernioApiError";
  code?: string;
  details?: unknown;
  type?: string;
  param?: string;
  docUrl?: string;
  platform?: string;
  platformError?: unknown;
  retryAfter?: number;

  constructor(
    readonly status: number,
    message: string,
    fields: Partial<Pick<ZernioApiError, "code" | "details" | "type" | "param" | "docUrl" | "platform" | "platformError" | "retryAfter">> = {},
  ) {
    super(message);
    for (const [key, value] of Object.entries(fields)) if (value !== undefined) Object.assign(this, { [key]: value });
  }
}

/** The error of a reply with HTTP `status`: the members of its `error` object, else of the body itself. */
export function zernioApiError(status: number, body: unknown, headerRetryAfter: number | null = null): ZernioApiError {
  const top = isRecord(body) ? body : {};
  const inner = isRecord(top.error) ? top.error : {};
  const pick = (key: string): unknown => inner[key] ?? top[key];
  const message = text(inner.message) ?? text(top.error) ?? text(top.message) ?? `Zernio returned HTTP ${status}`;
  const retry = pick("retryAfter");
  return new ZernioApiError(status, message, {
    code: text(pick("code")),
    details: pick("details"),
    type: text(pick("type")),
    param: text(pick("param")),
    docUrl: text(pick("docUrl")),
    platform: text(pick("platform")),
    platformError: pick("platformError"),
    retryAfter: typeof retry === "number" && Number.isFinite(retry) && retry >= 0 ? retry : (headerRetryAfter ?? undefined),
  });
}
