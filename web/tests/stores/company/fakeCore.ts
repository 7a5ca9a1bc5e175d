// A scripted company account command: each operation answers what the test
// set, every request is recorded, and an answer can be held back to arrive
// late.
import type { CompanyPort } from "../../../src/stores/company";
import type { Member } from "../../../src/model/company";

export const ME = "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b";
export const OWNER = "6fa459ea-ee8a-4ca4-894e-db77e160355e";
export const ADMIN = "9b2f1c4e-3d5a-4e6b-8c7d-1e2f3a4b5c6d";
export const MEMBER = "c56a4180-65aa-42ec-a945-5fd21dec0538";
export const COMPANY = "16fd2706-8baf-433b-82eb-8c7fada847da";
export const OTHER_COMPANY = "886313e1-3b8a-4372-9b90-0c9aee199e5d";
/** The clock tests start from (fake timers set it). */
export const T0 = Date.UTC(2026, 0, 5, 9, 0, 0);

export type Request = Record<string, unknown>;
export type Handler = (request: Request) => unknown;

export function member(id: string, name: string, role: Member["role"]): Member {
  return { id, name, role };
}

export function directory(members: Member[], options: { revision?: number; expiresIn?: number; companyId?: string; userId?: string } = {}) {
  return {
    companyId: options.companyId ?? COMPANY,
    userId: options.userId ?? ME,
    revision: options.revision ?? 3,
    expiresAt: Date.now() + (options.expiresIn ?? 60_000),
    members,
  };
}

export function companyList(selected: ReturnType<typeof directory> | null, companies = [{ id: COMPANY, name: "Harbour Works", role: selected?.members.find((m) => m.id === ME)?.role ?? "member" }], userId = ME) {
  return { userId, companies, selected };
}

/** A deferred answer: the request waits until the test settles it. */
export function held() {
  let settle!: (value: unknown) => void;
  let fail!: (error: unknown) => void;
  const answer = new Promise<unknown>((resolve, reject) => {
    settle = resolve;
    fail = reject;
  });
  return { answer, settle, fail };
}

/**
 * `oneAtATime` makes it refuse a request that arrives while another runs, as
 * busy, the way the core does; cancels are always answered.
 */
export function fakeCore(handlers: Record<string, Handler>, options: { oneAtATime?: boolean } = {}) {
  const requests: Request[] = [];
  let running = 0;
  const answer = async (request: Request) => {
    const handler = handlers[String(request.operation)];
    if (!handler) throw { code: "unsupported", message: `no ${String(request.operation)}` };
    return handler(request);
  };
  const port: CompanyPort = {
    request: async (request) => {
      requests.push(request);
      if (!options.oneAtATime || String(request.operation).startsWith("cancel_")) return answer(request);
      if (running > 0) throw { code: "busy", message: "Company account is busy." };
      running += 1;
      try {
        return await answer(request);
      } finally {
        running -= 1;
      }
    },
  };
  const sent = (operation: string) => requests.filter((r) => r.operation === operation);
  return { port, requests, sent, handlers };
}

export const refused = () => Promise.reject({ code: "network", message: "offline" });

/** Lets pending promise chains run. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
