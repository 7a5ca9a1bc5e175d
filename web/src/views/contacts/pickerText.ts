// The texts and small decisions of the contact picker.
import type { ContactsStatus, ContactSummary, NewContact } from "../../platform/native/contactsClient";
import { platformWords } from "../../platform/platformWords";

export const CHECKING_TEXT = "Checking Contacts access…";
export const NEEDS_ACCESS_TEXT = "Velmar needs access to your Contacts to list them here.";
export const ACCESS_OFF_TEXT = `Contacts access is off. Turn on Velmar in ${platformWords.systemSettings} › Privacy & Security › Contacts.`;
export const SAVE_FAILED_TEXT = "Couldn't save the contact.";

export function unavailableText(error?: string): string {
  return error ? `Contacts aren't available: ${error}` : "Contacts aren't available.";
}

export function statusText(status: Exclude<ContactsStatus, "authorized">, error?: string): string {
  if (status === "notDetermined") return NEEDS_ACCESS_TEXT;
  if (status === "denied" || status === "restricted") return ACCESS_OFF_TEXT;
  return unavailableText(error);
}

/** The second line of a result: the organisation when it says more than the name, else the e-mail. */
export function contactDetail(contact: ContactSummary): string {
  return contact.organization && contact.organization !== contact.name ? contact.organization : contact.email;
}

export function emptyResultsText(query: string): string {
  return query.trim() ? "No matching contacts" : "No contacts";
}

export function newContactButtonText(query: string, foundNothing: boolean): string {
  const trimmed = query.trim();
  return trimmed && foundNothing ? `Add “${trimmed}”` : "New contact";
}

/** The first word as the given name, the rest as the family name. */
export function prefillFromQuery(query: string): NewContact {
  const [givenName = "", ...rest] = query.trim().split(/\s+/).filter((word) => word !== "");
  return { givenName, familyName: rest.join(" "), organization: "", email: "", phone: "" };
}

export function canSaveContact(contact: NewContact): boolean {
  return [contact.givenName, contact.familyName, contact.organization].some((value) => value.trim() !== "");
}
