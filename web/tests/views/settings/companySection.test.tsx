// The company section of the Cloud tab over a scripted company account
// command: what each role may do to whom, the busy and state texts, the
// directory's expiry on a controlled clock, typed and pasted cards, copying
// the member code, and names shown isolated.
import { act, StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CompanySection } from "../../../src/views/settings/CompanySection";
import { mount, type Mounted } from "../../ui/dom";
import { CARD, RECIPIENT } from "../../model/company/cards";
import { ADMIN, COMPANY, companyList, directory, fakeCore, held, ME, MEMBER, member, OTHER_COMPANY, OWNER, T0, type Handler } from "../../stores/company/fakeCore";

const DEVICE_ID = "9b2f1c4e-3d5a-4e6b-8c7d-1e2f3a4b5c6d";
let mounted: Mounted | undefined;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const flush = () => act(() => vi.advanceTimersByTimeAsync(0));
const text = () => mounted!.host.textContent ?? "";
const buttons = (within: Element = mounted!.host) => [...within.querySelectorAll("button")].map((b) => `${b.textContent}${b.disabled ? " (off)" : ""}`);
const press = (label: string) => act(async () => {
  const button = [...mounted!.host.querySelectorAll("button")].find((b) => b.textContent === label);
  if (!button) throw new Error(`no button "${label}" in: ${buttons().join(" | ")}`);
  button.click();
});
const field = (label: string) => {
  const found = [...mounted!.host.querySelectorAll("label")].find((l) => l.textContent?.startsWith(label))?.querySelector("input");
  if (!found) throw new Error(`no field "${label}"`);
  return found;
};
const typeInto = (input: HTMLInputElement, value: string) => act(() => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
});
const memberRow = (name: string) => [...mounted!.host.querySelectorAll(".company-members li")].find((li) => li.textContent?.startsWith(name))!;

const team = (myRole: "owner" | "admin" | "member") =>
  directory([member(ME, "Ada", myRole), ...(myRole === "owner" ? [] : [member(OWNER, "Oren", "owner")]), member(ADMIN, "Aiko", "admin"), member(MEMBER, "Lin", "member")]);

async function show(handlers: Record<string, Handler>, selected: ReturnType<typeof directory> | null = team("owner"), writeClipboard: (text: string) => Promise<void> = vi.fn(async () => undefined), oneAtATime = false) {
  const core = fakeCore({ list: () => companyList(selected), device_status: () => null, document_status: () => null, ...handlers }, { oneAtATime });
  // The page renders in strict mode, which mounts every effect twice.
  mounted = mount(<StrictMode><CompanySection port={core.port} writeClipboard={writeClipboard} /></StrictMode>);
  await flush();
  return { core, writeClipboard };
}

describe("members", () => {
  it.each<["owner" | "admin" | "member", Record<string, string[]>]>([
    ["owner", { Ada: [], Aiko: ["Remove", "Make owner"], Lin: ["Remove", "Make owner"] }],
    ["admin", { Ada: [], Oren: [], Aiko: [], Lin: ["Remove"] }],
    ["member", { Ada: [], Oren: [], Aiko: [], Lin: [] }],
  ])("a%s sees these member changes", async (role, expected) => {
    await show({}, team(role));
    for (const [name, actions] of Object.entries(expected)) expect(buttons(memberRow(name)), name).toEqual(actions);
    expect(memberRow("Ada").textContent).toBe(`Ada (you) · ${role}`);
    expect(text().includes("Make owner")).toBe(role === "owner");
  });

  it("a removal whose confirmed directory still lists the member fails with the unconfirmed message", async () => {
    const { core } = await show({ remove_member: () => directory(team("owner").members, { revision: 4 }) });
    await act(async () => [...memberRow("Lin").querySelectorAll("button")].find((b) => b.textContent === "Remove")!.click());
    expect(text()).toContain("Remove Lin from Harbour Works? They will lose company chat access. Files already received remain on their device.");
    await press("Remove member");
    await flush();
    expect(core.sent("remove_member")).toEqual([{ operation: "remove_member", companyId: COMPANY, input: { targetUser: MEMBER, revision: 3 } }]);
    expect(mounted!.host.querySelector('[role="alert"]')?.textContent).toBe(
      "The company change could not be confirmed. Check your companies and select the company again before trying again.",
    );
  });

  it("the transfer confirmation names both, and Cancel sends nothing", async () => {
    const { core } = await show({});
    await act(async () => [...memberRow("Aiko").querySelectorAll("button")].find((b) => b.textContent === "Make owner")!.click());
    expect(text()).toContain("Make Aiko the owner of Harbour Works? You will become an administrator. Only the new owner can transfer ownership again.");
    await press("Cancel");
    expect(text()).not.toContain("Transfer ownership");
    expect(core.sent("transfer_ownership")).toHaveLength(0);
  });

  it("a confirmation opened in one company goes when another company is selected", async () => {
    const kiln = directory([member(ME, "Ada", "owner"), member(MEMBER, "Lin K.", "member")], { companyId: OTHER_COMPANY });
    const companies = [{ id: COMPANY, name: "Harbour Works", role: "owner" as const }, { id: OTHER_COMPANY, name: "Kiln", role: "owner" as const }];
    const { core } = await show({ list: () => companyList(team("owner"), companies), select: () => kiln, remove_member: () => held().answer });
    await act(async () => [...memberRow("Lin").querySelectorAll("button")].find((b) => b.textContent === "Remove")!.click());
    expect(text()).toContain("Remove Lin from Harbour Works?");
    await press("Select");
    await flush();
    expect(memberRow("Lin K.")).toBeDefined();
    expect(text()).not.toContain("Remove Lin");
    expect(buttons()).not.toContain("Remove member");
    expect(core.sent("remove_member")).toHaveLength(0);
  });

  it("names are isolated from the text around them", async () => {
    await show({}, directory([member(ME, "עדה", "owner"), member(MEMBER, "Lin", "member")]));
    const names = [...mounted!.host.querySelectorAll<HTMLElement>(".company-name")];
    expect(names.map((n) => n.textContent)).toEqual(expect.arrayContaining(["Harbour Works", "עדה", "Lin"]));
    for (const name of names) expect(name.style.unicodeBidi).toBe("isolate");
  });
});

