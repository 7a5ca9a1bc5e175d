import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ContactPicker, type ContactsClient, type ContactSummary } from "../../../src/views/contacts";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const people: ContactSummary[] = [
  { id: "1", name: "Ada Lovelace", organization: "Engines", email: "ada@example.com" },
  { id: "2", name: "Alan Turing", organization: "Alan Turing", email: "alan@example.com" },
  { id: "3", name: "Grace Hopper", organization: "", email: "grace@example.com" },
];

function fakeClient(overrides: Partial<ContactsClient> = {}): ContactsClient & { queries: string[] } {
  const queries: string[] = [];
  return {
    queries,
    status: vi.fn(async () => "authorized" as const),
    requestAccess: vi.fn(async () => true),
    create: vi.fn(async (contact) => ({ id: "new", name: `${contact.givenName} ${contact.familyName}`.trim(), organization: contact.organization, email: contact.email })),
    open: vi.fn(async () => {}),
    search: vi.fn(async (query: string) => {
      queries.push(query);
      return people.filter((person) => person.name.toLowerCase().includes(query.trim().toLowerCase()));
    }),
    ...overrides,
  };
}

let host: HTMLDivElement;
let root: Root;
let onPick: ReturnType<typeof vi.fn<(contact: ContactSummary, note?: string) => void>>;
let onBack: ReturnType<typeof vi.fn<() => void>>;

