import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  canSaveContact,
  contactDetail,
  contactIdFromLink,
  contactLink,
  contactsClient,
  emptyResultsText,
  newContactButtonText,
  prefillFromQuery,
  statusText,
} from "../../../src/views/contacts";
import { FakeShell, removeShell } from "../../platform/fakeShell";

describe("contact links", () => {
  it.each([
    ["addressbook://ABC:123-x", "ABC:123-x"],
    ["  addressbook://abc  ", "abc"],
    [`addressbook://${"a".repeat(128)}`, "a".repeat(128)],
    [`addressbook://${"a".repeat(129)}`, null],
    ["addressbook://ab c", null],
    ["addressbook://", null],
    ["addressbook://a_b", null],
    ["https://addressbook://a", null],
  ])("contactIdFromLink(%j) is %j", (link, id) => {
    expect(contactIdFromLink(link)).toBe(id);
  });

  it("makes links that read back to the same id", () => {
    expect(contactIdFromLink(contactLink("ABC:123-x"))).toBe("ABC:123-x");
  });
});

describe("picker texts", () => {
  it.each([
    ["notDetermined", undefined, "Velmar needs access to your Contacts to list them here."],
    ["denied", undefined, "Contacts access is off. Turn on Velmar in Settings › Privacy & Security › Contacts."],
    ["restricted", undefined, "Contacts access is off. Turn on Velmar in Settings › Privacy & Security › Contacts."],
    ["unknown", undefined, "Contacts aren't available."],
    ["unknown", "No address book service", "Contacts aren't available: No address book service"],
  ] as const)("status %s with error %j reads %j", (status, error, text) => {
    expect(statusText(status, error)).toBe(text);
  });

  it.each([
    [{ id: "1", name: "Ada", organization: "Engines Ltd", email: "ada@example.com" }, "Engines Ltd"],
    [{ id: "2", name: "Engines Ltd", organization: "Engines Ltd", email: "info@example.com" }, "info@example.com"],
    [{ id: "3", name: "Bob", organization: "", email: "" }, ""],
  ])("detail of %j is %j", (contact, detail) => {
    expect(contactDetail(contact)).toBe(detail);
  });

  it.each([
    ["Ada Lovelace King", { givenName: "Ada", familyName: "Lovelace King" }],
    ["  Ada  ", { givenName: "Ada", familyName: "" }],
    ["", { givenName: "", familyName: "" }],
  ])("prefills %j", (query, names) => {
    expect(prefillFromQuery(query)).toEqual({ ...names, organization: "", email: "", phone: "" });
  });

  it.each([
    ["ada", true, "Add “ada”"],
    [" ada ", true, "Add “ada”"],
    ["ada", false, "New contact"],
    ["  ", true, "New contact"],
  ])("the button for %j (found nothing: %s) reads %j", (query, nothing, text) => {
    expect(newContactButtonText(query, nothing)).toBe(text);
  });

  it("tells empty lists apart", () => {
    expect(emptyResultsText("zed")).toBe("No matching contacts");
    expect(emptyResultsText(" ")).toBe("No contacts");
  });

  it.each([
    [{ email: "a@example.com" }, false],
    [{ givenName: "  " }, false],
    [{ givenName: "Ada" }, true],
    [{ familyName: "King" }, true],
    [{ organization: "Engines" }, true],
  ])("a form with %j can be saved: %s", (fields, expected) => {
    expect(canSaveContact({ givenName: "", familyName: "", organization: "", email: "", phone: "", ...fields })).toBe(expected);
  });
});

describe("contacts client", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = new FakeShell().install();
  });
  afterEach(removeShell);

  it("calls the five commands with their arguments", async () => {
    shell.answers.set("contacts_status", () => "authorized");
    shell.answers.set("contacts_request_access", () => true);
    shell.answers.set("contacts_search", () => [{ id: "c1", name: "Ada", organization: "E", email: "a@e", phone: "1" }]);
    shell.answers.set("contacts_create", ({ contact }) => ({ id: "c2", name: (contact as { givenName: string }).givenName, organization: "", email: "" }));
    expect(await contactsClient.status()).toBe("authorized");
    expect(await contactsClient.requestAccess()).toBe(true);
    expect(await contactsClient.search("ad")).toEqual([{ id: "c1", name: "Ada", organization: "E", email: "a@e", phone: "1" }]);
    const contact = { givenName: "Bo", familyName: "", organization: "", email: "", phone: "" };
    expect(await contactsClient.create(contact)).toEqual({ id: "c2", name: "Bo", organization: "", email: "" });
    await contactsClient.open("c2");
    expect(shell.calls).toEqual([
      { name: "contacts_status", args: {} },
      { name: "contacts_request_access", args: {} },
      { name: "contacts_search", args: { query: "ad" } },
      { name: "contacts_create", args: { contact } },
      { name: "contacts_open", args: { id: "c2" } },
    ]);
  });

  it.each([
    ["contacts_status", "granted", () => contactsClient.status()],
    ["contacts_request_access", "yes", () => contactsClient.requestAccess()],
    ["contacts_search", { contacts: [] }, () => contactsClient.search("")],
    ["contacts_search", [{ id: "", name: "x" }], () => contactsClient.search("")],
    ["contacts_create", null, () => contactsClient.create({ givenName: "A", familyName: "", organization: "", email: "", phone: "" })],
  ])("treats a malformed answer of %s (%j) as a failure", async (command, answer, run) => {
    shell.answers.set(command, () => answer);
    await expect(run()).rejects.toMatchObject({ code: "io_error", message: `The answer of ${command} was not understood.` });
  });

  it("maps a command failure to one error record", async () => {
    shell.fail("contacts_search", "Contacts did not respond");
    await expect(contactsClient.search("a")).rejects.toMatchObject({ name: "NativeClientError", message: "Contacts did not respond" });
  });
});
