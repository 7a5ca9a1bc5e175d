// One native command named by the operation it serves: a failure keeps its
// code and says what went wrong, or else only that the operation failed.
import type { ArgsParam, CommandName } from "../shell";
import { asNativeError, toldMessage } from "./nativeError";

export type Invoke = <N extends CommandName>(command: N, ...args: ArgsParam<N>) => Promise<unknown>;

export type OperationCall<O extends string> = <N extends CommandName>(operation: O, command: N, ...args: ArgsParam<N>) => Promise<unknown>;

export function operationCall<O extends string>(invoke: Invoke, failed: (code: string, message: string, operation: O) => Error): OperationCall<O> {
  return async (operation, command, ...args) => {
    try {
      return await invoke(command, ...args);
    } catch (error) {
      const native = asNativeError(error, operation);
      throw failed(native.code, toldMessage(error) ? native.message : `${operation} failed`, operation);
    }
  };
}
