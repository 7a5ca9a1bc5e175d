// Rendering into a jsdom container for component tests.
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach } from "vitest";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

export type Mounted = { host: HTMLDivElement; render: (node: ReactNode) => void; unmount: () => void };

export function mount(node: ReactNode): Mounted {
  const host = document.body.appendChild(document.createElement("div"));
  const root: Root = createRoot(host);
  act(() => root.render(node));
  return {
    host,
    render: (next) => act(() => root.render(next)),
    unmount: () => {
      act(() => root.unmount());
      host.remove();
    },
  };
}

/** Lets the promises a render started settle: a few turns of microtasks, inside `act`. */
export function settle(): Promise<void> {
  return act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

/** A fresh container and root for every test of the file, unmounted after each. */
export function rootPerTest(): { readonly host: HTMLDivElement; readonly root: Root } {
  const mounted = {} as { host: HTMLDivElement; root: Root };
  beforeEach(() => {
    mounted.host = document.body.appendChild(document.createElement("div"));
    mounted.root = createRoot(mounted.host);
  });
  afterEach(() => {
    act(() => mounted.root.unmount());
    mounted.host.remove();
  });
  return mounted;
}

export function fire(target: EventTarget, event: Event): Event {
  act(() => void target.dispatchEvent(event));
  return event;
}

export function key(target: Element, name: string, init: KeyboardEventInit = {}): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true, ...init });
  act(() => void target.dispatchEvent(event));
  return event;
}

export function pointer(target: EventTarget, type: string, init: { x?: number; y?: number; button?: number } = {}): void {
  const event = new PointerEvent(type, { bubbles: true, cancelable: true, clientX: init.x ?? 0, clientY: init.y ?? 0, button: init.button ?? 0 });
  act(() => void target.dispatchEvent(event));
}

export function click(target: Element): void {
  act(() => (target as HTMLElement).click());
}

/** Gives an element a fixed box for layout-dependent code. */
export function setBox(element: Element, box: { left: number; top: number; width: number; height: number }): void {
  const rect = { ...box, x: box.left, y: box.top, right: box.left + box.width, bottom: box.top + box.height };
  element.getBoundingClientRect = () => ({ ...rect, toJSON: () => rect }) as DOMRect;
}

export function setWindowSize(width: number, height: number): void {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
  Object.defineProperty(window, "innerHeight", { configurable: true, value: height });
}
