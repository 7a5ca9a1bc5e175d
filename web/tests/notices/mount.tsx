// Renders a component into jsdom for the notice and control tests.
import { act, type ReactNode } from "react";
import { createRoot } from "react-dom/client";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

export function mount(node: ReactNode): { host: HTMLDivElement; render(node: ReactNode): void; unmount(): void } {
  const host = document.body.appendChild(document.createElement("div"));
  const root = createRoot(host);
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

export function fire(target: EventTarget, event: Event): Event {
  act(() => void target.dispatchEvent(event));
  return event;
}
