// The locked-file views: the PIN pad and the gate shown instead of a locked
// document's editor.
export { PinPad, type PinPadProps } from "./PinPad";
export { LockDialog, type LockDialogProps, type LockDialogClient } from "./LockDialog";
export { OtherKeysDialog, type OtherKeysDialogProps } from "./OtherKeysDialog";
export { LockedFileGate, type LockedFileGateProps, type GateClient } from "./LockedFileGate";
export * from "../../model/lockedFiles";
