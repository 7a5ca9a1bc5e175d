import { act, useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useDismiss } from "../../src/ui";
import { mount, type Mounted } from "./dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = "";
});

function Floating({ onClose, spares }: { onClose: () => void; spares?: (target: Element) => boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss([ref], onClose, true, spares);
  return (
    <>
      <div ref={ref} data-testid="inside" />
      <div className="spared" data-testid="spared" />
      <div data-testid="outside" />
    </>
  );
}

const press = (testId: string) =>
  act(() => {
    document.querySelector(`[data-testid="${testId}"]`)!.dispatchEvent(new Event("pointerdown", { bubbles: true }));
  });

describe("useDismiss", () => {
  it.each([
    ["inside", false, false],
    ["outside", false, true],
    ["spared", false, true],
    ["spared", true, false],
    ["outside", true, true],
  ])("a press on %s (sparing: %s) closes: %s", (target, sparing, closes) => {
    const onClose = vi.fn();
    mounted = mount(<Floating onClose={onClose} spares={sparing ? (t) => !!t.closest(".spared") : undefined} />);
    press(target);
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  it("closes on Escape even where presses are spared", () => {
    const onClose = vi.fn();
    mounted = mount(<Floating onClose={onClose} spares={() => true} />);
    act(() => {
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
