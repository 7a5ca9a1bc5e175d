// Settings ▸ Skool and the connect dialog over a scripted core, with the
// app's settings held as the frame holds them: sign-in and its outcome,
// communities added with Enter, chosen and removed, the channel stored on
// leaving its field, and Skool's texts shown only as text.
import { act, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { SkoolCommunity, SkoolTransport } from "../../../src/platform/native/skoolClient";
import { SkoolTransportError } from "../../../src/platform/native/skoolClient";
import { SkoolConnectionStore } from "../../../src/stores/skool";
import { SkoolTab } from "../../../src/views/settings/SkoolTab";
import { SkoolConnectDialog, skoolHost } from "../../../src/views/skool";
import { fakeSkool } from "../../stores/skool/fakeSkool";
import { key, mount, type Mounted, settle } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const HOSTILE: SkoolCommunity = { id: "g9", name: '<img src=x onerror="window.hit=1">', slug: "odd" };
const MAKERS: SkoolCommunity = { id: "g1", name: "Makers", slug: "makers" };

async function show(view: "tab" | "dialog", initial: Record<string, unknown>, patch: Partial<SkoolTransport> = {}) {
  const core = fakeSkool(patch);
  const store = new SkoolConnectionStore(core.transport);
  const changes: Record<string, unknown>[] = [];
  const onClose = vi.fn();
  function Frame() {
    const [settings, setSettings] = useState<Record<string, unknown>>({ skoolEnabled: true, ...initial });
    const onChange = (next: Record<string, unknown>) => {
      changes.push(next);
      setSettings((current) => ({ ...current, ...next }));
    };
    return view === "tab" ? (
      <SkoolTab active store={store} settings={settings} onChange={onChange} openUrl={vi.fn(async () => null)} />
    ) : (
      <SkoolConnectDialog store={store} host={skoolHost(settings, onChange)} onClose={onClose} />
    );
  }
  mounted = mount(<Frame />);
  await act(async () => void (await store.follow()));
  await settle();
  return { core, store, changes, onClose };
}

const root = () => document.body;
const button = (text: string) => [...root().querySelectorAll("button")].find((b) => b.textContent === text);
const field = (label: string) => root().querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
const text = () => root().textContent ?? "";

function typeInto(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const signedIn = { sessionStatus: async () => ({ present: true, userName: "Ada" }) };

describe("Settings ▸ Skool", () => {
  it("says how to turn posting on while it is off", async () => {
    await show("tab", { skoolEnabled: false });
    expect(text()).toContain("Skool posting is off. Turn it on in the Velmar menu.");
    expect(button("Connect")).toBeUndefined();
  });

  it("waits for the sign-in window, then shows the account it signed in", async () => {
    const { core } = await show("tab", {});
    expect(root().querySelector(".skool-session")?.textContent).toBe("Not connected");
    act(() => button("Connect")!.click());
    await settle();
    expect(root().querySelector(".skool-session")?.textContent).toBe("Waiting for sign-in…");
    expect(button("Connect")!.disabled).toBe(true);
    act(() => core.connected("Ada"));
    expect(root().querySelector(".skool-session")?.textContent).toBe("Connected · Ada");
    expect(text()).toContain("No communities added yet.");
  });

  it("shows a failed sign-in as an alert", async () => {
    const { core } = await show("tab", {});
    act(() => button("Connect")!.click());
    act(() => core.failed("Skool did not accept that session. Connect again."));
    expect(root().querySelector('[role="alert"]')?.textContent).toBe("Skool did not accept that session. Connect again.");
    expect(button("Connect")!.disabled).toBe(false);
  });

  it("adds with Enter and clears the field, keeps it on failure with the reason, and shows Skool's names as text", async () => {
    let answer: () => Promise<SkoolCommunity> = async () => HOSTILE;
    const { changes } = await show("tab", { skoolCommunities: [MAKERS], skoolCommunityId: "g1" }, { ...signedIn, findCommunity: () => answer() });
    const input = field("Skool community URL or name");
    typeInto(input, "odd");
    act(() => void key(input, "Enter"));
    await settle();
    expect(input.value).toBe("");
    expect(changes).toEqual([{ skoolCommunities: [MAKERS, HOSTILE], skoolCommunityId: "g9" }]);
    expect(root().querySelector("img")).toBeNull();
    expect(root().querySelector(`button[aria-label='Remove ${HOSTILE.name}']`)).not.toBeNull();
    const checked = root().querySelector<HTMLInputElement>('input[type="radio"]:checked')!;
    expect(checked.closest("label")!.textContent).toBe(HOSTILE.name);

    answer = async () => Promise.reject(new SkoolTransportError("invalid_path", "No Skool community called “nope”. Check the URL.", "Find Skool community"));
    typeInto(input, "nope");
    act(() => button("Add")!.click());
    await settle();
    expect(input.value).toBe("nope");
    expect(root().querySelector('[role="alert"]')?.textContent).toBe("No Skool community called “nope”. Check the URL.");
  });

  it("chooses and removes communities", async () => {
    const { changes } = await show("tab", { skoolCommunities: [MAKERS, HOSTILE], skoolCommunityId: "g9" }, signedIn);
    const radios = root().querySelectorAll<HTMLInputElement>('input[type="radio"]');
    act(() => radios[0]!.click());
    act(() => root().querySelector<HTMLButtonElement>("button[aria-label='Remove Makers']")!.click());
    expect(changes).toEqual([{ skoolCommunityId: "g1" }, { skoolCommunities: [HOSTILE], skoolCommunityId: "g9" }]);
  });

  it.each([
    ["stores the address trimmed", "  https://www.youtube.com/@ada  ", "https://www.youtube.com/@ada"],
    ["clears it when emptied", "", null],
  ])("on leaving the channel field %s", async (_, typed, stored) => {
    const { changes } = await show("tab", { skoolYouTubeChannel: "https://www.youtube.com/@old" }, signedIn);
    const input = field("YouTube channel");
    expect(input.value).toBe("https://www.youtube.com/@old");
    typeInto(input, typed);
    expect(changes).toEqual([]);
    act(() => input.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(changes).toEqual([{ skoolYouTubeChannel: stored }]);
  });
});

describe("Connect Skool community", () => {
  it("signs in through Skool's window and then offers where to post", async () => {
    const { core, onClose } = await show("dialog", { skoolCommunities: [MAKERS], skoolCommunityId: "g1" });
    expect(text()).toContain("Your Skool password is typed into Skool, never into Velmar.");
    expect(text()).toContain("The session is stored in the keyring");
    act(() => button("Log in to Skool")!.click());
    await settle();
    expect(button("Waiting…")!.disabled).toBe(true);
    expect(text()).toContain("Waiting for you to finish signing in…");
    act(() => core.connected("Ada"));
    expect(text()).toContain("Signed in as Ada");
    expect(text()).toContain("Post to");
    expect(text()).toContain("You can only post where your Skool account already has permission to post.");
    act(() => button("Done")!.click());
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("says only “Signed in” without a user name, and disconnects", async () => {
    const disconnect = vi.fn(async () => undefined);
    await show("dialog", {}, { sessionStatus: async () => ({ present: true, userName: "" }), disconnect });
    expect(root().querySelector(".skool-signed-in span")?.textContent).toBe("Signed in");
    act(() => button("Disconnect")!.click());
    await settle();
    expect(disconnect).toHaveBeenCalledTimes(1);
    expect(button("Log in to Skool")).toBeDefined();
  });
});
