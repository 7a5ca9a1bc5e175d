// The company store over a scripted core: confirmed changes, reused request
// ids, stale answers, the directory's expiry on a controlled clock, and one
// operation at a time.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CHANGE_FAILED, CompanyStore, CREATE_FAILED, DIRECTORY_EXPIRED, INVITE_FAILED, INVITE_SENT, LIST_FAILED, SELECT_FAILED,
} from "../../../src/stores/company";
import { ADMIN, COMPANY, companyList, directory, fakeCore, held, ME, MEMBER, member, OTHER_COMPANY, OWNER, refused, T0, type Request } from "./fakeCore";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** The user with the given role, an owner when that is someone else, an administrator and a member. */
const team = (myRole: "owner" | "admin" | "member" = "owner") =>
  directory([member(ME, "Ada", myRole), ...(myRole === "owner" ? [] : [member(OWNER, "Oren", "owner")]), member(ADMIN, "Aiko", "admin"), member(MEMBER, "Lin", "member")]);

async function loaded(handlers: Record<string, (r: Request) => unknown>, selected: ReturnType<typeof directory> | null = team()) {
  const core = fakeCore({ list: () => companyList(selected), ...handlers });
  const store = new CompanyStore(core.port);
  expect(await store.refresh()).toBe(true);
  return { store, core };
}

describe("refreshing and selecting", () => {
  it("a directory expiring more than 120 s ahead is refused, and the selection cleared", async () => {
    const core = fakeCore({ list: () => companyList(team()) });
    const store = new CompanyStore(core.port);
    await store.refresh();
    expect(store.state.selected?.companyId).toBe(COMPANY);
    core.handlers.list = () => companyList(directory([member(ME, "Ada", "owner")], { expiresIn: 120_001 }));
    expect(await store.refresh()).toBe(false);
    expect(store.state).toMatchObject({ selected: null, error: LIST_FAILED });
  });

  it("a selected directory whose role differs from the list's is refused", async () => {
    const { store } = await loaded({ select: () => directory([member(ME, "Ada", "admin"), member(OWNER, "Oren", "owner")]) }, null);
    expect(await store.select(COMPANY)).toBe(false);
    expect(store.state).toMatchObject({ selected: null, error: SELECT_FAILED });
  });

  it("at the directory's expiry the selection is cleared with its text, not a moment before", async () => {
    const { store } = await loaded({}, directory([member(ME, "Ada", "owner")], { expiresIn: 90_000 }));
    await vi.advanceTimersByTimeAsync(89_999);
    expect(store.state.selected).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(store.state).toMatchObject({ selected: null, error: DIRECTORY_EXPIRED });
  });

  it("an answer still on its way when the directory expires changes nothing", async () => {
    const late = held();
    const { store, core } = await loaded({}, directory([member(ME, "Ada", "owner"), member(MEMBER, "Lin", "member")], { expiresIn: 1_000 }));
    core.handlers.remove_member = () => late.answer;
    const removing = store.changeMember("remove", MEMBER);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(store.state).toMatchObject({ selected: null, busy: null, error: DIRECTORY_EXPIRED });
    late.settle(directory([member(ME, "Ada", "owner")], { revision: 4 }));
    expect(await removing).toBe(false);
    expect(store.state).toMatchObject({ selected: null, error: DIRECTORY_EXPIRED });
    expect(core.sent("list")).toHaveLength(1);
  });

  it("an answer arriving after the section closed changes nothing", async () => {
    const late = held();
    const core = fakeCore({ list: () => late.answer });
    const store = new CompanyStore(core.port);
    const listener = vi.fn();
    store.subscribe(listener);
    const refreshing = store.refresh();
    store.dispose();
    listener.mockClear();
    late.settle(companyList(team()));
    expect(await refreshing).toBe(false);
    expect(listener).not.toHaveBeenCalled();
    expect(store.state.selected).toBeNull();
    await vi.advanceTimersByTimeAsync(200_000);
    expect(store.state.error).toBeNull();
  });

  it("runs one operation at a time: a second one is refused without a request", async () => {
    const late = held();
    const { store, core } = await loaded({});
    core.handlers.list = () => late.answer;
    const first = store.refresh();
    expect(store.state.busy).toBe("checking");
    expect(await store.checkInvitations()).toBe(false);
    expect(await store.refresh()).toBe(false);
    expect(core.requests.map((r) => r.operation)).toEqual(["list", "list"]);
    late.settle(companyList(team()));
    expect(await first).toBe(true);
    expect(store.state.busy).toBeNull();
  });

  it("a list of another user forgets the received invitations and the pending creation", async () => {
    const { store, core } = await loaded({
      invitations: () => [{ id: OTHER_COMPANY, companyId: OTHER_COMPANY, companyName: "Kiln", targetUser: ME, targetName: "Ada", role: "member", expiresAt: Date.now() + 60_000 }],
      create: refused,
    }, null);
    await store.checkInvitations();
    expect(store.state.invitations).toHaveLength(1);
    await store.create("Kiln", "Ada");
    const other = "0f8fad5b-d9cb-469f-a165-70867728950e";
    core.handlers.list = () => companyList(null, [], other);
    await store.refresh();
    expect(store.state).toMatchObject({ userId: other, invitations: [], invitationsLoaded: false });
    core.handlers.list = () => companyList(null, [], other);
    await store.create("Kiln", "Ada");
    const [first, second] = core.sent("create").map((r) => (r.input as { requestId: string }).requestId);
    expect(first).not.toBe(second);
  });
});

