// The strict checks of the company records: each malformed answer is refused
// whole, at the exact edges of its limits.
import { describe, expect, it } from "vitest";
import {
  asChatDevice, asCompanyList, asDirectory, asDocumentSummary, asInvitation, asInvitations, isAgeRecipient, isDocumentCard, isName,
  DIRECTORY_WINDOW_MS, INVITATION_WINDOW_MS,
} from "../../../src/model/company";
import { CARD, RECIPIENT } from "./cards";

const NOW = 1_800_000_000_000;
const ME = "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b";
const OTHER = "c56a4180-65aa-42ec-a945-5fd21dec0538";
const COMPANY = "16fd2706-8baf-433b-82eb-8c7fada847da";
const DEVICE = "9b2f1c4e-3d5a-4e6b-8c7d-1e2f3a4b5c6d";

const members = [{ id: ME, name: "Ada", role: "owner" }, { id: OTHER, name: "Lin", role: "member" }];
const dir = (patch: Record<string, unknown> = {}) => ({ companyId: COMPANY, userId: ME, revision: 2, expiresAt: NOW + 60_000, members, ...patch });

describe("the fixtures", () => {
  it("are whole forms", () => {
    expect(CARD).toHaveLength(303);
    expect(RECIPIENT).toHaveLength(62);
    expect(isDocumentCard(CARD)).toBe(true);
    expect(isAgeRecipient(RECIPIENT)).toBe(true);
  });
});

describe("a directory", () => {
  it.each<[string, Record<string, unknown>, boolean]>([
    ["as it should be", {}, true],
    ["expiring exactly 120 s ahead", { expiresAt: NOW + DIRECTORY_WINDOW_MS }, true],
    ["expiring more than 120 s ahead", { expiresAt: NOW + DIRECTORY_WINDOW_MS + 1 }, false],
    ["already expired", { expiresAt: NOW }, false],
    ["at revision 0", { revision: 0 }, false],
    ["with a fractional revision", { revision: 1.5 }, false],
    ["of another user", { userId: OTHER }, false],
    ["with an upper-case company id", { companyId: COMPANY.toUpperCase() }, false],
    ["with a version 1 company id", { companyId: "16fd2706-8baf-133b-82eb-8c7fada847da" }, false],
    ["without the user among its members", { members: [{ id: OTHER, name: "Lin", role: "owner" }] }, false],
    ["with two owners", { members: [{ id: ME, name: "Ada", role: "owner" }, { id: OTHER, name: "Lin", role: "owner" }] }, false],
    ["with no owner", { members: [{ id: ME, name: "Ada", role: "admin" }] }, false],
    ["with a member twice", { members: [...members, members[1]] }, false],
    ["with an unknown role", { members: [members[0], { id: OTHER, name: "Lin", role: "guest" }] }, false],
    ["with a blank name", { members: [members[0], { id: OTHER, name: "  ", role: "member" }] }, false],
    ["with an extra member key", { members: [members[0], { ...members[1], email: "x" }] }, false],
    ["with an extra key", { signature: "x" }, false],
  ])("%s: accepted %s", (_, patch, accepted) => {
    expect(asDirectory(dir(patch), NOW, ME) !== null).toBe(accepted);
  });

  it("holds at most 100 members", () => {
    const many = (n: number) => [members[0], ...Array.from({ length: n - 1 }, (_, i) => ({ id: `c56a4180-65aa-42ec-a945-${String(i).padStart(12, "0")}`, name: `P${i}`, role: "member" }))];
    expect(asDirectory(dir({ members: many(100) }), NOW, ME)).not.toBeNull();
    expect(asDirectory(dir({ members: many(101) }), NOW, ME)).toBeNull();
  });
});

describe("names", () => {
  it.each([
    ["Ada", true], ["A".repeat(80), true], ["A".repeat(81), false], ["", false], [" \t", false],
    ["Ada\u0007", false], ["Ada\u007f", false], ["Ada\u009f", false], ["Ada\u00a0Lovelace", true], ["שלום", true],
    // Blank means Unicode white space only, as the core reads it: a zero-width
    // no-break space is a (strange) name the core's directory may hold, and
    // refusing it would refuse the whole company.
    ["\u3000\u2028", false], ["\u00a0", false], ["\ufeff", true], ["\u200b", true],
    // The 80 are UTF-16 units, as the core counts them.
    ["\u{1f600}".repeat(40), true], ["\u{1f600}".repeat(41), false],
  ])("%j is a name: %s", (name, ok) => expect(isName(name)).toBe(ok));
});

describe("a company list", () => {
  const company = { id: COMPANY, name: "Harbour Works", role: "owner" };
  it.each<[string, unknown, boolean]>([
    ["without a selection", { userId: ME, companies: [company], selected: null }, true],
    ["with its selection", { userId: ME, companies: [company], selected: dir() }, true],
    ["selecting an unlisted company", { userId: ME, companies: [], selected: dir() }, false],
    ["whose role differs from the directory's", { userId: ME, companies: [{ ...company, role: "admin" }], selected: dir() }, false],
    ["selecting another user's directory", { userId: OTHER, companies: [company], selected: dir() }, false],
    ["with a company twice", { userId: ME, companies: [company, company], selected: null }, false],
    ["with nine companies", { userId: ME, companies: Array.from({ length: 9 }, (_, i) => ({ ...company, id: `16fd2706-8baf-433b-82eb-00000000000${i}` })), selected: null }, false],
    ["without its selection key", { userId: ME, companies: [] }, false],
  ])("%s: accepted %s", (_, value, accepted) => {
    expect(asCompanyList(value, NOW) !== null).toBe(accepted);
  });
});

