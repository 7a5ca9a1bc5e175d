// The consent dialog for the user's calendars or contacts. The desktop has no
// gate of its own, so the application asks, and keeps the answer. Escape and
// closing count as "Don't Allow"; the focus starts there, so a stray Enter
// never grants access.
import { ModalDialog } from "../../ui";
import type { PersonalService } from "../../platform/native/serviceAccessClient";
import "./serviceAccess.css";

const WHAT: Record<PersonalService, { title: string; detail: string }> = {
  calendar: {
    title: "Allow Velmar to use your calendars?",
    detail: "Velmar will show your events in the planner and add the events you create there.",
  },
  contacts: {
    title: "Allow Velmar to use your contacts?",
    detail: "Velmar will search your address book when you link a person and add the contacts you create.",
  },
};

export const ALLOW_TEXT = "Allow";
export const DENY_TEXT = "Don't Allow";

export interface ServiceAccessDialogProps {
  service: PersonalService;
  onAnswer(allow: boolean): void;
}

export function serviceAccessTitle(service: PersonalService): string {
  return WHAT[service].title;
}

export function ServiceAccessDialog({ service, onAnswer }: ServiceAccessDialogProps) {
  const { title, detail } = WHAT[service];
  return (
    <div className="dialog-overlay service-access-overlay">
      <ModalDialog role="alertdialog" className="dialog service-access-dialog" aria-label={title} onRequestClose={() => onAnswer(false)}>
        <h2>{title}</h2>
        <p>{detail}</p>
        <div className="dialog-buttons">
          <button type="button" autoFocus onClick={() => onAnswer(false)}>
            {DENY_TEXT}
          </button>
          <button type="button" onClick={() => onAnswer(true)}>
            {ALLOW_TEXT}
          </button>
        </div>
      </ModalDialog>
    </div>
  );
}
