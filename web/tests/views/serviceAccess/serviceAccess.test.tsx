import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ServiceAccessRequest } from "../../../src/platform/native/serviceAccessClient";
import { ALLOW_TEXT, DENY_TEXT, ServiceAccessHost, serviceAccessTitle } from "../../../src/views/serviceAccess";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;

function fakeClient() {
  let deliver: (request: ServiceAccessRequest) => void = () => {};
  const stop = vi.fn();
  const client = {
    answers: [] as [string, boolean][],
    stop,
    ask: (request: ServiceAccessRequest) => act(() => deliver(request)),
    listen: vi.fn(async (onRequest: (request: ServiceAccessRequest) => void) => {
      deliver = onRequest;
      return stop;
    }),
    answer: vi.fn(async (requestId: string, allow: boolean) => {
      client.answers.push([requestId, allow]);
      return true;
    }),
  };
  return client;
}

function dialog(): HTMLElement | null {
  return host.querySelector('[role="alertdialog"]');
}

function press(text: string) {
  const button = [...host.querySelectorAll("button")].find((b) => b.textContent === text);
  if (!button) throw new Error(`no button ${text}`);
  act(() => button.click());
}

beforeEach(() => {
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

describe("the consent dialog for calendars and contacts", () => {
  it("asks each question in turn and sends each answer once", async () => {
    const client = fakeClient();
    await act(async () => root.render(<ServiceAccessHost client={client} />));
    expect(dialog()).toBeNull();

    client.ask({ requestId: "1", service: "calendar" });
    client.ask({ requestId: "2", service: "contacts" });
    client.ask({ requestId: "1", service: "calendar" }); // the same question again is not asked twice
    expect(dialog()?.getAttribute("aria-label")).toBe(serviceAccessTitle("calendar"));

    press(ALLOW_TEXT);
    expect(dialog()?.getAttribute("aria-label")).toBe(serviceAccessTitle("contacts"));
    press(DENY_TEXT);
    expect(dialog()).toBeNull();
    expect(client.answers).toEqual([
      ["1", true],
      ["2", false],
    ]);
  });

  it("starts on Don't Allow and takes Escape as a refusal", async () => {
    const client = fakeClient();
    await act(async () => root.render(<ServiceAccessHost client={client} />));
    client.ask({ requestId: "7", service: "contacts" });
    expect(document.activeElement?.textContent).toBe(DENY_TEXT);
    act(() => {
      dialog()!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    expect(dialog()).toBeNull();
    expect(client.answers).toEqual([["7", false]]);
  });

  it("stops listening when it goes", async () => {
    const client = fakeClient();
    await act(async () => root.render(<ServiceAccessHost client={client} />));
    act(() => root.render(<></>));
    expect(client.stop).toHaveBeenCalledTimes(1);
  });
});
