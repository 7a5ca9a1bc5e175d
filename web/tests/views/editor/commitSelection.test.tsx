import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { MarkdownEditor } from "../../../src/views/editor";
import { keptSpare } from "../../../src/views/editor/keptEditor";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

// The engine's editing-host property, which the test document lacks: React
// looks at it to tell whether the focused element has a selection to keep.
beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, "contentEditable", {
    configurable: true,
    get(this: HTMLElement) {
      return this.getAttribute("contenteditable") ?? "inherit";
    },
    set(this: HTMLElement, value: string) {
      this.setAttribute("contenteditable", value);
    },
  });
});
afterAll(() => {
  delete (HTMLElement.prototype as { contentEditable?: string }).contentEditable;
});

let host: HTMLDivElement;
let root: Root;
beforeEach(() => {
  // The editor's own timers (its observer's late flush) run here, never after the test page is gone.
  vi.useFakeTimers();
  // An editor kept from before the property existed was built without it.
  keptSpare()?.destroy();
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  act(() => vi.runOnlyPendingTimers());
  vi.useRealTimers();
});

let bump: () => void = () => {};
function Page({ value }: { value: string }) {
  const [count, setCount] = useState(0);
  bump = () => setCount((n) => n + 1);
  return (
    <>
      <span className="counter">{count}</span>
      <MarkdownEditor value={value} onChange={() => {}} />
    </>
  );
}

describe("commits elsewhere in the page while the caret is in the editor", () => {
  it("leave the editor's selection unmeasured, and the editor editable as before", () => {
    act(() => root.render(<Page value={"A paragraph.\n\nAnother one.\n"} />));
    const dom = host.querySelector<HTMLElement>(".ProseMirror")!;
    dom.focus();
    expect(document.activeElement).toBe(dom);
    // React reads the selection of an editing host it would put back through the window's selection.
    const measured = vi.spyOn(window, "getSelection");
    act(() => bump());
    expect(host.querySelector(".counter")!.textContent).toBe("1");
    expect(measured).not.toHaveBeenCalled();
    expect(dom.getAttribute("contenteditable")).toBe("true");
    expect(document.activeElement).toBe(dom);
  });

  it("still measure a text area's selection, which costs nothing", () => {
    act(() => root.render(<Page value={"A paragraph.\n"} />));
    const area = host.appendChild(document.createElement("textarea"));
    area.focus();
    const read = vi.spyOn(area, "selectionStart", "get");
    act(() => bump());
    expect(read).toHaveBeenCalled();
  });
});
