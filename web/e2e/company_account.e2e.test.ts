// The company section's stores against the running app's own company
// account command, called through the page's bridge in the window "main":
// every request the stores make is one the core reads (its answer is an
// error record, never the argument reader's text), and since this build
// obtains no sign-in, each operation ends in the store's own failure text.
// The Cloud tab itself shows no company section while signed out.
import { afterAll, describe, expect, it } from "vitest";
import { CompanyStore, DEVICE_FAILURES, DeviceStore, DOCUMENT_FAILURES, DocumentKeysStore, LIST_FAILED, type CompanyPort } from "../src/stores/company";
import { AppSession, makeAppHome, openSettingsTab, privateDesktop, textOf, until } from "./app_session";

const PANEL = "#settings-panel-cloud";
const COMPANY = "16fd2706-8baf-433b-82eb-8c7fada847da";
const USER = "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b";
const CARD = `VelmarDocumentCard1:${"Ab-_".repeat(70)}xyA`;
const RECIPIENT = `age1${"qpzry9x8gf".repeat(5)}2tvdw0s3`;

describe("the company account command from the page", () => {
  const stops: (() => unknown)[] = [];
  afterAll(async () => {
    for (const stop of stops.reverse()) await stop();
  });

  it("reads every request the stores make and refuses them while signed out", async () => {
    const home = makeAppHome();
    const desktop = privateDesktop(home);
    stops.push(desktop.stop);
    const session = await AppSession.start(desktop.env);
    stops.push(() => session.quit());
    await openSettingsTab(session, "Cloud");
    await until(async () => (await textOf(session, `${PANEL} .cloud-account-status`)) === "Account sign-in is being prepared.", "the unavailable account");
    expect(await session.find(`${PANEL} [aria-label="Encrypted chat device"]`)).toBeNull();

    const outcomes: { request: Record<string, unknown>; outcome: unknown }[] = [];
    const port: CompanyPort = {
      request: async (request) => {
        const outcome = await session.invoke("company_account_request", { request });
        outcomes.push({ request, outcome });
        if ("err" in outcome) throw outcome.err;
        return outcome.ok;
      },
    };

    const companies = new CompanyStore(port);
    expect(await companies.refresh()).toBe(false);
    expect(companies.state).toMatchObject({ error: LIST_FAILED, selected: null, loaded: false });

    const device = new DeviceStore(port, COMPANY);
    for (const [operation, run] of [["device_status", () => device.status()], ["load_device", () => device.load()], ["prepare_device", () => device.prepare()]] as const) {
      expect(await run()).toBe(false);
      expect(device.state.error).toBe(DEVICE_FAILURES[operation]);
    }

    const documents = new DocumentKeysStore(port, COMPANY, USER);
    documents.setCard(CARD);
    documents.setRecipient(RECIPIENT);
    for (const [operation, run] of [
      ["document_status", () => documents.status()],
      ["load_document", () => documents.load()],
      ["verify_document", () => documents.verify()],
      ["approve_document_recovery", () => documents.approveRecovery()],
    ] as const) {
      expect(await run()).toBe(false);
      expect(documents.state.error).toBe(DOCUMENT_FAILURES[operation]);
    }

    expect(outcomes.map((o) => o.request.operation)).toEqual([
      "list", "device_status", "load_device", "prepare_device", "document_status", "load_document", "verify_document", "approve_document_recovery",
    ]);
    // Each request passed the reader, the window check and the value checks
    // (whose refusal reads "Velmar could not verify this account. Sign in
    // again.") and stopped only at the missing sign-in.
    for (const { request, outcome } of outcomes) {
      expect(outcome, JSON.stringify(request)).toEqual({ err: { code: "cloud_unauthenticated", message: "Account verification is unavailable. Try again later." } });
    }

    // A cancel names a request the core no longer runs: it answers null.
    const cancelled = await session.invoke("company_account_request", { request: { operation: "cancel_device", requestId: "0f8fad5b-d9cb-469f-a165-70867728950e" } });
    expect(cancelled).toEqual({ ok: null });
  }, 240_000);
});
