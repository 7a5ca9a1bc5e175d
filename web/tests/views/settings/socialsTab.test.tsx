// The Socials tab over a store whose core is scripted: the key form and its
// Connect button, the connected form's settings and what they change.
import { NO_SOCIALS } from "../../stores/socials/fakeTransport";
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { makeZernioClient, SocialsGeneration, SocialsSettingsStore } from "../../../src/stores/socials";
import { NO_API_KEY, type SocialsTransport } from "../../../src/platform/native/socialsClient";
import { SocialsTab } from "../../../src/views/settings/SocialsTab";
import { mount, type Mounted, settle } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const STORED = { present: true, lastFour: "9f3a", storage: "keyring" };

async function show(present: boolean, settings: Record<string, unknown> = {}, profiles: unknown[] = []) {
  const transport: SocialsTransport = {
    ...NO_SOCIALS,
    request: vi.fn(async (_method: string, route: string) => ({
      status: 200,
      body: route === "/profiles" ? { profiles } : { accounts: [] },
      rateLimit: { remaining: null, resetAt: null, retryAfter: null },
    })),
    apiKeyStatus: async () => (present ? STORED : NO_API_KEY),
    setApiKey: async () => STORED,
    clearApiKey: async () => undefined,
  };
  const store = new SocialsSettingsStore(transport, makeZernioClient(transport), new SocialsGeneration());
  const onChange = vi.fn();
  mounted = mount(<SocialsTab active store={store} settings={settings} onChange={onChange} openUrl={vi.fn(async () => null)} />);
  await settle();
  return { store, onChange };
}

const button = (text: string) => [...mounted!.host.querySelectorAll("button")].find((b) => b.textContent === text);
const field = (label: string) => mounted!.host.querySelector<HTMLInputElement | HTMLSelectElement>(`[aria-label="${label}"]`);

function typeInto(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("without a key", () => {
  it("offers the key field, with Connect only for a key that is not blank", async () => {
    await show(false);
    const input = field("Zernio API key") as HTMLInputElement;
    expect(input.type).toBe("password");
    expect(input.placeholder).toBe("sk_…");
    expect(button("Connect")!.disabled).toBe(true);
    typeInto(input, "   ");
    expect(button("Connect")!.disabled).toBe(true);
    typeInto(input, "sk_abc");
    expect(button("Connect")!.disabled).toBe(false);
  });

  it("connects: the key leaves the field, Socials is switched on, and the status shows its last four", async () => {
    const { onChange } = await show(false);
    typeInto(field("Zernio API key") as HTMLInputElement, "sk_abc");
    await act(async () => button("Connect")!.click());
    await settle();
    expect(onChange).toHaveBeenCalledWith({ socialsEnabled: true });
    expect(mounted!.host.querySelector(".socials-key-status")?.textContent).toBe("Connected · sk_…9f3a");
    expect(field("Zernio API key")).toBeNull();
  });
});

describe("with a key", () => {
  it("shows the profile select only with more than one profile, and stores All profiles as none", async () => {
    const { store, onChange } = await show(true, { socialsProfileId: "p2" }, [{ _id: "p1", name: "Main" }, { _id: "p2" }]);
    expect(field("Profile")).toBeNull();
    await act(async () => store.testConnection({ profileId: "p2", change: onChange }));
    const select = field("Profile") as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(["All profiles", "Main", "p2"]);
    expect(select.value).toBe("p2");
    act(() => {
      select.value = "";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(onChange).toHaveBeenLastCalledWith({ socialsProfileId: null });
  });

  it.each([
    ["an emptied time falls back to nine", "", { socialsDefaultTime: "09:00" }],
    ["a time is kept", "07:30", { socialsDefaultTime: "07:30" }],
  ])("default post time: %s", async (_, typed, patch) => {
    const { onChange } = await show(true, { socialsDefaultTime: "10:00" });
    typeInto(field("Default post time") as HTMLInputElement, typed);
    expect(onChange).toHaveBeenLastCalledWith(patch);
  });

  it("offers the four sync intervals, and a stored one outside them as itself", async () => {
    await show(true, { socialsSyncMinutes: 30 });
    expect([...(field("Sync every") as HTMLSelectElement).options].map((o) => o.textContent)).toEqual(["1 minute", "5 minutes", "15 minutes", "30 minutes", "1 hour"]);
    expect(mounted!.host.querySelector(".socials-connection")?.textContent).toBe("Not checked yet");
  });
});
