import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ChatOptions, type ChatOptionsProps } from "../../../src/views/aiChat/ChatOptions";
import { click, key, mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

function options(extra: Partial<ChatOptionsProps> = {}) {
  const props: ChatOptionsProps = {
    title: "Plan",
    archived: false,
    editable: true,
    showArchived: false,
    onShowArchived: vi.fn(),
    onOpenOverview: vi.fn(),
    onDelegate: vi.fn(),
    onCoding: vi.fn(),
    onRename: vi.fn(),
    onArchive: vi.fn(),
    ...extra,
  };
  mounted = mount(<ChatOptions {...props} />);
  return props;
}

const toggle = () => [...document.querySelectorAll("button")].find((b) => b.textContent === "Chat options")!;
const menu = () => document.querySelector<HTMLElement>('[role="menu"][aria-label="Chat options"]');
const focusedText = () => document.activeElement?.textContent;
const press = (name: string) => act(() => void key(document.activeElement!, name));

describe("the chat options menu", () => {
  it("is a keyboard menu: focus starts on the first item, arrows skip disabled items and wrap, Enter picks", () => {
    const props = options({ editable: false });
    act(() => click(toggle()));
    expect(menu()).not.toBeNull();
    expect(focusedText()).toBe("All conversations");
    // Delegate and Rename are off for a read-only chat.
    const seen: (string | null | undefined)[] = [];
    for (let i = 0; i < 4; i++) {
      press("ArrowDown");
      seen.push(focusedText());
    }
    expect(seen).toEqual(["Coding workspace", "Archive", "Show archived", "All conversations"]);
    press("End");
    expect(document.activeElement?.getAttribute("role")).toBe("menuitemcheckbox");
    expect(document.activeElement?.getAttribute("aria-checked")).toBe("false");
    press("Enter");
    expect(props.onShowArchived).toHaveBeenCalledWith(true);
    press("Home");
    press("ArrowDown");
    press("ArrowDown");
    press("Enter");
    expect(props.onArchive).toHaveBeenCalledWith(true);
    expect(menu()).toBeNull();
  });

  it("Escape closes only the menu and gives the focus back to its toggle", () => {
    options();
    act(() => click(toggle()));
    let outside = 0;
    const count = () => void outside++;
    document.addEventListener("keydown", count);
    press("Escape");
    document.removeEventListener("keydown", count);
    expect(menu()).toBeNull();
    expect(outside).toBe(0);
    expect(document.activeElement).toBe(toggle());
  });
});