describe("creating a company", () => {
  it("a retry with the same names after a failure sends the same request id; other names a new one", async () => {
    const { store, core } = await loaded({ create: refused }, null);
    expect(await store.create("Harbour Works", "Ada")).toBe(false);
    expect(store.state.error).toBe(CREATE_FAILED);
    await store.create("Harbour Works", "Ada");
    await store.create("Harbour Works", "Ada L.");
    const ids = core.sent("create").map((r) => (r.input as { requestId: string }).requestId);
    expect(ids[0]).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(ids[1]).toBe(ids[0]);
    expect(ids[2]).not.toBe(ids[0]);
    expect(core.sent("create")[0]).toEqual({ operation: "create", input: { requestId: ids[0], name: "Harbour Works", memberName: "Ada" } });
  });

  it.each<[string, () => unknown]>([
    ["the list does not select the new company", () => companyList(null)],
    ["the list fails", () => Promise.reject({ code: "network" })],
  ])("counts as unconfirmed when %s", async (_, list) => {
    const { store, core } = await loaded({ create: () => directory([member(ME, "Ada", "owner")]) }, null);
    core.handlers.list = list;
    expect(await store.create("Harbour Works", "Ada")).toBe(false);
    expect(store.state).toMatchObject({ error: CREATE_FAILED, selected: null });
  });

  it("is confirmed by a list that selects it, and the next creation takes a new id", async () => {
    const { store, core } = await loaded({ create: () => directory([member(ME, "Ada", "owner")]) }, null);
    core.handlers.list = () => companyList(directory([member(ME, "Ada", "owner")]));
    expect(await store.create("Harbour Works", "Ada")).toBe(true);
    expect(store.state.selected?.companyId).toBe(COMPANY);
    await store.create("Harbour Works", "Ada");
    const ids = core.sent("create").map((r) => (r.input as { requestId: string }).requestId);
    expect(ids[1]).not.toBe(ids[0]);
  });

  it.each([["", "Ada"], ["Harbour", " "], ["A".repeat(81), "Ada"], ["Harbour\u0000", "Ada"]])("refuses the names %j and %j without a request", async (name, memberName) => {
    const { store, core } = await loaded({}, null);
    expect(await store.create(name, memberName)).toBe(false);
    expect(core.sent("create")).toHaveLength(0);
  });
});

describe("member changes", () => {
  const cases: [string, "remove" | "transfer", () => unknown, boolean][] = [
    ["a removal confirmed by a newer directory without the member", "remove", () => directory([member(ME, "Ada", "owner"), member(ADMIN, "Aiko", "admin")], { revision: 4 }), true],
    ["a removal whose directory still lists the member", "remove", () => directory([member(ME, "Ada", "owner"), member(ADMIN, "Aiko", "admin"), member(MEMBER, "Lin", "member")], { revision: 4 }), false],
    ["a removal whose directory is not newer", "remove", () => directory([member(ME, "Ada", "owner"), member(ADMIN, "Aiko", "admin")], { revision: 3 }), false],
    ["a transfer confirmed two revisions on", "transfer", () => directory([member(ME, "Ada", "admin"), member(ADMIN, "Aiko", "admin"), member(MEMBER, "Lin", "owner")], { revision: 5 }), true],
    ["a transfer only one revision on", "transfer", () => directory([member(ME, "Ada", "admin"), member(ADMIN, "Aiko", "admin"), member(MEMBER, "Lin", "owner")], { revision: 4 }), false],
    ["a transfer that leaves the user a member", "transfer", () => directory([member(ME, "Ada", "member"), member(ADMIN, "Aiko", "admin"), member(MEMBER, "Lin", "owner")], { revision: 5 }), false],
  ];
  it.each(cases)("%s", async (_, kind, answer, confirmed) => {
    const operation = kind === "remove" ? "remove_member" : "transfer_ownership";
    const { store, core } = await loaded({ [operation]: answer });
    const after = answer() as ReturnType<typeof directory>;
    core.handlers.list = () => companyList(after, [{ id: COMPANY, name: "Harbour Works", role: after.members.find((m) => m.id === ME)!.role }]);
    expect(await store.changeMember(kind, MEMBER)).toBe(confirmed);
    expect(core.sent(operation)[0]).toEqual({ operation, companyId: COMPANY, input: { targetUser: MEMBER, revision: 3 } });
    expect(store.state.error).toBe(confirmed ? null : CHANGE_FAILED);
    expect(core.sent("list")).toHaveLength(confirmed ? 2 : 1);
  });

  it.each<["owner" | "admin" | "member", string, "remove" | "transfer", boolean]>([
    ["owner", ADMIN, "remove", true],
    ["owner", ADMIN, "transfer", true],
    ["admin", MEMBER, "remove", true],
    ["admin", ADMIN, "remove", false],
    ["admin", OWNER, "remove", false],
    ["admin", MEMBER, "transfer", false],
    ["member", MEMBER, "remove", false],
  ])("a%s changing %s by %s is sent: %s", async (role, target, kind, sent) => {
    const { store, core } = await loaded({ remove_member: refused, transfer_ownership: refused }, team(role));
    await store.changeMember(kind, target);
    expect(core.requests.length - 1).toBe(sent ? 1 : 0);
  });
});