beforeEach(() => {
  vi.useFakeTimers();
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
  onPick = vi.fn();
  onBack = vi.fn();
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
async function open(client: ContactsClient) {
  act(() => root.render(<ContactPicker client={client} onPick={onPick} onBack={onBack} />));
  await settle();
}
const field = () => host.querySelector<HTMLInputElement>('input[aria-label="Search contacts"]')!;
const rows = () => [...host.querySelectorAll("[role=option]")];
const button = (text: string) => [...host.querySelectorAll<HTMLButtonElement>("button")].find((candidate) => candidate.textContent === text);
const key = (target: Element, name: string) => act(() => void target.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true })));
function type(input: HTMLInputElement, text: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("contact picker access", () => {
  it("says it is checking until the status arrives", () => {
    act(() => root.render(<ContactPicker client={fakeClient({ status: () => new Promise(() => {}) })} onPick={onPick} onBack={onBack} />));
    expect(host.textContent).toBe("Checking Contacts access…");
  });

  it.each([
    ["denied", "Contacts access is off. Turn on Velmar in Settings › Privacy & Security › Contacts.Back"],
    ["restricted", "Contacts access is off. Turn on Velmar in Settings › Privacy & Security › Contacts.Back"],
    ["unknown", "Contacts aren't available.Back"],
  ] as const)("shows %s", async (status, text) => {
    await open(fakeClient({ status: async () => status }));
    expect(host.textContent).toBe(text);
    act(() => button("Back")!.click());
    expect(onBack).toHaveBeenCalled();
  });

  it("shows the failure's text when the status cannot be read", async () => {
    await open(fakeClient({ status: async () => Promise.reject(new Error("No address book service")) }));
    expect(host.textContent).toContain("Contacts aren't available: No address book service");
  });

  it.each([
    [true, null],
    [false, "Contacts access is off. Turn on Velmar in Settings › Privacy & Security › Contacts."],
  ])("asks for access (granted: %s) from a focused button", async (granted, text) => {
    const status = vi.fn<() => Promise<"notDetermined" | "denied">>().mockResolvedValueOnce("notDetermined").mockResolvedValue("denied");
    await open(fakeClient({ status, requestAccess: async () => granted }));
    expect(host.textContent).toContain("Velmar needs access to your Contacts to list them here.");
    expect(document.activeElement).toBe(button("Allow access"));
    await act(async () => button("Allow access")!.click());
    await settle();
    if (text) expect(host.textContent).toContain(text);
    else expect(field()).not.toBeNull();
  });
});

describe("contact picker search", () => {
  it("lists contacts at once and searches 120 ms after the last change", async () => {
    const client = fakeClient();
    await open(client);
    await wait(120);
    expect(client.queries).toEqual([""]);
    expect(rows().map((row) => row.textContent)).toEqual(["Ada LovelaceEngines", "Alan Turingalan@example.com", "Grace Hoppergrace@example.com"]);
    expect(document.activeElement).toBe(field());
    type(field(), "a");
    await wait(100);
    type(field(), "al");
    await wait(119);
    expect(client.queries).toEqual([""]);
    await wait(1);
    expect(client.queries).toEqual(["", "al"]);
    expect(rows().map((row) => row.textContent)).toEqual(["Alan Turingalan@example.com"]);
  });

  it("moves the highlight with the arrows and picks it with Enter", async () => {
    await open(fakeClient());
    await wait(120);
    key(field(), "ArrowDown");
    key(field(), "ArrowDown");
    key(field(), "ArrowDown");
    key(field(), "ArrowUp");
    expect(rows().map((row) => row.getAttribute("aria-selected"))).toEqual(["false", "true", "false"]);
    key(field(), "Enter");
    await settle();
    expect(onPick).toHaveBeenCalledWith(people[1]);
  });

  it("picks the first result of a search that had not run yet when Enter came", async () => {
    const client = fakeClient();
    await open(client);
    await wait(120);
    type(field(), "grace");
    key(field(), "Enter");
    await settle();
    expect(client.queries).toEqual(["", "grace"]);
    expect(onPick).toHaveBeenCalledWith(people[2]);
  });

  it("opens the new-contact form, prefilled, when Enter finds nothing", async () => {
    await open(fakeClient());
    await wait(120);
    type(field(), "Zed Shaw Junior");
    key(field(), "Enter");
    await settle();
    expect(host.querySelector("h3")!.textContent).toBe("New contact");
    const inputs = [...host.querySelectorAll<HTMLInputElement>("form input")].map((input) => input.value);
    expect(inputs).toEqual(["Zed", "Shaw Junior", "", "", ""]);
    expect(document.activeElement).toBe(host.querySelector("form input"));
  });

  it("offers to add the typed name when nothing matched, and shows the empty text", async () => {
    await open(fakeClient());
    type(field(), " zed ");
    await wait(120);
    expect(host.textContent).toContain("No matching contacts");
    expect(button("Add “zed”")).toBeDefined();
    type(field(), "ada");
    await wait(120);
    expect(button("New contact")).toBeDefined();
  });

  it("picks a clicked row, highlights a hovered one, and goes back on Escape", async () => {
    await open(fakeClient());
    await wait(120);
    act(() => void rows()[2]!.dispatchEvent(new MouseEvent("mouseover", { bubbles: true })));
    expect(rows()[2]!.getAttribute("aria-selected")).toBe("true");
    act(() => (rows()[0] as HTMLElement).click());
    expect(onPick).toHaveBeenCalledWith(people[0]);
    key(field(), "Escape");
    expect(onBack).toHaveBeenCalled();
  });

  it("drops the answer of an older search", async () => {
    let answerOld!: (contacts: ContactSummary[]) => void;
    const client = fakeClient();
    const search = client.search;
    client.search = vi.fn((query: string) => (query === "old" ? new Promise<ContactSummary[]>((resolve) => (answerOld = resolve)) : search(query)));
    await open(client);
    type(field(), "old");
    await wait(120);
    type(field(), "ada");
    await wait(120);
    await act(async () => answerOld([people[2]!]));
    expect(rows().map((row) => row.textContent)).toEqual(["Ada LovelaceEngines"]);
  });
});

describe("new contact form", () => {
  async function openForm(client: ContactsClient) {
    await open(client);
    await wait(120);
    act(() => button("New contact")!.click());
  }
  const input = (index: number) => host.querySelectorAll<HTMLInputElement>("form input")[index]!;
  const note = () => host.querySelector<HTMLTextAreaElement>("form textarea")!;
  function typeNote(text: string) {
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(note(), text);
      note().dispatchEvent(new Event("input", { bubbles: true }));
    });
  }

  it("cannot save with only an e-mail address", async () => {
    const client = fakeClient();
    await openForm(client);
    type(input(3), "a@example.com");
    expect(button("Add contact")!.disabled).toBe(true);
    key(input(3), "Enter");
    await settle();
    expect(client.create).not.toHaveBeenCalled();
  });

  it("saves with Ctrl+Enter in the note and hands over the contact and the trimmed note", async () => {
    const client = fakeClient();
    await openForm(client);
    type(input(0), " Ada ");
    type(input(2), "Engines");
    typeNote("  met at the fair \n");
    key(note(), "Enter"); // a plain Enter in the note is a new line
    expect(client.create).not.toHaveBeenCalled();
    act(() => void note().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true })));
    await settle();
    expect(client.create).toHaveBeenCalledWith({ givenName: "Ada", familyName: "", organization: "Engines", email: "", phone: "" });
    expect(onPick).toHaveBeenCalledWith({ id: "new", name: "Ada", organization: "Engines", email: "" }, "met at the fair");
  });

  it.each([
    [new Error("The address book is read-only"), "The address book is read-only"],
    [new Error(""), "Couldn't save the contact."],
  ])("shows a failure (%s) and allows another try", async (failure, text) => {
    const create = vi.fn().mockRejectedValueOnce(failure).mockResolvedValue({ id: "n", name: "Bo", organization: "", email: "" });
    await openForm(fakeClient({ create }));
    type(input(0), "Bo");
    key(input(0), "Enter");
    expect(button("Saving…")).toBeDefined();
    await settle();
    expect(host.querySelector("[role=alert]")!.textContent).toBe(text);
    key(input(0), "Enter");
    await settle();
    expect(onPick).toHaveBeenCalledWith({ id: "n", name: "Bo", organization: "", email: "" }, "");
  });

  it("returns to the list on Escape or Back", async () => {
    await openForm(fakeClient());
    key(input(1), "Escape");
    expect(field()).not.toBeNull();
    act(() => button("New contact")!.click());
    act(() => button("Back")!.click());
    expect(field()).not.toBeNull();
  });
});
