// The core asks before calendars or contacts are read: a "service-access-request"
// event, answered once by `answer_service_access`.
import { hasNativeCallbacks } from "../shell";
import { listenNativeEvent, type StopListening } from "../nativeEvents";
import { nativeClient } from "./nativeClient";

export type PersonalService = "calendar" | "contacts";

export interface ServiceAccessRequest {
  requestId: string;
  service: PersonalService;
}

function asRequest(payload: unknown): ServiceAccessRequest | null {
  const record = payload as Record<string, unknown> | null;
  if (typeof record !== "object" || record === null || typeof record.requestId !== "string") return null;
  if (record.service !== "calendar" && record.service !== "contacts") return null;
  return { requestId: record.requestId, service: record.service };
}

export const serviceAccessClient = {
  /** Calls `onRequest` for each well-formed question; others are ignored. */
  listen(onRequest: (request: ServiceAccessRequest) => void): Promise<StopListening> {
    // Outside the desktop app nothing asks.
    if (!hasNativeCallbacks()) return Promise.resolve(() => {});
    return listenNativeEvent<unknown>("service-access-request", ({ payload }) => {
      const request = asRequest(payload);
      if (request) onRequest(request);
    });
  },
  /** False when the question had already ended (answered or timed out). */
  async answer(requestId: string, allow: boolean): Promise<boolean> {
    return (await nativeClient.invoke("answer_service_access", { requestId, allow })) === true;
  },
};
export type ServiceAccessClient = typeof serviceAccessClient;
