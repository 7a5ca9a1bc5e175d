// The company records the core answers with, each checked against its exact
// shape. A checker returns the record or null; the stores treat null as the
// failure of the operation, so nothing half-checked is ever shown.

export type CompanyRole = "owner" | "admin" | "member";
export interface Company { id: string; name: string; role: CompanyRole }
export interface Member { id: string; name: string; role: CompanyRole }
export interface Directory { companyId: string; userId: string; revision: number; expiresAt: number; members: Member[] }
export interface CompanyList { userId: string; companies: Company[]; selected: Directory | null }
export interface Invitation {
  id: string;
  companyId: string;
  companyName: string;
  targetUser: string;
  targetName: string;
  role: "admin" | "member";
  expiresAt: number;
}
export interface ChatDevice { companyId: string; deviceId: string; card: string; verified: boolean }
export type DocumentState = "unprepared" | "prepared" | "verified" | "locked";
export interface DocumentSummary {
  companyId: string;
  userId: string;
  state: DocumentState;
  deviceId: string | null;
  card: string | null;
  verifiedDevices: number;
  recoveryRecipient: string | null;
  recoveryApproved: boolean;
}

/** A held directory may expire at most this far ahead. */
export const DIRECTORY_WINDOW_MS = 120_000;
/** An invitation may expire at most this far ahead. */
export const INVITATION_WINDOW_MS = 600_000;
export const MAX_COMPANIES = 8;
export const MAX_NAME = 80;
export const MAX_DEVICE_CARD = 1024;

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
// Blank as the core reads it: Unicode white space only (a zero-width no-break
// space is not white space, though JavaScript's trim drops it).
const BLANK = /^\p{White_Space}*$/u;
const ROLES: readonly string[] = ["owner", "admin", "member"];

export const isId = (value: unknown): value is string => typeof value === "string" && UUID_V4.test(value);
export const isName = (value: unknown): value is string =>
  typeof value === "string" && !BLANK.test(value) && value.length <= MAX_NAME && !CONTROL.test(value);
const isRole = (value: unknown): value is CompanyRole => typeof value === "string" && ROLES.includes(value);

/** The object's members, when it has exactly the given keys. */
function exactly(value: unknown, keys: readonly string[]): Record<string, unknown> | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  const own = Object.keys(v);
  return own.length === keys.length && keys.every((key) => Object.hasOwn(v, key)) ? v : null;
}

const unique = (ids: readonly string[]) => new Set(ids).size === ids.length;

/** Within (now, now + window]. */
const expiresWithin = (value: unknown, now: number, window: number): value is number =>
  typeof value === "number" && Number.isSafeInteger(value) && value > now && value - now <= window;

function asMember(value: unknown): Member | null {
  const v = exactly(value, ["id", "name", "role"]);
  return v && isId(v.id) && isName(v.name) && isRole(v.role) ? { id: v.id, name: v.name, role: v.role } : null;
}

/** A verified directory, checked as the user's own (`userId`) when that is known. */
export function asDirectory(value: unknown, now: number, userId?: string): Directory | null {
  const v = exactly(value, ["companyId", "userId", "revision", "expiresAt", "members"]);
  if (!v || !isId(v.companyId) || !isId(v.userId) || (userId !== undefined && v.userId !== userId)) return null;
  if (typeof v.revision !== "number" || !Number.isSafeInteger(v.revision) || v.revision < 1) return null;
  if (!expiresWithin(v.expiresAt, now, DIRECTORY_WINDOW_MS)) return null;
  if (!Array.isArray(v.members) || v.members.length < 1 || v.members.length > 100) return null;
  const members = v.members.map(asMember);
  if (members.some((m) => m === null)) return null;
  const checked = members as Member[];
  if (!unique(checked.map((m) => m.id)) || !checked.some((m) => m.id === v.userId)) return null;
  if (checked.filter((m) => m.role === "owner").length !== 1) return null;
  return { companyId: v.companyId, userId: v.userId, revision: v.revision, expiresAt: v.expiresAt, members: checked };
}

export function asCompanyList(value: unknown, now: number): CompanyList | null {
  const v = exactly(value, ["userId", "companies", "selected"]);
  if (!v || !isId(v.userId) || !Array.isArray(v.companies) || v.companies.length > MAX_COMPANIES) return null;
  const companies = v.companies.map(asMember);
  if (companies.some((c) => c === null)) return null;
  const checked = companies as Company[];
  if (!unique(checked.map((c) => c.id))) return null;
  if (v.selected === null) return { userId: v.userId, companies: checked, selected: null };
  const selected = asDirectory(v.selected, now, v.userId);
  if (!selected) return null;
  const listed = checked.find((c) => c.id === selected.companyId);
  const own = selected.members.find((m) => m.id === v.userId);
  if (!listed || listed.role !== own?.role) return null;
  return { userId: v.userId, companies: checked, selected };
}

