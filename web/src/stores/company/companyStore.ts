// The user's companies as the core confirms them: the list, the selected
// company's directory (dropped when it expires), invitations both ways and
// member changes. One operation at a time; each advances the revision, and an
// answer for an older revision changes nothing. A change the core reports is
// shown only once a fresh list confirms it.

import {
  asCompanyList, asDirectory, asInvitation, asInvitations, isId, isIdAnswer, isName, MAX_COMPANIES,
  type Company, type CompanyRole, type Directory, type Invitation,
} from "../../model/company";
import { newRequestId, reportFailure, type CompanyPort } from "./port";

export type CompanyBusy =
  | "checking" | "selecting" | "creating" | "checking_invitations" | "checking_sent_invitations"
  | "inviting" | "joining" | "declining" | "cancelling_invitation" | "changing_member";

export interface CompanyStoreState {
  userId: string | null;
  companies: Company[];
  selected: Directory | null;
  loaded: boolean;
  busy: CompanyBusy | null;
  error: string | null;
  /** A confirmed success worth telling, such as a sent invitation. */
  notice: string | null;
  invitations: Invitation[];
  sentInvitations: Invitation[];
  invitationsLoaded: boolean;
  sentInvitationsLoaded: boolean;
}

export const LIST_FAILED = "Your companies could not be checked. Try again.";
export const SELECT_FAILED = "This company could not be opened. Check your companies and try again.";
export const DIRECTORY_EXPIRED = "Company membership needs a fresh check. Select your company again.";
export const CREATE_FAILED = "Company creation could not be confirmed. Check your companies before trying again.";
export const INVITATIONS_FAILED = "Invitations could not be checked. Try again.";
export const INVITE_SENT = "Invitation sent. Ask them to check invitations in their account settings.";
export const INVITE_FAILED = "The invitation could not be confirmed. Check pending invitations before trying again.";
export const JOIN_FAILED = "Joining could not be confirmed. Check your companies and invitations before trying again.";
export const DECLINE_FAILED = "Invitation decline could not be confirmed. Check your invitations before trying again.";
export const REVOKE_FAILED = "Invitation cancellation could not be confirmed. Check pending invitations.";
export const CHANGE_FAILED = "The company change could not be confirmed. Check your companies and select the company again before trying again.";

const INITIAL: CompanyStoreState = {
  userId: null, companies: [], selected: null, loaded: false, busy: null, error: null, notice: null,
  invitations: [], sentInvitations: [], invitationsLoaded: false, sentInvitationsLoaded: false,
};

interface PendingCreation { requestId: string; name: string; memberName: string }
interface PendingInvitation { id: string; companyId: string; targetUser: string; targetName: string; role: "admin" | "member" }

/** The user's role in the selected company, when there is one. */
export function ownRole(state: CompanyStoreState): CompanyRole | null {
  return state.selected?.members.find((m) => m.id === state.selected!.userId)?.role ?? null;
}

/** An owner removes any other non-owner; an administrator only members; a member nobody. */
export function mayRemove(actor: CompanyRole | null, target: { role: CompanyRole }): boolean {
  if (actor === "owner") return target.role !== "owner";
  return actor === "admin" && target.role === "member";
}

/** Only the owner hands ownership to another member. */
export const mayTransfer = (actor: CompanyRole | null, target: { role: CompanyRole }) => actor === "owner" && target.role !== "owner";

export const mayInvite = (actor: CompanyRole | null) => actor === "owner" || actor === "admin";

/** Why a failed step failed; the store shows its own text. */
class Unconfirmed extends Error {}

export class CompanyStore {
  state: CompanyStoreState = INITIAL;
  #listeners = new Set<() => void>();
  #revision = 0;
  #expiry: ReturnType<typeof setTimeout> | null = null;
  #pendingCreation: PendingCreation | null = null;
  #pendingInvitation: PendingInvitation | null = null;
  #disposed = false;

