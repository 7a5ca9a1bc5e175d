import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { UpdateStatusStore, type UpdateStatus } from "../../../src/stores/updates";
import { HOVER_OPEN_MS, UserMenu } from "../../../src/views/userMenu/UserMenu";
import { CloudAccountStore } from "../../../src/stores/cloudAccount";
import { ProfileDialog } from "../../../src/views/userMenu/ProfileDialog";
import { png, jpeg } from "../../model/profile/images";
import { key, mount, type Mounted, settle } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

function store(status: Partial<UpdateStatus>) {
  const full = { current: "0.3.1", configured: true, available: null, installed: false, checkedAt: null, error: null, ...status };
  const updates = new UpdateStatusStore({
    status: async () => full,
    check: async () => full,
    install: async () => null,
    listen: async () => () => undefined,
    requestClose: async () => undefined,
  });
  updates.start();
  return updates;
}

function menu(status: Partial<UpdateStatus> = {}, name = "Ada Lovelace", cloudAccount?: CloudAccountStore) {
  const props = {
    ...(cloudAccount ? { cloudAccount } : {}),
    profile: { displayName: name, avatarDataUrl: null },
    onProfileChange: vi.fn(),
    updates: store(status),
    onOpenSettings: vi.fn(),
    onToday: vi.fn(),
    onFileManager: vi.fn(),
  };
  mounted = mount(<UserMenu {...props} />);
  return props;
}

const offer = { version: "0.4.0", notes: "", date: null };
const items = () => [...document.querySelectorAll('[role="menu"] button')].map((b) => b.textContent);

