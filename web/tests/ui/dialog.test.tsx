import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmDialog, ModalDialog, Popover } from "../../src/ui";
import { key, mount, type Mounted } from "./dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = "";
});

const dialog = () => document.querySelector<HTMLElement>("[role=dialog]")!;
const byId = (id: string) => document.getElementById(id)!;

describe("modal dialog focus", () => {
  it.each([
    ["the autofocus element", <><button id="a">A</button><input id="b" autoFocus /></>, "b"],
    ["the first focusable element", <><span>text</span><button id="a">A</button><button id="b">B</button></>, "a"],
    ["the dialog itself", <p>Nothing to focus</p>, "dialog"],
    ["skipping hidden and disabled elements", <><div hidden><button>H</button></div><button disabled>D</button><input type="hidden" /><a id="link" href="#x">L</a></>, "link"],
  ])("takes focus on %s", (_, content, expected) => {
    mounted = mount(<ModalDialog id="dialog">{content}</ModalDialog>);
    expect(document.activeElement?.id).toBe(expected);
  });

  it("gives focus back to the element that had it", () => {
    const opener = document.body.appendChild(document.createElement("button"));
    opener.focus();
    mounted = mount(<ModalDialog><button>Inside</button></ModalDialog>);
    expect(document.activeElement).not.toBe(opener);
    mounted.unmount();
    mounted = undefined;
    expect(document.activeElement).toBe(opener);
  });

  it("gives focus back to the opener even when the content took focus itself with autoFocus", () => {
    const opener = document.body.appendChild(document.createElement("button"));
    opener.focus();
    mounted = mount(<ModalDialog><input id="name" autoFocus /></ModalDialog>);
    expect(document.activeElement?.id).toBe("name");
    mounted.unmount();
    mounted = undefined;
    expect(document.activeElement).toBe(opener);
  });

  it("Escape calls the close handler and goes no further", () => {
    const onRequestClose = vi.fn();
    const outer = vi.fn();
    document.addEventListener("keydown", outer);
    mounted = mount(<ModalDialog onRequestClose={onRequestClose}><button>OK</button></ModalDialog>);
    const event = key(document.activeElement!, "Escape");
    document.removeEventListener("keydown", outer);
    expect(onRequestClose).toHaveBeenCalledOnce();
    expect(event.defaultPrevented).toBe(true);
    expect(outer).not.toHaveBeenCalled();
  });

  it("Escape in a popover inside the dialog closes the popover alone", () => {
    const onRequestClose = vi.fn();
    const onPopoverClose = vi.fn();
    mounted = mount(
      <ModalDialog onRequestClose={onRequestClose}>
        <button>OK</button>
        <Popover onClose={onPopoverClose}>
          <button id="inside">Choice</button>
        </Popover>
      </ModalDialog>,
    );
    byId("inside").focus();
    key(byId("inside"), "Escape");
    expect(onPopoverClose).toHaveBeenCalledOnce();
    expect(onRequestClose).not.toHaveBeenCalled();
  });
});

describe("modal dialog Tab trap", () => {
  const three = (
    <>
      <button id="first">1</button>
      <button id="middle">2</button>
      <button id="last">3</button>
    </>
  );

  it.each([
    ["Tab on the last goes to the first", "last", false, "first", true],
    ["Shift+Tab on the first goes to the last", "first", true, "last", true],
    ["Shift+Tab on the dialog itself goes to the last", "dialog", true, "last", true],
    ["Tab in the middle moves normally", "middle", false, "middle", false],
    ["Shift+Tab in the middle moves normally", "middle", true, "middle", false],
  ])("%s", (_, from, shiftKey, expected, prevented) => {
    mounted = mount(<ModalDialog id="dialog">{three}</ModalDialog>);
    act(() => byId(from).focus());
    const event = key(byId(from), "Tab", { shiftKey });
    expect(document.activeElement?.id).toBe(expected);
    expect(event.defaultPrevented).toBe(prevented);
  });

  it.each([
    ["Tab from outside goes to the first", false, "first"],
    ["Shift+Tab from outside goes to the last", true, "last"],
  ])("%s", (_, shiftKey, expected) => {
    mounted = mount(
      <>
        <button id="behind">behind</button>
        <ModalDialog id="dialog">{three}</ModalDialog>
      </>,
    );
    act(() => byId("behind").focus());
    const event = key(byId("behind"), "Tab", { shiftKey });
    expect(document.activeElement?.id).toBe(expected);
    expect(event.defaultPrevented).toBe(true);
  });

  it("Tab from outside goes to the dialog on top only", () => {
    mounted = mount(
      <>
        <button id="behind">behind</button>
        <ModalDialog>
          <button id="under">under</button>
        </ModalDialog>
        <ModalDialog>{three}</ModalDialog>
      </>,
    );
    act(() => byId("behind").focus());
    key(byId("behind"), "Tab");
    expect(document.activeElement?.id).toBe("first");
    act(() => byId("behind").focus());
    key(byId("behind"), "Tab", { shiftKey: true });
    expect(document.activeElement?.id).toBe("last");
  });

  it("keeps the focus on a dialog with nothing focusable", () => {
    mounted = mount(<ModalDialog><p>Only text</p></ModalDialog>);
    const event = key(dialog(), "Tab");
    expect(document.activeElement).toBe(dialog());
    expect(event.defaultPrevented).toBe(true);
  });

  it("lets Tab leave a dialog that is not modal", () => {
    mounted = mount(<ModalDialog modal={false}>{three}</ModalDialog>);
    act(() => byId("last").focus());
    expect(key(byId("last"), "Tab").defaultPrevented).toBe(false);
  });
});

describe("confirm dialog", () => {
  it("focuses the confirming button and cancels on Escape or a press outside", () => {
    const onCancel = vi.fn();
    const onConfirm = vi.fn();
    mounted = mount(<ConfirmDialog title="Delete page?" confirmLabel="Delete" onConfirm={onConfirm} onCancel={onCancel} />);
    expect(document.activeElement?.textContent).toBe("Delete");
    key(document.activeElement!, "Escape");
    act(() => void document.querySelector(".dialog-overlay")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(onCancel).toHaveBeenCalledTimes(2);
    act(() => (document.activeElement as HTMLElement).click());
    expect(onConfirm).toHaveBeenCalledOnce();
  });

  it("cannot be closed while busy", () => {
    const onCancel = vi.fn();
    mounted = mount(<ConfirmDialog title="Saving" confirmLabel="OK" busy onConfirm={() => {}} onCancel={onCancel} />);
    key(dialog(), "Escape");
    act(() => void document.querySelector(".dialog-overlay")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(onCancel).not.toHaveBeenCalled();
  });
});
