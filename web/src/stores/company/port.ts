// What the company stores need of the core: its one company account command.
import { asNativeError, nativeClient } from "../../platform/native";

/** One company-account request, tagged by `operation`; the answer is checked by the caller. */
export interface CompanyPort {
  request(request: Record<string, unknown>): Promise<unknown>;
}

export const nativeCompanyPort: CompanyPort = {
  request: (request) => nativeClient.invoke("company_account_request", { request }),
};

const CANCELS: readonly unknown[] = ["cancel_device", "cancel_document"];

/**
 * The core runs one company-account request at a time and refuses a second
 * as busy, while the company list and the two key sections each have their
 * own store: their requests take turns here instead. A cancel never waits,
 * since it has to reach the request that is running.
 */
export function takingTurns(port: CompanyPort): CompanyPort {
  let last: Promise<unknown> = Promise.resolve();
  return {
    request(request) {
      if (CANCELS.includes(request.operation)) return port.request(request);
      const turn = last.then(() => port.request(request));
      last = turn.catch(() => undefined);
      return turn;
    },
  };
}

/** A client-made UUID v4 that a retry of the same input reuses (also where `randomUUID` is missing). */
export function newRequestId(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** The stores show their own texts; what the core said goes to the console for whoever looks into it. */
export function reportFailure(error: unknown): void {
  const native = asNativeError(error);
  console.warn("Company account request failed:", native.code, native.message);
}
