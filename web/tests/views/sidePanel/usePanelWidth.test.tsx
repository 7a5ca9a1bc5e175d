import { act, useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { usePanelWidth } from "../../../src/views/sidePanel/usePanelWidth";
import { mount, type Mounted } from "../../ui/dom";

// The observer the engine would run after laying the page out, reporting by hand.
let report: ((entries: { contentRect: { width: number } }[]) => void) | null = null;
class ReportingObserver {
  constructor(callback: typeof report) {
    report = callback;
  }
  observe() {}
  disconnect() {
    report = null;
  }
}

function Panel({ given }: { given: number }) {
  const ref = useRef<HTMLDivElement>(null);
  return <div ref={ref} data-width={usePanelWidth(ref, given)} />;
}

let mounted: Mounted | undefined;
beforeEach(() => vi.stubGlobal("ResizeObserver", ReportingObserver));
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.unstubAllGlobals();
});

const shown = () => Number(mounted!.host.querySelector("div")!.dataset.width);

describe("the panel's drawn width", () => {
  it.each([
    ["the saved width until the observer reports", 320, null, 320],
    ["the reported width, rounded", 320, 240.6, 241],
    ["the saved width when nothing is drawn", 320, 0, 320],
    ["no width while hidden, whatever is drawn", 0, 240, 0],
  ])("is %s", (_name, given, reported, expected) => {
    mounted = mount(<Panel given={given} />);
    if (reported !== null) act(() => report!([{ contentRect: { width: reported } }]));
    expect(shown()).toBe(expected);
  });

  it("reads the width the observer reports, never the page's layout (which would lay out a loading document again)", () => {
    const read = vi.spyOn(HTMLElement.prototype, "clientWidth", "get");
    mounted = mount(<Panel given={320} />);
    act(() => report!([{ contentRect: { width: 200 } }]));
    expect(shown()).toBe(200);
    expect(read).not.toHaveBeenCalled();
  });
});
