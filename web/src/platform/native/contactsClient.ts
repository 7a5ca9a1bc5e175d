// The page's only road to the address book: five native commands, answers checked by shape.
import { asNativeError, malformedAnswer } from "./nativeError";
import type { ArgsParam, CommandName } from "../shell";
import { nativeClient } from "./nativeClient";

export type ContactsStatus = "authorized" | "notDetermined" | "denied" | "restricted" | "unknown";
const STATUSES: readonly ContactsStatus[] = ["authorized", "notDetermined", "denied", "restricted", "unknown"];

export interface ContactSummary {
  id: string;
  name: string;
  organization: string;
  email: string;
  phone?: string;
}

export interface NewContact {
  givenName: string;
  familyName: string;
  organization: string;
  email: string;
  phone: string;
}

const malformed = malformedAnswer;

function asSummary(value: unknown, command: string): ContactSummary {
  const record = value as Record<string, unknown> | null;
  const text = (key: string) => (typeof record?.[key] === "string" ? (record[key] as string) : null);
  const id = text("id");
  const name = text("name");
  if (typeof record !== "object" || record === null || !id || name === null) throw malformed(command);
  return { id, name, organization: text("organization") ?? "", email: text("email") ?? "", ...(text("phone") !== null ? { phone: text("phone")! } : {}) };
}

async function call<N extends CommandName>(command: N, ...args: ArgsParam<N>): Promise<unknown> {
  try {
    return await nativeClient.invoke<N>(command, ...args);
  } catch (error) {
    throw asNativeError(error, command);
  }
}

export const contactsClient = {
  async status(): Promise<ContactsStatus> {
    const answer = await call("contacts_status");
    if (!STATUSES.includes(answer as ContactsStatus)) throw malformed("contacts_status");
    return answer as ContactsStatus;
  },
  async requestAccess(): Promise<boolean> {
    const answer = await call("contacts_request_access");
    if (typeof answer !== "boolean") throw malformed("contacts_request_access");
    return answer;
  },
  async create(contact: NewContact): Promise<ContactSummary> {
    return asSummary(await call("contacts_create", { contact: { ...contact } }), "contacts_create");
  },
  async open(id: string): Promise<void> {
    await call("contacts_open", { id });
  },
  async search(query: string): Promise<ContactSummary[]> {
    const answer = await call("contacts_search", { query });
    if (!Array.isArray(answer)) throw malformed("contacts_search");
    return answer.map((entry) => asSummary(entry, "contacts_search"));
  },
};
export type ContactsClient = typeof contactsClient;

const CONTACT_LINK = /^addressbook:\/\/([A-Za-z0-9:-]{1,128})$/;

/** The contact id of an "addressbook://" link, or null. */
export function contactIdFromLink(text: string): string | null {
  return CONTACT_LINK.exec(text.trim())?.[1] ?? null;
}

export function contactLink(id: string): string {
  return `addressbook://${id}`;
}
