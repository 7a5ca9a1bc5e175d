// One Escape is handled once: whatever closes on it keeps it from the frame's
// key dispatcher, so closing a dialog, menu or popover never also switches the
// view. Each layer here goes away inside its own close (as a real key press
// lets the page re-render between listeners), so a layer that let the key
// through would be gone by the time the dispatcher looks for it.
import { act, useState, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createKeyDispatcher } from "../../../src/app/navigation";
import { ShortcutBindings } from "../../../src/stores/shortcuts";
import { ConfirmDialog, ContextMenu, DialogOverlay, MenuItem, ModalDialog, Popover } from "../../../src/ui";
import { mount, type Mounted } from "../../ui/dom";

/** A layer drawn with its close handler and whatever opened inside it. */
type Layer = (close: () => void, inside?: ReactNode) => ReactNode;

const LAYERS: [string, Layer][] = [
  ["a dialog over the page", (close, inside) => <DialogOverlay aria-label="Settings" onRequestClose={close}><button>General</button>{inside}</DialogOverlay>],
  ["a confirmation", (close) => <ConfirmDialog title="Delete?" confirmLabel="Delete" onConfirm={() => undefined} onCancel={close} />],
  ["a dialog beside the page", (close) => <ModalDialog modal={false} aria-label="File Manager" onRequestClose={close}><button>Connect Files</button></ModalDialog>],
  ["a context menu", (close) => <ContextMenu x={10} y={10} onClose={close}><MenuItem onSelect={() => undefined}>Rename</MenuItem></ContextMenu>],
  ["a context menu without a focused item", (close) => <ContextMenu x={10} y={10} focusInitialItem={false} onClose={close}><MenuItem onSelect={() => undefined}>Rename</MenuItem></ContextMenu>],
  ["a popover", (close) => <Popover aria-label="Options" onClose={close}><button autoFocus>Hide done</button></Popover>],
];

let mounted: Mounted | undefined;
let escapes: number;
let stop: () => void;

beforeEach(() => {
  escapes = 0;
  const bindings = new ShortcutBindings();
  const none = () => undefined;
  // The frame installs its dispatcher at start, before any layer opens; it looks at the page's own overlays.
  const listener = createKeyDispatcher({
    matches: (event, id) => bindings.matchesAction(event, id),
    inRepair: () => false,
    back: none,
    forward: none,
    toggleLast: none,
    switchMode: none,
    openSettings: none,
    toggleSidebar: none,
    newFile: none,
    newestEntry: () => undefined,
    changePending: () => false,
    runHistory: none,
    runEditorHistory: () => false,
    editorShowsDocument: () => false,
    leaveEditor: none,
    dismissErrorToast: () => false,
    escapeAction: () => void escapes++,
  });
  document.addEventListener("keydown", listener);
  stop = () => document.removeEventListener("keydown", listener);
});
afterEach(() => {
  stop();
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = "";
});

/** Escape where the focus is, as the keyboard sends it. */
const pressEscape = () =>
  act(() => {
    const at = document.activeElement ?? document.body;
    at.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", code: "Escape", bubbles: true, cancelable: true }));
  });

function Closing({ layers, closed }: { layers: Layer[]; closed: string[] }) {
  const [open, setOpen] = useState(layers.map(() => true));
  const closer = (index: number) => () => {
    closed.push(String(index));
    flushSync(() => setOpen((now) => now.map((shown, i) => shown && i !== index)));
  };
  // Later layers sit inside earlier ones, as a popover opened in a dialog.
  return layers.reduceRight<ReactNode>((inner, layer, index) => (open[index] ? layer(closer(index), inner) : inner), null);
}

describe("Escape that closes a layer", () => {
  it.each(LAYERS)("closes %s and goes no further; the next Escape is the frame's", (_, layer) => {
    const closed: string[] = [];
    document.body.appendChild(document.createElement("button")).focus();
    mounted = mount(<Closing layers={[layer]} closed={closed} />);
    expect(document.querySelector('[aria-modal="true"], [role="dialog"], [role="menu"], .popover')).not.toBeNull();

    pressEscape();
    expect(closed).toEqual(["0"]);
    expect(document.querySelector('[aria-modal="true"], [role="dialog"], [role="menu"], .popover')).toBeNull();
    expect(escapes).toBe(0);

    // With nothing open the key is the frame's again: the dispatcher was listening all along.
    pressEscape();
    expect(escapes).toBe(1);
  });

  it("closes a popover inside Settings first, then Settings, then switches the view", () => {
    const closed: string[] = [];
    const settings = LAYERS[0]![1];
    const options: Layer = (close) => <Popover aria-label="Theme" onClose={close}><button autoFocus>Classic</button></Popover>;
    mounted = mount(<Closing layers={[settings, options]} closed={closed} />);
    // The dialog sees the popover's key on its way out and leaves it to the popover.
    expect(document.activeElement?.closest(".popover")).not.toBeNull();

    pressEscape();
    expect(closed).toEqual(["1"]);
    expect(escapes).toBe(0);
    document.querySelector<HTMLElement>('[role="dialog"] button')!.focus();
    pressEscape();
    expect(closed).toEqual(["1", "0"]);
    expect(escapes).toBe(0);
    pressEscape();
    expect(escapes).toBe(1);
  });
});
