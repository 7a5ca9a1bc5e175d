// The form that creates a contact in the address book.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../../model/resources/errors";
import { contactsClient, type ContactsClient, type ContactSummary, type NewContact } from "../../platform/native/contactsClient";
import { canSaveContact, SAVE_FAILED_TEXT } from "./pickerText";

export interface NewContactFormProps {
  initial: NewContact;
  onCreated: (contact: ContactSummary, note: string) => void;
  onCancel: () => void;
  client?: Pick<ContactsClient, "create">;
}

const FIELDS: { key: keyof NewContact; label: string; type: string }[] = [
  { key: "givenName", label: "First name", type: "text" },
  { key: "familyName", label: "Last name", type: "text" },
  { key: "organization", label: "Company", type: "text" },
  { key: "email", label: "Email", type: "email" },
  { key: "phone", label: "Phone", type: "tel" },
];

export function NewContactForm({ initial, onCreated, onCancel, client = contactsClient }: NewContactFormProps) {
  const [contact, setContact] = useState(initial);
  const [note, setNote] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const firstRef = useRef<HTMLInputElement>(null);
  const live = useRef(true);

  useEffect(() => {
    firstRef.current?.focus();
    return () => {
      live.current = false;
    };
  }, []);

  const save = async () => {
    if (saving || !canSaveContact(contact)) return;
    setSaving(true);
    setError(null);
    const trimmed = Object.fromEntries(Object.entries(contact).map(([key, value]) => [key, value.trim()])) as unknown as NewContact;
    try {
      const created = await client.create(trimmed);
      if (live.current) onCreated(created, note.trim());
    } catch (failure) {
      if (!live.current) return;
      setError(errorText(failure) || SAVE_FAILED_TEXT);
      setSaving(false);
    }
  };

  const onKey = (event: KeyboardEvent, inNote: boolean) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onCancel();
    } else if (event.key === "Enter" && (!inNote || event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      void save();
    }
  };

  return (
    <form
      className="new-contact-form"
      aria-label="New contact"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <h3>New contact</h3>
      {FIELDS.map((field, index) => (
        <label key={field.key}>
          {field.label}
          <input
            ref={index === 0 ? firstRef : undefined}
            type={field.type}
            value={contact[field.key]}
            onChange={(event) => setContact({ ...contact, [field.key]: event.target.value })}
            onKeyDown={(event) => onKey(event, false)}
          />
        </label>
      ))}
      <label>
        Note
        <textarea value={note} onChange={(event) => setNote(event.target.value)} onKeyDown={(event) => onKey(event, true)} />
      </label>
      {error && (
        <p className="new-contact-form__error" role="alert">
          {error}
        </p>
      )}
      <div className="new-contact-form__buttons">
        <button type="button" onClick={onCancel}>
          Back
        </button>
        <button type="submit" disabled={saving || !canSaveContact(contact)}>
          {saving ? "Saving…" : "Add contact"}
        </button>
      </div>
    </form>
  );
}