export function asInvitation(value: unknown, now: number): Invitation | null {
  const v = exactly(value, ["id", "companyId", "companyName", "targetUser", "targetName", "role", "expiresAt"]);
  if (!v || !isId(v.id) || !isId(v.companyId) || !isName(v.companyName) || !isId(v.targetUser) || !isName(v.targetName)) return null;
  if ((v.role !== "admin" && v.role !== "member") || !expiresWithin(v.expiresAt, now, INVITATION_WINDOW_MS)) return null;
  return { id: v.id, companyId: v.companyId, companyName: v.companyName, targetUser: v.targetUser, targetName: v.targetName, role: v.role, expiresAt: v.expiresAt };
}

export function asInvitations(value: unknown, now: number): Invitation[] | null {
  if (!Array.isArray(value) || value.length > 100) return null;
  const invitations = value.map((entry) => asInvitation(entry, now));
  if (invitations.some((i) => i === null)) return null;
  const checked = invitations as Invitation[];
  return unique(checked.map((i) => `${i.companyId}/${i.id}`)) ? checked : null;
}

/** The answer {id} to a decline or a cancellation, naming the same invitation. */
export const isIdAnswer = (value: unknown, id: string): boolean => exactly(value, ["id"])?.id === id;

/** Null (no keys) or the company's chat device; undefined when malformed. */
export function asChatDevice(value: unknown, companyId: string): ChatDevice | null | undefined {
  if (value === null) return null;
  const v = exactly(value, ["companyId", "deviceId", "card", "verified"]);
  if (!v || v.companyId !== companyId || !isId(v.deviceId) || typeof v.verified !== "boolean") return undefined;
  if (typeof v.card !== "string" || v.card.length < 1 || v.card.length > MAX_DEVICE_CARD) return undefined;
  return { companyId: v.companyId, deviceId: v.deviceId, card: v.card, verified: v.verified };
}

// A document card is its prefix and the unpadded base64url text of a 212-byte
// signed card: 283 characters, the last carrying only 4 of its 6 bits.
export const DOCUMENT_CARD_PREFIX = "VelmarDocumentCard1:";
const CARD_BODY = 283;
const BASE64URL = /^[A-Za-z0-9_-]*$/;
const CARD_LAST = "AEIMQUYcgkosw048";
export const AGE_PREFIX = "age1";
const AGE_BODY = 58;
const BECH32 = /^[qpzry9x8gf2tvdw0s3jn54khce6mua7l]*$/;
export const DOCUMENT_CARD_LENGTH = DOCUMENT_CARD_PREFIX.length + CARD_BODY;
export const AGE_RECIPIENT_LENGTH = AGE_PREFIX.length + AGE_BODY;

/** Whether the text is a document card or, when `partial`, the start of one. */
function matchesForm(text: string, prefix: string, body: number, alphabet: RegExp, lastOk: (c: string) => boolean, partial: boolean): boolean {
  if (text.length < prefix.length) return partial && prefix.startsWith(text);
  const rest = text.slice(prefix.length);
  if (!text.startsWith(prefix) || rest.length > body || !alphabet.test(rest)) return false;
  if (rest.length < body) return partial;
  return lastOk(rest[body - 1]!);
}

export const isDocumentCard = (text: string, partial = false) =>
  matchesForm(text, DOCUMENT_CARD_PREFIX, CARD_BODY, BASE64URL, (c) => CARD_LAST.includes(c), partial);
export const isAgeRecipient = (text: string, partial = false) => matchesForm(text, AGE_PREFIX, AGE_BODY, BECH32, () => true, partial);

const STATES: readonly string[] = ["unprepared", "prepared", "verified", "locked"];

export function asDocumentSummary(value: unknown, companyId: string, userId: string): DocumentSummary | null {
  const v = exactly(value, ["companyId", "userId", "state", "deviceId", "card", "verifiedDevices", "recoveryRecipient", "recoveryApproved"]);
  if (!v || v.companyId !== companyId || v.userId !== userId || typeof v.state !== "string" || !STATES.includes(v.state)) return null;
  const count = v.verifiedDevices;
  if (typeof count !== "number" || !Number.isInteger(count) || count < 0 || count > 99 || typeof v.recoveryApproved !== "boolean") return null;
  const recipient = v.recoveryRecipient;
  if (recipient !== null && (typeof recipient !== "string" || !isAgeRecipient(recipient))) return null;
  const state = v.state as DocumentState;
  if (state === "unprepared" || state === "locked") {
    if (v.deviceId !== null || v.card !== null || recipient !== null || count !== 0 || v.recoveryApproved) return null;
  } else {
    if (!isId(v.deviceId) || typeof v.card !== "string" || !isDocumentCard(v.card)) return null;
    if (v.recoveryApproved && recipient === null) return null;
    if (state === "verified" && (count < 1 || !v.recoveryApproved)) return null;
  }
  return {
    companyId, userId, state,
    deviceId: v.deviceId as string | null, card: v.card as string | null,
    verifiedDevices: count, recoveryRecipient: recipient as string | null, recoveryApproved: v.recoveryApproved,
  };
}