describe("invitations", () => {
  const invitation = (request: Request) => {
    const input = request.input as Record<string, unknown>;
    return { ...input, companyId: request.companyId, companyName: "Harbour Works", expiresAt: Date.now() + 600_000 };
  };

  it("a sent invitation repeats the input; a retry of the same input reuses its id", async () => {
    const { store, core } = await loaded({ invite: refused });
    expect(await store.invite(MEMBER.replace("c56a", "d56a"), "Bo", true)).toBe(false);
    expect(store.state.error).toBe(INVITE_FAILED);
    core.handlers.invite = invitation;
    expect(await store.invite(MEMBER.replace("c56a", "d56a"), "Bo", true)).toBe(true);
    const [first, second] = core.sent("invite");
    expect(second).toEqual(first);
    expect(first).toMatchObject({ companyId: COMPANY, input: { targetName: "Bo", role: "admin" } });
    expect(store.state).toMatchObject({ notice: INVITE_SENT, sentInvitations: [{ targetName: "Bo" }] });
  });

  it.each<[string, (r: Request) => unknown]>([
    ["another role", (r) => ({ ...invitation(r), role: "member" })],
    ["another id", (r) => ({ ...invitation(r), id: MEMBER })],
    ["an expiry 11 minutes away", (r) => ({ ...invitation(r), expiresAt: Date.now() + 660_000 })],
  ])("an answer with %s is not confirmed", async (_, answer) => {
    const { store } = await loaded({ invite: answer });
    expect(await store.invite(MEMBER.replace("c56a", "d56a"), "Bo", true)).toBe(false);
    expect(store.state).toMatchObject({ error: INVITE_FAILED, sentInvitations: [] });
  });

  it("an administrator's invitation is always for a member, and nobody invites themselves", async () => {
    const { store, core } = await loaded({ invite: invitation }, team("admin"));
    await store.invite(MEMBER.replace("c56a", "d56a"), "Bo", true);
    expect(await store.invite(ME, "Ada", false)).toBe(false);
    expect(core.sent("invite").map((r) => (r.input as { role: string }).role)).toEqual(["member"]);
  });

  it("received invitations must all be addressed to the user", async () => {
    const { store } = await loaded({
      invitations: () => [{ id: MEMBER, companyId: OTHER_COMPANY, companyName: "Kiln", targetUser: ADMIN, targetName: "Aiko", role: "member", expiresAt: Date.now() + 60_000 }],
    });
    expect(await store.checkInvitations()).toBe(false);
    expect(store.state).toMatchObject({ invitations: [], invitationsLoaded: false, error: "Invitations could not be checked. Try again." });
  });

  it("joining removes every received invitation of that company once a list confirms it", async () => {
    const received = (companyId: string, id: string) => ({ id, companyId, companyName: "Kiln", targetUser: ME, targetName: "Ada", role: "member", expiresAt: Date.now() + 60_000 });
    const kiln = directory([member(ME, "Ada", "member"), member(OWNER, "Oren", "owner")], { companyId: OTHER_COMPANY });
    const { store, core } = await loaded({
      invitations: () => [received(OTHER_COMPANY, MEMBER), received(OTHER_COMPANY, ADMIN), received(COMPANY, OWNER)],
      accept_invitation: () => kiln,
    }, null);
    await store.checkInvitations();
    core.handlers.list = () => companyList(kiln, [{ id: OTHER_COMPANY, name: "Kiln", role: "member" }]);
    expect(await store.join(store.state.invitations[0]!)).toBe(true);
    expect(core.sent("accept_invitation")[0]).toEqual({ operation: "accept_invitation", companyId: OTHER_COMPANY, id: MEMBER });
    expect(store.state.invitations.map((i) => i.companyId)).toEqual([COMPANY]);
    expect(store.state.selected?.companyId).toBe(OTHER_COMPANY);
  });

  it("a decline must be answered with the same id", async () => {
    const received = { id: MEMBER, companyId: OTHER_COMPANY, companyName: "Kiln", targetUser: ME, targetName: "Ada", role: "member", expiresAt: Date.now() + 60_000 };
    const { store, core } = await loaded({ invitations: () => [received], decline_invitation: () => ({ id: ADMIN }) });
    await store.checkInvitations();
    expect(await store.decline(store.state.invitations[0]!)).toBe(false);
    expect(store.state.invitations).toHaveLength(1);
    core.handlers.decline_invitation = (r) => ({ id: r.id });
    expect(await store.decline(store.state.invitations[0]!)).toBe(true);
    expect(store.state.invitations).toEqual([]);
  });
});