describe("invitations", () => {
  const invitation = (patch: Record<string, unknown> = {}) => ({ id: DEVICE, companyId: COMPANY, companyName: "Harbour Works", targetUser: ME, targetName: "Ada", role: "member", expiresAt: NOW + 60_000, ...patch });
  it.each<[string, Record<string, unknown>, boolean]>([
    ["as it should be", {}, true],
    ["expiring exactly 10 minutes ahead", { expiresAt: NOW + INVITATION_WINDOW_MS }, true],
    ["expiring more than 10 minutes ahead", { expiresAt: NOW + INVITATION_WINDOW_MS + 1 }, false],
    ["expired", { expiresAt: NOW - 1 }, false],
    ["for an owner", { role: "owner" }, false],
    ["with a control character in the company name", { companyName: "Harbour\nWorks" }, false],
  ])("%s: accepted %s", (_, patch, accepted) => {
    expect(asInvitation(invitation(patch), NOW) !== null).toBe(accepted);
  });

  it("a list never holds one company and id twice", () => {
    expect(asInvitations([invitation(), invitation({ companyId: "886313e1-3b8a-4372-9b90-0c9aee199e5d" })], NOW)).toHaveLength(2);
    expect(asInvitations([invitation(), invitation({ targetName: "Bo" })], NOW)).toBeNull();
  });
});

describe("a chat device", () => {
  const device = (patch: Record<string, unknown> = {}) => ({ companyId: COMPANY, deviceId: DEVICE, card: "card", verified: false, ...patch });
  it.each<[string, unknown, "record" | "none" | "malformed"]>([
    ["no keys", null, "none"],
    ["the company's device", device(), "record"],
    ["a card of 1024 characters", device({ card: "c".repeat(1024) }), "record"],
    ["a card of 1025 characters", device({ card: "c".repeat(1025) }), "malformed"],
    ["an empty card", device({ card: "" }), "malformed"],
    ["another company's device", device({ companyId: "886313e1-3b8a-4372-9b90-0c9aee199e5d" }), "malformed"],
    ["verified as a text", device({ verified: "true" }), "malformed"],
  ])("%s", (_, value, kind) => {
    const result = asChatDevice(value, COMPANY);
    expect(result === undefined ? "malformed" : result === null ? "none" : "record").toBe(kind);
  });
});

describe("document cards and age recipients while typing", () => {
  it.each<[string, boolean, boolean]>([
    ["", true, false],
    ["Velmar", true, false],
    ["VelmarDocumentCard1:", true, false],
    ["VelmarDocumentCard1:Ab-_", true, false],
    [CARD, true, true],
    [`${CARD.slice(0, -1)}B`, false, false],
    [`${CARD}A`, false, false],
    ["VelmarDocumentCard2:", false, false],
    ["velmar", false, false],
    ["VelmarDocumentCard1:Ab+/", false, false],
  ])("%j is a card prefix %s, a card %s", (text, prefix, whole) => {
    expect([isDocumentCard(text, true), isDocumentCard(text)]).toEqual([prefix, whole]);
  });

  it.each<[string, boolean, boolean]>([
    ["ag", true, false],
    ["age1qpz", true, false],
    [RECIPIENT, true, true],
    [`${RECIPIENT}q`, false, false],
    ["age1b", false, false],
    ["AGE1", false, false],
    ["AGE-SECRET-KEY-1", false, false],
  ])("%j is a recipient prefix %s, a recipient %s", (text, prefix, whole) => {
    expect([isAgeRecipient(text, true), isAgeRecipient(text)]).toEqual([prefix, whole]);
  });
});

describe("a document setup summary", () => {
  const summary = (patch: Record<string, unknown> = {}) => ({
    companyId: COMPANY, userId: ME, state: "verified", deviceId: DEVICE, card: CARD, verifiedDevices: 1, recoveryRecipient: RECIPIENT, recoveryApproved: true, ...patch,
  });
  const empty = { deviceId: null, card: null, verifiedDevices: 0, recoveryRecipient: null, recoveryApproved: false };
  it.each<[string, Record<string, unknown>, boolean]>([
    ["verified", {}, true],
    ["prepared without recovery", { state: "prepared", verifiedDevices: 0, recoveryRecipient: null, recoveryApproved: false }, true],
    ["unprepared and empty", { state: "unprepared", ...empty }, true],
    ["locked and empty", { state: "locked", ...empty }, true],
    ["locked with a card", { state: "locked", ...empty, card: CARD }, false],
    ["unprepared with a count", { state: "unprepared", ...empty, verifiedDevices: 1 }, false],
    ["verified without a verified device", { verifiedDevices: 0 }, false],
    ["verified without approved recovery", { recoveryApproved: false }, false],
    ["approved recovery without a recipient", { state: "prepared", recoveryRecipient: null }, false],
    ["with 100 verified devices", { verifiedDevices: 100 }, false],
    ["with a card cut short", { card: CARD.slice(0, -1) }, false],
    ["with a secret key as recipient", { recoveryRecipient: `AGE-SECRET-KEY-1${"Q".repeat(58)}` }, false],
    ["for another user", { userId: OTHER }, false],
    ["in an unknown state", { state: "ready" }, false],
  ])("%s: accepted %s", (_, patch, accepted) => {
    expect(asDocumentSummary(summary(patch), COMPANY, ME) !== null).toBe(accepted);
  });
});