describe("the company list", () => {
  it("reads its busy texts while the core works", async () => {
    const list = held();
    const core = fakeCore({ list: () => list.answer, select: () => held().answer });
    mounted = mount(<CompanySection port={core.port} writeClipboard={async () => undefined} />);
    await flush();
    expect(text()).toBe("Checking companies…");
    list.settle(companyList(null, [{ id: COMPANY, name: "Harbour Works", role: "member" }]));
    await flush();
    expect(text()).toContain("Harbour Works · member");
    await press("Select");
    expect(text()).toContain("Checking company membership…");
    expect(buttons()).toContain("Check companies (off)");
  });

  it("an empty list invites creating one; creation is offered after the first list and until 8 companies", async () => {
    await show({ list: () => companyList(null, []) }, null);
    expect(text()).toContain("You have not joined a company yet. Create one or ask its administrator for an invitation.");
    expect(buttons()).toContain("Create company");
    mounted!.unmount();
    const eight = Array.from({ length: 8 }, (_, i) => ({ id: `16fd2706-8baf-433b-82eb-00000000000${i}`, name: `C${i}`, role: "member" as const }));
    const core = fakeCore({ list: () => companyList(null, eight) });
    mounted = mount(<CompanySection port={core.port} writeClipboard={async () => undefined} />);
    await flush();
    expect(buttons()).toContain("Create company (off)");
  });

  it("at the directory's expiry the selected company goes, with its text", async () => {
    await show({}, directory([member(ME, "Ada", "owner")], { expiresIn: 30_000 }));
    expect(text()).toContain("Encrypted chat device");
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(text()).not.toContain("Encrypted chat device");
    expect(mounted!.host.querySelector('[role="alert"]')?.textContent).toBe("Company membership needs a fresh check. Select your company again.");
    expect(buttons()).toContain("Select");
  });

  it.each<[string, () => Promise<void>, string]>([
    ["copied", async () => undefined, "Member code copied. Share it with your company administrator."],
    ["refused", async () => Promise.reject(new Error("denied")), "The member code could not be copied."],
  ])("Copy my member code when the clipboard %s", async (_, outcome, message) => {
    const writeClipboard = vi.fn<(text: string) => Promise<void>>(outcome);
    await show({}, null, writeClipboard);
    await press("Copy my member code");
    await flush();
    expect(writeClipboard).toHaveBeenCalledWith(ME);
    expect(text()).toContain(message);
  });
});

describe("one request at a time", () => {
  it("the company list and both key sections take turns at the core, and a cancel never waits its turn", async () => {
    const status = held();
    const preparing = held();
    const unprepared = { companyId: COMPANY, userId: ME, state: "unprepared", deviceId: null, card: null, verifiedDevices: 0, recoveryRecipient: null, recoveryApproved: false };
    const { core } = await show(
      { device_status: () => status.answer, document_status: () => unprepared, prepare_device: () => preparing.answer, cancel_device: () => null },
      team("owner"), undefined, true,
    );
    // Both sections ask for their status on showing; the second waits for the first.
    await flush();
    expect(core.sent("device_status").length).toBeGreaterThan(0);
    expect(core.sent("document_status")).toEqual([]);
    await act(async () => status.settle(null));
    await flush();
    expect(text()).toContain("Document keys are unprepared on this computer.");
    expect(text()).not.toContain("Document setup status is unavailable.");

    await press("Prepare this device");
    const lists = core.sent("list").length;
    await press("Check companies");
    expect(core.sent("list").length).toBe(lists);
    await press("Cancel device setup");
    expect(core.sent("cancel_device")).toHaveLength(1);
    await act(async () => preparing.settle(null));
    await flush();
    expect(core.sent("list").length).toBe(lists + 1);
    expect(text()).not.toContain("Your companies could not be checked.");
    expect(memberRow("Ada").textContent).toBe("Ada (you) · owner");
  });
});

