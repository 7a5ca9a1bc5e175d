import { afterEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { HoverSwitch, TreeDrag } from "../../../src/stores/sidebar";
import { useTreeDrag } from "../../../src/views/sidebar/useTreeDrag";
import { key, mount, type Mounted } from "../../ui/dom";

function Harness({ drag, hover }: { drag: TreeDrag; hover: HoverSwitch }) {
  useTreeDrag(drag, hover, () => undefined);
  return null;
}

const move = (x: number, y: number) =>
  act(() => void window.dispatchEvent(new MouseEvent("pointermove", { clientX: x, clientY: y, buttons: 1, bubbles: true, cancelable: true })));

describe("Escape while a document is dragged", () => {
  let mounted: Mounted | null = null;
  const others: ((event: KeyboardEvent) => void)[] = [];
  afterEach(() => {
    mounted?.unmount();
    mounted = null;
    others.splice(0).forEach((listener) => window.removeEventListener("keydown", listener, true));
  });

  /** The sidebar is up, then another part of the window starts listening for Escape the same way (a side panel selection, say). */
  function setup() {
    const drag = new TreeDrag();
    const hover = new HoverSwitch({ setTimeout: () => 0, clearTimeout: () => undefined }, () => undefined);
    mounted = mount(<Harness drag={drag} hover={hover} />);
    const other = vi.fn((event: KeyboardEvent) => event.key);
    others.push(other);
    window.addEventListener("keydown", other, true);
    document.elementFromPoint ??= () => null;
    return { drag, other };
  }

  it("is taken by the drag before any other handler and cancels it", () => {
    const { drag, other } = setup();
    act(() => drag.press("/lib/a.md", "file", { x: 10, y: 10 }));
    move(10, 30);
    expect(drag.state.get().active).toBe(true);
    key(document.body, "Escape");
    expect(drag.state.get()).toMatchObject({ path: null, active: false, over: null });
    expect(other).not.toHaveBeenCalled();
  });

  it.each([
    ["no row is pressed", false],
    ["a row is pressed but not yet dragged", true],
  ])("reaches the other handlers when %s", (_what, pressed) => {
    const { drag, other } = setup();
    if (pressed) act(() => drag.press("/lib/a.md", "file", { x: 10, y: 10 }));
    key(document.body, "Escape");
    expect(other).toHaveBeenCalledTimes(1);
  });
});

describe("a quick drag", () => {
  it("drops where it is released even when its moves come before the page has drawn the press", () => {
    const drag = new TreeDrag();
    const hover = new HoverSwitch({ setTimeout: () => 0, clearTimeout: () => undefined }, () => undefined);
    const dropped = vi.fn();
    function Dropping() {
      useTreeDrag(drag, hover, dropped);
      return null;
    }
    const mounted = mount(<Dropping />);
    const target = document.createElement("div");
    target.dataset.inboxDrop = "backlog";
    document.body.append(target);
    const under = document.elementFromPoint;
    document.elementFromPoint = () => target;
    try {
      // Press, move and release with no render in between, as a fast pointer does.
      drag.press("/lib/a.md", "file", { x: 10, y: 10 });
      window.dispatchEvent(new MouseEvent("pointermove", { clientX: 10, clientY: 40, buttons: 1 }));
      window.dispatchEvent(new MouseEvent("pointerup", { clientX: 10, clientY: 40 }));
      expect(dropped).toHaveBeenCalledWith("/lib/a.md", expect.objectContaining({ kind: "tray", tray: "Backlog" }), null);
    } finally {
      document.elementFromPoint = under;
      target.remove();
      mounted.unmount();
    }
  });
});
