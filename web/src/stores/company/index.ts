export {
  CompanyStore, mayInvite, mayRemove, mayTransfer, ownRole,
  CHANGE_FAILED, CREATE_FAILED, DECLINE_FAILED, DIRECTORY_EXPIRED, INVITATIONS_FAILED, INVITE_FAILED, INVITE_SENT, JOIN_FAILED, LIST_FAILED, REVOKE_FAILED, SELECT_FAILED,
  type CompanyBusy, type CompanyStoreState,
} from "./companyStore";
export { DeviceStore, DEVICE_CANCELLED, DEVICE_FAILURES, type DeviceState } from "./deviceStore";
export {
  DocumentKeysStore, CARD_MESSAGE, DOCUMENT_CANCELLED, DOCUMENT_FAILURES, DOCUMENT_STATE_TEXT, NEW_CARD_MESSAGE, RECIPIENT_MESSAGE,
  type DocumentKeysState,
} from "./documentKeysStore";
export { nativeCompanyPort, takingTurns, type CompanyPort } from "./port";