describe("the chat device section", () => {
  it.each<[string, Record<string, Handler>, string | null, string]>([
    ["no keys after a status check", {}, null, "Check device to open saved keys, or prepare this computer for the first time."],
    ["no keys after opening them", { load_device: () => null }, "Check device", "No device keys were found. Prepare this device to create them."],
    ["prepared keys", { device_status: () => ({ companyId: COMPANY, deviceId: DEVICE_ID, card: "c", verified: false }) }, null, "Device prepared. Verify another company device before chatting."],
    ["verified keys", { device_status: () => ({ companyId: COMPANY, deviceId: DEVICE_ID, card: "c", verified: true }) }, null, "Device verification saved. Chat connection is still being prepared."],
    ["a failed status check", { device_status: () => Promise.reject({ code: "busy" }) }, null, "Device status could not be checked."],
  ])("%s", async (_, handlers, action, expected) => {
    await show(handlers);
    if (action) await press(action);
    await flush();
    expect(text()).toContain(expected);
  });

  it("while busy reads its busy text and offers cancel, which names the running request", async () => {
    const { core } = await show({ prepare_device: () => held().answer, cancel_device: () => null });
    await press("Prepare this device");
    expect(text()).toContain("Checking device or waiting for the native verification window…");
    await press("Cancel device setup");
    expect(text()).toContain("Device setup cancelled. Check device to see its current state.");
    expect(core.sent("cancel_device")).toEqual([{ operation: "cancel_device", requestId: core.sent("prepare_device")[0]!.requestId }]);
  });
});

describe("the document keys section", () => {
  const summary = (state: string, patch: Record<string, unknown> = {}) => {
    const empty = state === "unprepared" || state === "locked";
    return {
      companyId: COMPANY, userId: ME, state, deviceId: empty ? null : DEVICE_ID, card: empty ? null : CARD,
      verifiedDevices: state === "verified" ? 1 : 0, recoveryRecipient: state === "verified" ? RECIPIENT : null, recoveryApproved: state === "verified", ...patch,
    };
  };

  it.each<[string, Record<string, unknown>, string[], string[]]>([
    ["unprepared", {}, ["Document keys are unprepared on this computer."], ["Prepare document keys"]],
    ["locked", {}, ["Document keys are locked. Open saved document keys to continue."], []],
    ["prepared", {}, ["Document keys prepared. Company devices and recovery still need independent verification.", "0 company devices independently verified.", "Company recovery recipient needs native approval."], ["Copy public document card"]],
    ["verified", {}, ["Document keys verified. Each document still needs a separate sharing review.", "1 company device independently verified.", "Company recovery recipient independently approved.", RECIPIENT], ["Copy public document card"]],
    ["verified", { verifiedDevices: 2 }, ["2 company devices independently verified."], []],
  ])("%s %j reads as its state", async (state, patch, texts, offered) => {
    await show({ document_status: () => summary(state, patch) });
    const section = mounted!.host.querySelector('[aria-label="Encrypted document keys"]')!;
    for (const expected of texts) expect(section.textContent).toContain(expected);
    for (const label of offered) expect(buttons(section)).toContain(label);
    expect(section.textContent!.includes("Your public document card")).toBe(state === "prepared" || state === "verified");
  });

  it("a pasted card with a trailing space is kept trimmed; text that is no card empties the field with its message", async () => {
    await show({ document_status: () => summary("prepared") });
    const card = field("Other company device’s document card");
    await typeInto(card, `${CARD} `);
    expect(card.value).toBe(CARD);
    expect(buttons()).toContain("Open native document verification");
    await typeInto(card, "not a card");
    expect(card.value).toBe("");
    expect(text()).toContain("Enter a public Velmar document card.");
    expect(buttons()).toContain("Open native document verification (off)");
    await typeInto(field("Public company recovery recipient"), "AGE-SECRET-KEY-1");
    expect(text()).toContain("Enter only a public age recipient beginning with age1.");
  });

  it("while busy reads its busy text; a successful verification clears the card field", async () => {
    const verify = held();
    const { core } = await show({ document_status: () => summary("prepared"), verify_document: () => verify.answer });
    await typeInto(field("Other company device’s document card"), CARD);
    await press("Open native document verification");
    expect(text()).toContain("Checking document keys or waiting for your native review…");
    expect(buttons()).toContain("Cancel document setup");
    verify.settle(summary("prepared", { verifiedDevices: 1 }));
    await flush();
    expect(core.sent("verify_document")[0]).toMatchObject({ companyId: COMPANY, card: CARD });
    expect(field("Other company device’s document card").value).toBe("");
    expect(text()).toContain("1 company device independently verified.");
  });
});