  constructor(private readonly port: CompanyPort, private readonly now: () => number = Date.now) {}

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  #set(patch: Partial<CompanyStoreState>): void {
    if (this.#disposed) return;
    const before = this.state.selected;
    this.state = { ...this.state, ...patch };
    if (this.state.selected !== before) this.#armExpiry();
    for (const listener of [...this.#listeners]) listener();
  }

  /** At `expiresAt` the held directory is dropped, and with it any answer still on its way. */
  #armExpiry(): void {
    if (this.#expiry !== null) clearTimeout(this.#expiry);
    this.#expiry = null;
    const selected = this.state.selected;
    if (!selected) return;
    this.#expiry = setTimeout(() => {
      this.#expiry = null;
      this.#revision += 1;
      this.#set({ selected: null, busy: null, error: DIRECTORY_EXPIRED, notice: null, sentInvitations: [], sentInvitationsLoaded: false });
    }, Math.max(0, selected.expiresAt - this.now()));
  }

  /** Forgets pending ids and the expiry timer; later answers change nothing. */
  dispose(): void {
    this.#revision += 1;
    if (this.#expiry !== null) clearTimeout(this.#expiry);
    this.#expiry = null;
    this.#pendingCreation = null;
    this.#pendingInvitation = null;
    this.#disposed = true;
    this.#listeners.clear();
  }

  /** Runs one operation: refused while another runs; its outcome applies only while it is the newest. */
  async #run<T>(busy: CompanyBusy, failure: string, work: (current: () => boolean) => Promise<T>, apply: (result: T) => Partial<CompanyStoreState>, failed: Partial<CompanyStoreState> = {}): Promise<boolean> {
    if (this.state.busy !== null || this.#disposed) return false;
    const revision = ++this.#revision;
    this.#set({ busy, error: null, notice: null });
    let result: T;
    try {
      result = await work(() => revision === this.#revision);
    } catch (error) {
      if (!(error instanceof Unconfirmed)) reportFailure(error);
      if (revision === this.#revision) this.#set({ ...failed, busy: null, error: failure });
      return false;
    }
    if (revision !== this.#revision) return false;
    this.#set({ ...apply(result), busy: null });
    return true;
  }

  #checked<T>(value: T | null | undefined): T {
    if (value === null || value === undefined) throw new Unconfirmed();
    return value;
  }

  /** The list as it now is; forgets what belonged to another user or another selected company. */
  #listPatch(list: NonNullable<ReturnType<typeof asCompanyList>>): Partial<CompanyStoreState> {
    const patch: Partial<CompanyStoreState> = { userId: list.userId, companies: list.companies, selected: list.selected, loaded: true };
    if (list.userId !== this.state.userId) {
      this.#pendingCreation = null;
      this.#pendingInvitation = null;
      Object.assign(patch, { invitations: [], invitationsLoaded: false });
    }
    if (list.selected?.companyId !== this.state.selected?.companyId) Object.assign(patch, { sentInvitations: [], sentInvitationsLoaded: false });
    return patch;
  }

  refresh(): Promise<boolean> {
    return this.#run(
      "checking",
      LIST_FAILED,
      async () => this.#checked(asCompanyList(await this.port.request({ operation: "list" }), this.now())),
      (list) => this.#listPatch(list),
      { selected: null, sentInvitations: [], sentInvitationsLoaded: false },
    );
  }

  select(companyId: string): Promise<boolean> {
    const { userId } = this.state;
    if (userId === null || !this.state.companies.some((c) => c.id === companyId)) return Promise.resolve(false);
    const role = this.state.companies.find((c) => c.id === companyId)!.role;
    return this.#run(
      "selecting",
      SELECT_FAILED,
      async () => {
        const directory = this.#checked(asDirectory(await this.port.request({ operation: "select", companyId }), this.now(), userId));
        const own = directory.members.find((m) => m.id === userId);
        if (directory.companyId !== companyId || own?.role !== role) throw new Unconfirmed();
        return directory;
      },
      (selected) => (selected.companyId === this.state.selected?.companyId ? { selected } : { selected, sentInvitations: [], sentInvitationsLoaded: false }),
      { selected: null, sentInvitations: [], sentInvitationsLoaded: false },
    );
  }

