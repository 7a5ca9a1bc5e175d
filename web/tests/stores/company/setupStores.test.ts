// The chat device and document key stores over a scripted core: cancelling
// names the running request, a dropped answer changes nothing, the fields take
// only what can become a card or a recipient, and each failure has its text.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CARD_MESSAGE, DEVICE_CANCELLED, DEVICE_FAILURES, DeviceStore, DOCUMENT_CANCELLED, DOCUMENT_FAILURES, DocumentKeysStore, NEW_CARD_MESSAGE, RECIPIENT_MESSAGE,
} from "../../../src/stores/company";
import { CARD, OTHER_CARD, RECIPIENT } from "../../model/company/cards";
import { COMPANY, fakeCore, held, ME, refused, type Request } from "./fakeCore";

const DEVICE_ID = "9b2f1c4e-3d5a-4e6b-8c7d-1e2f3a4b5c6d";
const device = (verified = false) => ({ companyId: COMPANY, deviceId: DEVICE_ID, card: "chat-card", verified });
const summary = (patch: Record<string, unknown> = {}) => ({
  companyId: COMPANY, userId: ME, state: "prepared", deviceId: DEVICE_ID, card: CARD, verifiedDevices: 0, recoveryRecipient: null, recoveryApproved: false, ...patch,
});

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe("the chat device store", () => {
  it("cancel drops the running operation, shows its text and names its request id", async () => {
    const late = held();
    const core = fakeCore({ prepare_device: () => late.answer, cancel_device: () => null, device_status: () => null });
    const store = new DeviceStore(core.port, COMPANY);
    await store.status();
    const preparing = store.prepare();
    expect(store.state.busy).toBe("prepare_device");
    store.cancel();
    const requestId = core.sent("prepare_device")[0]!.requestId;
    expect(core.sent("cancel_device")).toEqual([{ operation: "cancel_device", requestId }]);
    expect(store.state).toMatchObject({ busy: null, notice: DEVICE_CANCELLED });
    late.settle(device(true));
    expect(await preparing).toBe(false);
    expect(store.state.record).toBeNull();
  });

  it("leaving the section cancels what runs", async () => {
    const core = fakeCore({ load_device: () => held().answer, cancel_device: () => null });
    const store = new DeviceStore(core.port, COMPANY);
    void store.load();
    store.dispose();
    expect(core.sent("cancel_device")).toEqual([{ operation: "cancel_device", requestId: core.sent("load_device")[0]!.requestId }]);
  });

  it.each<["status" | "load" | "prepare", string, (r: Request) => unknown]>([
    ["status", "device_status", refused],
    ["load", "load_device", () => ({ ...device(), companyId: "886313e1-3b8a-4372-9b90-0c9aee199e5d" })],
    ["prepare", "prepare_device", () => ({ ...device(), card: "" })],
  ])("a failed %s shows its text", async (method, operation, answer) => {
    const core = fakeCore({ [operation]: answer });
    const store = new DeviceStore(core.port, COMPANY);
    expect(await store[method]()).toBe(false);
    expect(store.state).toMatchObject({ error: DEVICE_FAILURES[operation as keyof typeof DEVICE_FAILURES], busy: null, record: undefined });
  });

  it("verifies the trimmed card of another device, and only once keys exist", async () => {
    const core = fakeCore({ load_device: () => device(), verify_device: refused });
    const store = new DeviceStore(core.port, COMPANY);
    expect(await store.verify("other-card")).toBe(false);
    await store.load();
    expect(await store.prepare()).toBe(false);
    await store.verify("  other-card \n");
    expect(core.sent("verify_device")).toEqual([{ operation: "verify_device", companyId: COMPANY, card: "other-card", requestId: expect.stringMatching(/^[0-9a-f-]{36}$/) }]);
    expect(store.state.error).toBe(DEVICE_FAILURES.verify_device);
    expect(store.state.record).toEqual(device());
  });
});

