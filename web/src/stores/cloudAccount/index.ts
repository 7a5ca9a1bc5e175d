export {
  accountMenuLabel, accountStatusText, asAccountState, CANCEL_FAILED, CloudAccountStore, POLL_MS, SIGN_OUT_FAILED, START_FAILED, STATUS_UNAVAILABLE,
  type AccountPort, type AccountState, type AccountStoreState,
} from "./accountStore";
export { cloudAccountStore } from "./nativeAccountPort";
