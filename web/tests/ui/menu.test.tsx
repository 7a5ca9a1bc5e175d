import { act, useRef, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { closeContextMenus, ContextMenu, MenuItem, useMenuKeyboard } from "../../src/ui";
import { key, mount, type Mounted } from "./dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = "";
});

type Props = { onClose?: () => void; onPick?: (label: string) => void; focusInitialItem?: boolean; disabledB?: boolean };

function Menu({ onClose = () => {}, onPick = () => {}, focusInitialItem, disabledB = false }: Props) {
  const ref = useRef<HTMLDivElement>(null);
  const [sub, setSub] = useState(false);
  const onKeyDown = useMenuKeyboard(ref, true, onClose, { focusInitialItem });
  const item = (label: string, extra = "") => (
    <div className={`context-menu-item ${extra}`} data-label={label} onClick={() => onPick(label)}>
      {label}
    </div>
  );
  return (
    <div ref={ref} tabIndex={-1} onKeyDown={onKeyDown} data-testid="menu">
      {item("A")}
      {item("B", disabledB ? "disabled" : "")}
      <div className="context-menu-separator" />
      <div className="context-menu-item--submenu-wrapper" onMouseEnter={() => setSub(true)} onMouseLeave={() => setSub(false)}>
        <div className="context-menu-item context-menu-item--submenu" data-label="More">More</div>
        {sub && (
          <div className="context-submenu">
            {item("S1")}
            {item("S2")}
          </div>
        )}
      </div>
      {item("C")}
      <div className="context-menu-item" aria-disabled="true" data-label="D">D</div>
    </div>
  );
}

const focused = () => (document.activeElement as HTMLElement | null)?.dataset.label ?? document.activeElement?.getAttribute("data-testid");
const menu = () => document.querySelector<HTMLElement>("[data-testid=menu]")!;
const press = (...keys: string[]) => keys.forEach((name) => key(document.activeElement!, name));

describe("menu keyboard", () => {
  it.each([
    [["ArrowDown"], "More"],
    [["ArrowDown", "ArrowDown", "ArrowDown"], "A"],
    [["ArrowUp"], "C"],
    [["End"], "C"],
    [["End", "Home"], "A"],
  ])("from the first item, %j focuses %s (disabled items are skipped)", (keys, expected) => {
    mounted = mount(<Menu disabledB />);
    expect(focused()).toBe("A");
    press(...keys);
    expect(focused()).toBe(expected);
  });

  it.each([
    ["ArrowDown", "A"],
    ["ArrowUp", "C"],
  ])("without focusInitialItem the menu takes focus and %s goes to %s", (name, expected) => {
    mounted = mount(<Menu focusInitialItem={false} />);
    expect(focused()).toBe("menu");
    expect(menu().hasAttribute("data-menu-auto-focus")).toBe(false);
    press(name);
    expect(focused()).toBe(expected);
  });

  it.each(["Enter", " "])("%j clicks the focused item", (name) => {
    const onPick = vi.fn();
    mounted = mount(<Menu onPick={onPick} />);
    press("ArrowDown", name);
    expect(onPick).toHaveBeenCalledWith("B");
  });

  it("Escape closes and focus returns to the opener on close", () => {
    const opener = document.body.appendChild(document.createElement("button"));
    opener.focus();
    const onClose = vi.fn();
    mounted = mount(<Menu onClose={onClose} />);
    expect(menu().hasAttribute("data-menu-auto-focus")).toBe(true);
    press("Escape");
    expect(onClose).toHaveBeenCalledOnce();
    mounted.unmount();
    mounted = undefined;
    expect(document.activeElement).toBe(opener);
  });

  it("leaves keys alone inside an input, except Escape", () => {
    const onClose = vi.fn();
    mounted = mount(<Menu onClose={onClose} />);
    const input = menu().appendChild(document.createElement("input"));
    act(() => input.focus());
    expect(key(input, "ArrowDown").defaultPrevented).toBe(false);
    expect(document.activeElement).toBe(input);
    key(input, "Escape");
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("Right opens a submenu and focuses its first item on the next frame; Left returns", async () => {
    mounted = mount(<Menu />);
    press("ArrowDown", "ArrowDown");
    expect(focused()).toBe("More");
    const opener = document.activeElement!;
    expect(opener.getAttribute("aria-expanded")).toBe("false");
    press("ArrowRight");
    await act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
    expect(focused()).toBe("S1");
    expect(opener.getAttribute("aria-expanded")).toBe("true");
    press("ArrowDown", "ArrowDown");
    expect(focused()).toBe("S1");
    press("ArrowLeft");
    expect(focused()).toBe("More");
    expect(document.querySelector(".context-submenu")).toBeNull();
  });
});

describe("menu roles and states", () => {
  it("gives roles, tab indexes and popup states", async () => {
    mounted = mount(<Menu disabledB />);
    await act(async () => {});
    const items = [...menu().querySelectorAll<HTMLElement>(".context-menu-item")];
    expect(items.map((item) => item.getAttribute("role"))).toEqual(Array(items.length).fill("menuitem"));
    expect(items.filter((item) => item !== document.activeElement).every((item) => item.tabIndex === -1)).toBe(true);
    expect(menu().querySelector(".context-menu-separator")!.getAttribute("role")).toBe("separator");
    expect(menu().querySelector(".context-menu-item--submenu")!.getAttribute("aria-haspopup")).toBe("menu");
  });

  it("adds aria-disabled for a disabled item and takes it back when the item is enabled", async () => {
    mounted = mount(<Menu disabledB />);
    await act(async () => {});
    const b = () => menu().querySelector<HTMLElement>("[data-label=B]")!;
    expect(b().getAttribute("aria-disabled")).toBe("true");
    mounted.render(<Menu />);
    await act(async () => {});
    expect(b().hasAttribute("aria-disabled")).toBe(false);
    // An aria-disabled the page set itself is left in place.
    expect(menu().querySelector("[data-label=D]")!.getAttribute("aria-disabled")).toBe("true");
  });
});

describe("closing every context menu", () => {
  it("closes each mounted menu once, and forgets menus that are gone", () => {
    const closed: string[] = [];
    const menus = (names: string[]) => (
      <>
        {names.map((name) => (
          <ContextMenu key={name} x={10} y={10} onClose={() => closed.push(name)}>
            <MenuItem onSelect={() => undefined}>{name}</MenuItem>
          </ContextMenu>
        ))}
      </>
    );
    mounted = mount(menus(["file", "planner"]));
    closeContextMenus();
    expect(closed.sort()).toEqual(["file", "planner"]);
    mounted.render(menus(["planner"]));
    closed.length = 0;
    closeContextMenus();
    expect(closed).toEqual(["planner"]);
  });
});
