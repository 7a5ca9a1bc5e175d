// Picks a contact from the address book, asking for access and creating one when needed.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../../model/resources/errors";
import { contactsClient, type ContactsClient, type ContactsStatus, type ContactSummary, type NewContact } from "../../platform/native/contactsClient";
import { NewContactForm } from "./NewContactForm";
import { CHECKING_TEXT, contactDetail, emptyResultsText, newContactButtonText, prefillFromQuery, statusText, unavailableText } from "./pickerText";

export const SEARCH_DELAY_MS = 120;

export interface ContactPickerProps {
  onPick: (contact: ContactSummary, note?: string) => void;
  onBack: () => void;
  client?: ContactsClient;
}

type Access = { kind: "checking" } | { kind: "ready" } | { kind: "blocked"; status: Exclude<ContactsStatus, "authorized">; error?: string };
interface Results {
  query: string;
  contacts: ContactSummary[];
}

export function ContactPicker({ onPick, onBack, client = contactsClient }: ContactPickerProps) {
  const [access, setAccess] = useState<Access>({ kind: "checking" });
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<Results | null>(null);
  const [searchError, setSearchError] = useState<string | null>(null);
  const [highlight, setHighlight] = useState(0);
  const [form, setForm] = useState<NewContact | null>(null);
  const operation = useRef(0);
  const pending = useRef<{ query: string; done: Promise<Results | null> } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const allowRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLUListElement>(null);

  const showStatus = useCallback((status: ContactsStatus) => {
    setAccess(status === "authorized" ? { kind: "ready" } : { kind: "blocked", status });
  }, []);

  useEffect(() => {
    let live = true;
    client.status().then(
      (status) => live && showStatus(status),
      (error) => live && setAccess({ kind: "blocked", status: "unknown", error: errorText(error) }),
    );
    return () => {
      live = false;
      clearTimeout(timer.current);
      operation.current++;
    };
  }, [client, showStatus]);

  // Answers that belong to an older search are dropped.
  const search = useCallback(
    (text: string): Promise<Results | null> => {
      const id = ++operation.current;
      const done = client.search(text).then(
        (contacts) => {
          if (id !== operation.current) return null;
          const next = { query: text, contacts };
          setResults(next);
          setSearchError(null);
          setHighlight(0);
          return next;
        },
        (error) => {
          if (id === operation.current) setSearchError(errorText(error));
          return null;
        },
      );
      pending.current = { query: text, done };
      return done;
    },
    [client],
  );

  useEffect(() => {
    if (access.kind !== "ready") return;
    clearTimeout(timer.current);
    timer.current = setTimeout(() => void search(query), SEARCH_DELAY_MS);
    return () => clearTimeout(timer.current);
  }, [access.kind, query, search]);

  useEffect(() => {
    if (access.kind === "blocked" && access.status === "notDetermined") allowRef.current?.focus();
  }, [access]);

  useEffect(() => {
    (listRef.current?.children[highlight] as HTMLElement | undefined)?.scrollIntoView?.({ block: "nearest" });
  }, [highlight]);

  const requestAccess = async () => {
    try {
      if (await client.requestAccess()) setAccess({ kind: "ready" });
      else showStatus(await client.status());
    } catch (error) {
      setAccess({ kind: "blocked", status: "unknown", error: errorText(error) });
    }
  };

  const current = results && results.query === query ? results : null;
  const shown = results?.contacts ?? [];

  // Enter before the search for the typed text ran waits for it, then picks its first result.
  const pickForEnter = async () => {
    if (current) {
      const chosen = current.contacts[highlight];
      if (chosen) onPick(chosen);
      else setForm(prefillFromQuery(query));
      return;
    }
    clearTimeout(timer.current);
    const waiting = pending.current?.query === query ? pending.current.done : search(query);
    const answer = await waiting;
    if (!answer) return;
    if (answer.contacts[0]) onPick(answer.contacts[0]);
    else setForm(prefillFromQuery(query));
  };

  const onKey = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (shown.length === 0) return;
      setHighlight((at) => Math.min(shown.length - 1, Math.max(0, at + (event.key === "ArrowDown" ? 1 : -1))));
    } else if (event.key === "Enter") {
      event.preventDefault();
      void pickForEnter();
    } else if (event.key === "Escape") {
      event.preventDefault();
      onBack();
    }
  };

  if (form) {
    return <NewContactForm initial={form} client={client} onCreated={(contact, note) => onPick(contact, note)} onCancel={() => setForm(null)} />;
  }
  if (access.kind === "checking") return <p className="contact-picker__status">{CHECKING_TEXT}</p>;
  if (access.kind === "blocked") {
    return (
      <div className="contact-picker">
        <p className="contact-picker__status">{statusText(access.status, access.error)}</p>
        {access.status === "notDetermined" && (
          <button ref={allowRef} type="button" onClick={() => void requestAccess()}>
            Allow access
          </button>
        )}
        <button type="button" onClick={onBack}>
          Back
        </button>
      </div>
    );
  }

  const foundNothing = !!current && current.contacts.length === 0;
  return (
    <div className="contact-picker">
      <input type="search" aria-label="Search contacts" placeholder="Search contacts" value={query} autoFocus onChange={(event) => setQuery(event.target.value)} onKeyDown={onKey} />
      {searchError && <p className="contact-picker__status">{unavailableText(searchError)}</p>}
      {results && shown.length === 0 && <p className="contact-picker__empty">{emptyResultsText(results.query)}</p>}
      <ul ref={listRef} role="listbox" aria-label="Contacts" className="contact-picker__results">
        {shown.map((contact, index) => (
          <li
            key={contact.id}
            role="option"
            aria-selected={index === highlight}
            onMouseEnter={() => setHighlight(index)}
            onClick={() => onPick(contact)}
          >
            <span className="contact-picker__name">{contact.name}</span>
            <span className="contact-picker__detail">{contactDetail(contact)}</span>
          </li>
        ))}
      </ul>
      <button type="button" onClick={() => setForm(prefillFromQuery(query))}>
        {newContactButtonText(query, foundNothing)}
      </button>
    </div>
  );
}
