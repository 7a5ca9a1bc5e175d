export { SocialsGeneration } from "./socialsReset";
export { connectionResult, SocialsSettingsStore, type SocialsSettingsBusy, type SocialsSettingsHost, type SocialsSettingsState } from "./settingsStore";
export { makeZernioClient, type ZernioClient, type ZernioFinding, type ZernioValidation } from "./zernioClient";
export { socialsAccountsStore, socialsGeneration, socialsSettingsStore, zernioClient } from "./nativeSocials";
export { SocialsAccountsStore, type SocialsAccountsState } from "./accountsStore";
export { inRetryWindow, publishPost, type PublishInput } from "./publish";
export { FILE_BUSY, SocialsFileLock, type LockHolder } from "./fileLock";
export { failureText, inputSignature, isUnconfirmed, resetAttempt, runPostAction, UNCONFIRMED_NOTE, type ActionContext, type PostFile } from "./postAction";
export { cancelPost, retryDestinations } from "./postOperations";