  /** A change counts once its directory passes `confirm` and a fresh list shows the same user with that company selected. */
  async #confirmed(request: Record<string, unknown>, confirm: (directory: Directory) => boolean, current: () => boolean) {
    const userId = this.state.userId!;
    const directory = this.#checked(asDirectory(await this.port.request(request), this.now(), userId));
    // A change dropped meanwhile (expiry, closing) is not followed up.
    if (!confirm(directory) || !current()) throw new Unconfirmed();
    const list = this.#checked(asCompanyList(await this.port.request({ operation: "list" }), this.now()));
    if (list.userId !== userId || list.selected?.companyId !== directory.companyId) throw new Unconfirmed();
    return list;
  }

  /** Creates and selects a company; a retry with the same names reuses its request id. */
  create(name: string, memberName: string): Promise<boolean> {
    const { userId, loaded, companies } = this.state;
    if (userId === null || !loaded || companies.length >= MAX_COMPANIES || !isName(name) || !isName(memberName)) return Promise.resolve(false);
    const pending = this.#pendingCreation;
    const creation = pending && pending.name === name && pending.memberName === memberName ? pending : { requestId: newRequestId(), name, memberName };
    this.#pendingCreation = creation;
    return this.#run(
      "creating",
      CREATE_FAILED,
      (current) => this.#confirmed({ operation: "create", input: { ...creation } }, () => true, current),
      (list) => {
        this.#pendingCreation = null;
        return this.#listPatch(list);
      },
    );
  }

  /** The received invitations, each addressed to the user. */
  checkInvitations(): Promise<boolean> {
    const { userId } = this.state;
    if (userId === null) return Promise.resolve(false);
    return this.#run(
      "checking_invitations",
      INVITATIONS_FAILED,
      async () => {
        const list = this.#checked(asInvitations(await this.port.request({ operation: "invitations" }), this.now()));
        if (list.some((i) => i.targetUser !== userId)) throw new Unconfirmed();
        return list;
      },
      (invitations) => ({ invitations, invitationsLoaded: true }),
    );
  }

  /** The selected company's sent invitations, for its owner and administrators. */
  checkSentInvitations(): Promise<boolean> {
    const companyId = this.state.selected?.companyId;
    if (!companyId || !mayInvite(ownRole(this.state))) return Promise.resolve(false);
    return this.#run(
      "checking_sent_invitations",
      INVITATIONS_FAILED,
      async () => {
        const list = this.#checked(asInvitations(await this.port.request({ operation: "invitations", companyId }), this.now()));
        if (list.some((i) => i.companyId !== companyId)) throw new Unconfirmed();
        return list;
      },
      (sentInvitations) => ({ sentInvitations, sentInvitationsLoaded: true }),
    );
  }

  /** Invites a person by member code; `administrator` counts only for the owner. A retry of the same input reuses its id. */
  invite(targetUser: string, targetName: string, administrator: boolean): Promise<boolean> {
    const { selected, userId } = this.state;
    const role = ownRole(this.state);
    if (!selected || !mayInvite(role) || !isId(targetUser) || targetUser === userId || !isName(targetName)) return Promise.resolve(false);
    const input = { companyId: selected.companyId, targetUser, targetName, role: role === "owner" && administrator ? ("admin" as const) : ("member" as const) };
    const pending = this.#pendingInvitation;
    const same = pending && pending.companyId === input.companyId && pending.targetUser === targetUser && pending.targetName === targetName && pending.role === input.role;
    const invitation: PendingInvitation = same ? pending : { id: newRequestId(), ...input };
    this.#pendingInvitation = invitation;
    return this.#run(
      "inviting",
      INVITE_FAILED,
      async () => {
        const request = { operation: "invite", companyId: invitation.companyId, input: { id: invitation.id, targetUser, targetName, role: invitation.role } };
        const answer = this.#checked(asInvitation(await this.port.request(request), this.now()));
        const repeats = answer.id === invitation.id && answer.companyId === invitation.companyId && answer.targetUser === targetUser && answer.targetName === targetName && answer.role === invitation.role;
        if (!repeats) throw new Unconfirmed();
        return answer;
      },
      (answer) => {
        this.#pendingInvitation = null;
        return { sentInvitations: [...this.state.sentInvitations.filter((i) => i.id !== answer.id), answer], notice: INVITE_SENT };
      },
    );
  }

  /** Joins the invitation's company; every received invitation of that company goes. */
  join(invitation: Invitation): Promise<boolean> {
    const { userId, companies } = this.state;
    if (userId === null || invitation.expiresAt <= this.now() || companies.length >= MAX_COMPANIES) return Promise.resolve(false);
    return this.#run(
      "joining",
      JOIN_FAILED,
      (current) => this.#confirmed({ operation: "accept_invitation", companyId: invitation.companyId, id: invitation.id }, (d) => d.companyId === invitation.companyId, current),
      (list) => ({ ...this.#listPatch(list), invitations: this.state.invitations.filter((i) => i.companyId !== invitation.companyId) }),
    );
  }

  /** Declining is offered once the companies and the received invitations are known. */
  mayDecline(invitation: Invitation): boolean {
    const { loaded, invitationsLoaded, userId } = this.state;
    return loaded && invitationsLoaded && invitation.targetUser === userId && invitation.expiresAt > this.now();
  }

  decline(invitation: Invitation): Promise<boolean> {
    if (!this.mayDecline(invitation)) return Promise.resolve(false);
    return this.#run(
      "declining",
      DECLINE_FAILED,
      async () => {
        if (!isIdAnswer(await this.port.request({ operation: "decline_invitation", companyId: invitation.companyId, id: invitation.id }), invitation.id)) throw new Unconfirmed();
      },
      () => ({ invitations: this.state.invitations.filter((i) => !(i.companyId === invitation.companyId && i.id === invitation.id)) }),
    );
  }

  /** Withdraws a sent invitation of the selected company. */
  revoke(invitation: Invitation): Promise<boolean> {
    if (invitation.companyId !== this.state.selected?.companyId || !mayInvite(ownRole(this.state))) return Promise.resolve(false);
    return this.#run(
      "cancelling_invitation",
      REVOKE_FAILED,
      async () => {
        if (!isIdAnswer(await this.port.request({ operation: "revoke_invitation", companyId: invitation.companyId, id: invitation.id }), invitation.id)) throw new Unconfirmed();
      },
      () => ({ sentInvitations: this.state.sentInvitations.filter((i) => i.id !== invitation.id) }),
    );
  }

  /** Removes a member, or makes them the owner; confirmed by a newer directory that shows the change. */
  changeMember(kind: "remove" | "transfer", targetUser: string): Promise<boolean> {
    const { selected, userId } = this.state;
    const target = selected?.members.find((m) => m.id === targetUser);
    const role = ownRole(this.state);
    if (!selected || !target || targetUser === userId || !(kind === "remove" ? mayRemove(role, target) : mayTransfer(role, target))) return Promise.resolve(false);
    const { companyId, revision } = selected;
    const confirm = (d: Directory) => {
      if (d.companyId !== companyId) return false;
      if (kind === "remove") return d.revision >= revision + 1 && !d.members.some((m) => m.id === targetUser);
      const roleOf = (id: string) => d.members.find((m) => m.id === id)?.role;
      return d.revision >= revision + 2 && roleOf(targetUser) === "owner" && roleOf(userId!) === "admin";
    };
    const operation = kind === "remove" ? "remove_member" : "transfer_ownership";
    return this.#run(
      "changing_member",
      CHANGE_FAILED,
      (current) => this.#confirmed({ operation, companyId, input: { targetUser, revision } }, confirm, current),
      (list) => this.#listPatch(list),
    );
  }
}
