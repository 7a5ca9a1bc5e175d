// The desktop shell's page library: commands, events, local-file URLs, the
// current window and web view, and base directories. Outside the shell every
// native operation rejects (or, when synchronous, throws).
export { hasNativeCallbacks, isShell, NATIVE_UNAVAILABLE, type CallbackId } from "./internals";
export type { CommandArgs, CommandName } from "./commandTypes";
export { convertFileSrc, invoke, type ArgsParam, invokeShell, transformCallback, unregisterCallback, type ShellOperation } from "./core";
export { emitTo, type NativeEventTarget, type NativeEvent, type UnlistenFn } from "./event";
export { CloseRequestedEvent, getCurrentWindow, NativeWindow, UserAttentionType } from "./window";
export { getCurrentWebview, NativeWebview, type DragDropEvent, type PhysicalPosition } from "./webview";
export { appConfigDir, homeDir } from "./path";
