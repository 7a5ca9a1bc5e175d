import { invokeShell, type ShellOperation } from "./core";
import { listen, type UnlistenFn } from "./event";
import { requireInternals } from "./internals";

export const CLOSE_REQUESTED_EVENT = "velmar://close-requested";

export enum UserAttentionType {
  Critical = 1,
  Informational = 2,
}

/** Handed to close-request handlers; unless prevented, the window is destroyed afterwards. */
export class CloseRequestedEvent {
  #prevented = false;

  preventDefault(): void {
    this.#prevented = true;
  }

  isPreventDefault(): boolean {
    return this.#prevented;
  }
}

export class NativeWindow {
  constructor(readonly label: string) {}

  close(): Promise<void> {
    return this.#call("plugin:window|close");
  }

  destroy(): Promise<void> {
    return this.#call("plugin:window|destroy");
  }

  /** Moves the window with the pointer; call it from a pointer-down handler. */
  startDragging(): Promise<void> {
    return this.#call("plugin:window|start_dragging");
  }

  toggleMaximize(): Promise<void> {
    return this.#call("plugin:window|toggle_maximize");
  }

  /** `null` withdraws an earlier request. */
  requestUserAttention(type: UserAttentionType | null): Promise<void> {
    return this.#call("plugin:window|request_user_attention", { value: type });
  }

  /**
   * While any such handler is registered the shell leaves closing to the page:
   * after the handler settles the window is destroyed unless it prevented that.
   */
  onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn> {
    return listen(
      CLOSE_REQUESTED_EVENT,
      async () => {
        const request = new CloseRequestedEvent();
        await handler(request);
        if (!request.isPreventDefault()) await this.destroy();
      },
      { target: { kind: "Window", label: this.label } },
    );
  }

  async #call(operation: ShellOperation, extra: object = {}): Promise<void> {
    await invokeShell(operation, { label: this.label, ...extra });
  }
}

/** The page's own window; throws outside the shell. */
export function getCurrentWindow(): NativeWindow {
  return new NativeWindow(requireInternals().metadata.currentWindow.label);
}