describe("the document keys store", () => {
  it.each<[string, "setCard" | "setNewCard" | "setRecipient", string, string, string | null]>([
    ["a pasted card with a trailing space", "setCard", `${CARD} `, CARD, null],
    ["the start of a card", "setCard", "VelmarDoc", "VelmarDoc", null],
    ["text that is no card", "setCard", "hello", "", CARD_MESSAGE],
    ["a card with a character too many", "setNewCard", `${CARD}A`, "", NEW_CARD_MESSAGE],
    ["a pasted new card with spaces around it", "setNewCard", `  ${OTHER_CARD}\t`, OTHER_CARD, null],
    ["a recipient with a trailing newline", "setRecipient", `${RECIPIENT}\n`, RECIPIENT, null],
    ["a secret key", "setRecipient", "AGE-SECRET-KEY-1QQQ", "", RECIPIENT_MESSAGE],
  ])("%s", (_, setter, typed, kept, message) => {
    const store = new DocumentKeysStore(fakeCore({}).port, COMPANY, ME);
    store[setter](typed);
    const field = { setCard: "card", setNewCard: "newCard", setRecipient: "recipient" }[setter] as "card" | "newCard" | "recipient";
    const messageKey = `${field}Message` as "cardMessage" | "newCardMessage" | "recipientMessage";
    expect([store.state[field], store.state[messageKey]]).toEqual([kept, message]);
  });

  it("a successful verify clears both card fields; an approved recovery clears its own", async () => {
    const core = fakeCore({ document_status: () => summary(), verify_document: () => summary({ verifiedDevices: 1 }), approve_document_recovery: () => summary({ verifiedDevices: 1, recoveryRecipient: RECIPIENT, recoveryApproved: true, state: "verified" }) });
    const store = new DocumentKeysStore(core.port, COMPANY, ME);
    await store.status();
    store.setCard(OTHER_CARD);
    store.setNewCard("Velmar");
    store.setRecipient(RECIPIENT);
    expect(await store.verify()).toBe(true);
    expect(core.sent("verify_document")[0]).toMatchObject({ companyId: COMPANY, card: OTHER_CARD });
    expect(store.state).toMatchObject({ card: "", newCard: "", recipient: RECIPIENT });
    expect(await store.approveRecovery()).toBe(true);
    expect(store.state).toMatchObject({ recipient: "", record: { state: "verified" } });
  });

  it("replacement needs two whole, different cards", async () => {
    const core = fakeCore({ replace_document_device: () => summary() });
    const store = new DocumentKeysStore(core.port, COMPANY, ME);
    store.setCard(CARD);
    store.setNewCard(CARD);
    expect(await store.replace()).toBe(false);
    store.setNewCard(OTHER_CARD.slice(0, -3));
    expect(await store.replace()).toBe(false);
    store.setNewCard(OTHER_CARD);
    expect(await store.replace()).toBe(true);
    expect(core.sent("replace_document_device")).toEqual([{ operation: "replace_document_device", companyId: COMPANY, oldCard: CARD, newCard: OTHER_CARD, requestId: expect.any(String) }]);
  });

  it.each<["status" | "prepare" | "load" | "verify" | "revoke" | "replace" | "approveRecovery", string]>([
    ["status", "document_status"],
    ["prepare", "prepare_document"],
    ["load", "load_document"],
    ["verify", "verify_document"],
    ["revoke", "revoke_document_device"],
    ["replace", "replace_document_device"],
    ["approveRecovery", "approve_document_recovery"],
  ])("a failed %s shows its text and keeps the fields", async (method, operation) => {
    const core = fakeCore({ document_status: () => summary({ state: "unprepared", deviceId: null, card: null }), [operation]: () => summary({ userId: COMPANY }) });
    const store = new DocumentKeysStore(core.port, COMPANY, ME);
    if (method !== "status") await store.status();
    store.setCard(CARD);
    store.setNewCard(OTHER_CARD);
    store.setRecipient(RECIPIENT);
    expect(await store[method]()).toBe(false);
    expect(core.sent(operation)).toHaveLength(1);
    expect(store.state).toMatchObject({ error: DOCUMENT_FAILURES[operation as keyof typeof DOCUMENT_FAILURES], card: CARD, newCard: OTHER_CARD, recipient: RECIPIENT });
  });

  it("cancel names the running request and drops its answer", async () => {
    const late = held();
    const core = fakeCore({ load_document: () => late.answer, cancel_document: () => null });
    const store = new DocumentKeysStore(core.port, COMPANY, ME);
    const loading = store.load();
    store.cancel();
    expect(core.sent("cancel_document")).toEqual([{ operation: "cancel_document", requestId: core.sent("load_document")[0]!.requestId }]);
    late.settle(summary());
    expect(await loading).toBe(false);
    expect(store.state).toMatchObject({ record: undefined, notice: DOCUMENT_CANCELLED });
  });
});

describe("request ids", () => {
  it("are lower-case UUID v4 also where randomUUID is missing", async () => {
    const { newRequestId } = await import("../../../src/stores/company/port");
    const original = crypto.randomUUID;
    const ids = [newRequestId()];
    try {
      Object.defineProperty(crypto, "randomUUID", { value: undefined, configurable: true });
      for (let i = 0; i < 50; i++) ids.push(newRequestId());
    } finally {
      Object.defineProperty(crypto, "randomUUID", { value: original, configurable: true });
    }
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(new Set(ids).size).toBe(ids.length);
  });
});
