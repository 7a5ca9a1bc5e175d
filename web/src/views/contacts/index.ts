export { contactIdFromLink, contactLink, contactsClient, type ContactsClient, type ContactsStatus, type ContactSummary, type NewContact } from "../../platform/native/contactsClient";
export {
  ACCESS_OFF_TEXT,
  canSaveContact,
  CHECKING_TEXT,
  contactDetail,
  emptyResultsText,
  NEEDS_ACCESS_TEXT,
  newContactButtonText,
  prefillFromQuery,
  SAVE_FAILED_TEXT,
  statusText,
  unavailableText,
} from "./pickerText";
export { ContactPicker, SEARCH_DELAY_MS, type ContactPickerProps } from "./ContactPicker";
export { NewContactForm, type NewContactFormProps } from "./NewContactForm";