describe("the user menu", () => {
  it.each([
    ["an offered update", { available: offer }, "Update available: Velmar 0.4.0"],
    ["an update already installed", { available: offer, installed: true }, null],
    ["nothing offered", {}, null],
  ])("shows the Update pill for %s", async (_, status, label) => {
    const props = menu(status);
    await settle();
    const pill = document.querySelector<HTMLButtonElement>(".user-pill--update");
    expect(pill?.getAttribute("aria-label") ?? null).toBe(label);
    if (!pill) return;
    expect(pill.title).toBe("Velmar 0.4.0 is available");
    act(() => pill.click());
    expect(props.onOpenSettings).toHaveBeenCalledWith("general");
  });

  it("names the trigger after the profile, and opens from the keyboard with its items", async () => {
    const props = menu({}, "  ");
    const trigger = document.querySelector<HTMLButtonElement>(".user-menu-trigger")!;
    expect(trigger.getAttribute("aria-label")).toBe("Open user menu for Your profile");
    expect(trigger.textContent).toBe("MEYour profile");
    key(trigger, "ArrowDown");
    expect(items()).toEqual(["Edit profile", "People & permissions", "Today", "File Manager", "Settings"]);
    act(() => (document.querySelectorAll<HTMLButtonElement>('[role="menu"] button')[4]!).click());
    expect(props.onOpenSettings).toHaveBeenCalledWith();
    expect(items()).toEqual([]);
  });

  it.each([
    ["a click", (trigger: HTMLElement) => act(() => trigger.click())],
    ["Arrow Down", (trigger: HTMLElement) => void key(trigger, "ArrowDown")],
  ])("opened by %s as the pointer arrives and picked at once, stays closed when the hover delay runs out", (_, open) => {
    vi.useFakeTimers();
    try {
      const props = menu();
      const trigger = document.querySelector<HTMLButtonElement>(".user-menu-trigger")!;
      act(() => void trigger.dispatchEvent(new MouseEvent("mouseover", { bubbles: true, relatedTarget: document.body })));
      open(trigger);
      act(() => (document.querySelectorAll<HTMLButtonElement>('[role="menu"] button')[4]!).click());
      expect(props.onOpenSettings).toHaveBeenCalledTimes(1);
      act(() => void vi.advanceTimersByTime(HOVER_OPEN_MS * 2));
      // A menu opened again by itself would take the next Escape or press meant for what was picked.
      expect(items()).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("opens by itself once the pointer rests on it", () => {
    vi.useFakeTimers();
    try {
      menu();
      const trigger = document.querySelector<HTMLButtonElement>(".user-menu-trigger")!;
      act(() => void trigger.dispatchEvent(new MouseEvent("mouseover", { bubbles: true, relatedTarget: document.body })));
      act(() => void vi.advanceTimersByTime(HOVER_OPEN_MS - 1));
      expect(items()).toEqual([]);
      act(() => void vi.advanceTimersByTime(1));
      expect(items()).toContain("Settings");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the user menu's Cloud account entry", () => {
  it("shows the account's state, refreshed on opening, and opens the Cloud tab", async () => {
    const status = vi.fn(async () => ({ phase: "working", attemptId: "0f8fad5b-d9cb-469f-a165-70867728950e", stage: "restoring" }));
    const account = new CloudAccountStore({ status, start: vi.fn(), cancel: vi.fn(), signOut: vi.fn() });
    const props = menu({}, "Ada", account);
    key(document.querySelector<HTMLButtonElement>(".user-menu-trigger")!, "ArrowDown");
    await settle();
    expect(status).toHaveBeenCalledTimes(1);
    expect(items()).toEqual(["Edit profile", "People & permissions", "Cloud account · Checking", "Today", "File Manager", "Settings"]);
    const entry = document.querySelectorAll<HTMLButtonElement>('[role="menu"] button')[2]!;
    expect(entry.querySelector("span")!.title).toBe("Checking saved sign in…");
    act(() => entry.click());
    expect(props.onOpenSettings).toHaveBeenCalledWith("cloud");
  });
});

describe("the profile dialog", () => {
  function dialog(decode = vi.fn(async (_blob: Blob) => ({ width: 8, height: 8, close: vi.fn() }) as unknown as ImageBitmap)) {
    const onSave = vi.fn();
    mounted = mount(<ProfileDialog profile={{ displayName: "Ada", avatarDataUrl: null }} onSave={onSave} onCancel={vi.fn()} decode={decode} />);
    return { onSave, decode };
  }
  const choose = async (bytes: Uint8Array, name = "photo.png") => {
    const input = document.querySelector<HTMLInputElement>('input[type="file"]')!;
    Object.defineProperty(input, "files", { configurable: true, value: [new File([bytes as BlobPart], name)] });
    await act(async () => void input.dispatchEvent(new Event("change", { bubbles: true })));
    await settle();
  };
  const alert = () => document.querySelector('[role="alert"]')?.textContent ?? null;

  it.each([
    ["an animated PNG", png(8, 8, true), "Choose a still image; animated images aren't supported."],
    ["a 20,000 by 100 PNG", png(20000, 100), "That image has dimensions that are too large to process safely."],
    ["an SVG named like a PNG", new TextEncoder().encode("<svg xmlns='http://www.w3.org/2000/svg'/>".padEnd(64)), "Choose a valid JPEG, PNG, or WebP image."],
    ["an empty file", new Uint8Array(), "Velmar couldn't read that image."],
  ])("refuses %s before anything decodes it", async (_, bytes, message) => {
    const { decode } = dialog();
    await choose(bytes);
    expect(alert()).toBe(message);
    expect(decode).not.toHaveBeenCalled();
  });

  it("refuses a picture whose decoded size is not what its header said, and releases it", async () => {
    const close = vi.fn();
    dialog(vi.fn(async () => ({ width: 9, height: 8, close }) as unknown as ImageBitmap));
    await choose(png(8, 8));
    expect(alert()).toBe("Velmar couldn't verify that image.");
    expect(close).toHaveBeenCalled();
  });

  it("releases a picture whose decoding ends after the dialog closed", async () => {
    const close = vi.fn();
    let finish!: (bitmap: ImageBitmap) => void;
    dialog(vi.fn(() => new Promise<ImageBitmap>((resolve) => (finish = resolve))));
    await choose(png(8, 8));
    mounted!.unmount();
    mounted = undefined;
    await act(async () => finish({ width: 8, height: 8, close } as unknown as ImageBitmap));
    await settle();
    expect(close).toHaveBeenCalledTimes(1);
  });

  it("decodes by the type its bytes show, never the file's own claim, then opens the crop", async () => {
    const { decode } = dialog(vi.fn(async (_blob: Blob) => ({ width: 640, height: 480, close: vi.fn() }) as unknown as ImageBitmap));
    await choose(jpeg(640, 480), "photo.png");
    expect(decode.mock.calls[0]![0].type).toBe("image/jpeg");
    expect(document.querySelector('[aria-label="Position your photo"]')).not.toBeNull();
  });

  it("needs a name to save, and saves it trimmed", () => {
    const { onSave } = dialog();
    const field = document.querySelector<HTMLInputElement>('input[type="text"]')!;
    const save = () => act(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Save profile")!.click());
    const type = (text: string) =>
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, text);
        field.dispatchEvent(new Event("input", { bubbles: true }));
      });
    type("   ");
    save();
    expect(alert()).toBe("Enter a name for your profile.");
    type("  Ada  ");
    save();
    expect(onSave).toHaveBeenCalledWith({ displayName: "Ada", avatarDataUrl: null });
  });
});
