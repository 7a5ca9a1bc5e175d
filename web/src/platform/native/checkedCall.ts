// One native command whose answer the caller relies on having a known shape:
// a failure is mapped by the caller's own rule, and an answer of another
// shape fails as not understood, so nothing of it is used.
import type { ArgsParam, CommandName } from "../shell";
import { malformedAnswer } from "./nativeError";
import type { NativeClient } from "./nativeClient";

export type CheckedCall = <N extends CommandName, T>(command: N, check: (answer: unknown) => T | null, ...args: ArgsParam<N>) => Promise<T>;

export function checkedCall(client: Pick<NativeClient, "invoke">, failure: (error: unknown, command: CommandName) => Error): CheckedCall {
  return async (command, check, ...args) => {
    let answer: unknown;
    try {
      answer = await client.invoke(command, ...args);
    } catch (error) {
      throw failure(error, command);
    }
    const checked = check(answer);
    if (checked === null) throw malformedAnswer(command);
    return checked;
  };
}
