// What the company stores need of the core: its one company account command.
import { asNativeError, nativeClient } from "../../platform/native";

/** One company-account request, tagged by `operation`; the answer is checked by the caller. */
export interface CompanyPort {
  request(request: Record<string, unknown>): Promise<unknown>;
}

export const nativeCompanyPort: CompanyPort = {
  request: (request) => nativeClient.invoke("company_account_request", { request }),
};

/** A client-made id that a retry of the same input reuses. */
export const newRequestId = (): string => crypto.randomUUID();

/** The stores show their own texts; what the core said goes to the console for whoever looks into it. */
export function reportFailure(error: unknown): void {
  const native = asNativeError(error);
  console.warn("Company account request failed:", native.code, native.message);
}
