import type { CommandArgs, CommandName } from "./commandTypes";
import { requireInternals, type CallbackId } from "./internals";

/** Operations that the shell itself answers rather than the command catalogue. */
export type ShellOperation =
  | "plugin:event|listen"
  | "plugin:event|unlisten"
  | "plugin:event|emit_to"
  | "plugin:path|resolve_directory"
  | "plugin:window|close"
  | "plugin:window|destroy"
  | "plugin:window|start_dragging"
  | "plugin:window|toggle_maximize"
  | "plugin:window|request_user_attention";

// Commands without required keys may be called without an argument object.
export type ArgsParam<N extends CommandName> = {} extends CommandArgs<N>
  ? [args?: CommandArgs<N>]
  : [args: CommandArgs<N>];

// Async so that a missing shell becomes a rejection, never a synchronous throw;
// the shell's own promise is returned as is so its error value arrives unchanged.
async function call(name: string, args: object): Promise<unknown> {
  return requireInternals().invoke(name, args);
}

/**
 * Calls a native command. Fulfils with its success value; rejects with its
 * error value exactly as the core sent it (a NativeError object or a text).
 */
export function invoke<N extends CommandName>(name: N, ...[args]: ArgsParam<N>): Promise<unknown> {
  return call(name, args ?? {});
}

export function invokeShell(operation: ShellOperation, args: object): Promise<unknown> {
  return call(operation, args);
}

/** Registers a function the shell can call by id; `once` releases it after the first call. */
export function transformCallback<T>(fn: (payload: T) => void, once = false): CallbackId {
  return requireInternals().transformCallback(fn as (payload: unknown) => void, once);
}

export function unregisterCallback(id: CallbackId): void {
  requireInternals().unregisterCallback(id);
}

/**
 * The local-file protocol URL of an absolute path. It loads only once a
 * command has put the file in the protocol's scope.
 */
export function convertFileSrc(path: string): string {
  return requireInternals().convertFileSrc(path);
}
