import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SettingsDialog, type SettingsDialogProps } from "../../../src/views/settings";
import { tabForKey, visibleTabs } from "../../../src/views/settings/tabs";
import { key, mount, type Mounted, settle } from "../../ui/dom";
import { fakeDataProps, fakeServices } from "./fakeServices";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.useRealTimers();
});

function open(patch: Partial<SettingsDialogProps> = {}) {
  const { services, emit } = fakeServices();
  const props: SettingsDialogProps = {
    settings: {},
    onChange: vi.fn(),
    request: { tab: null, counter: 0 },
    onClose: vi.fn(),
    services,
    lockedFilesSupported: false,
    onHomeFolderChosen: vi.fn(),
    ...fakeDataProps(),
    ...patch,
  };
  mounted = mount(<SettingsDialog {...props} />);
  return { props, services, emit };
}

const selected = () => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent;
const visiblePanel = () => document.querySelector('[role="tabpanel"]:not([hidden])')?.id;
const button = (text: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === text)!;

describe("tabs", () => {
  const all = visibleTabs({ lockedFilesSupported: true, skoolEnabled: true });
  it.each([
    ["general", "ArrowDown", "appearance"],
    ["license", "ArrowDown", "general"],
    ["general", "ArrowUp", "license"],
    ["cloud", "Home", "general"],
    ["general", "End", "license"],
    ["general", "Enter", null],
  ] as const)("from %s, %s goes to %s", (from, pressed, to) => {
    expect(tabForKey(all, from, pressed)).toBe(to);
  });

  it("shows Privacy and Skool only when the frame says so", () => {
    expect(visibleTabs({ lockedFilesSupported: false, skoolEnabled: false })).toEqual([
      "general", "appearance", "shortcuts", "voice", "data", "cloud", "calendar", "socials", "license",
    ]);
  });

  it("moves by keyboard in the tab list, focusing the tab it selects, and shows only its panel", async () => {
    open();
    await settle();
    expect(selected()).toBe("General");
    key(document.activeElement!, "ArrowUp");
    expect(selected()).toBe("License");
    expect((document.activeElement as HTMLElement).textContent).toBe("License");
    expect(visiblePanel()).toBe("settings-panel-license");
    expect(document.querySelectorAll('[role="tabpanel"]').length).toBe(9);
  });

  it("follows each new tab request; a request for Skool while it is off ends on General", async () => {
    const first = open({ request: { tab: "shortcuts", counter: 1 } });
    expect(selected()).toBe("Shortcuts");
    mounted!.render(<SettingsDialog {...first.props} request={{ tab: "skool", counter: 2 }} />);
    await settle();
    expect(selected()).toBe("General");
    mounted!.render(<SettingsDialog {...first.props} request={{ tab: null, counter: 3 }} />);
    expect(selected()).toBe("General");
  });
});

describe("closing", () => {
  it.each([
    ["Escape", () => key(document.querySelector('[role="dialog"]')!, "Escape")],
    ["the backdrop", () => act(() => void document.querySelector(".dialog-overlay")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })))],
    ["Close", () => act(() => button("Close").click())],
  ])("%s closes, but not while a transfer inspects an archive", async (_, press) => {
    const idle = open();
    press();
    expect(idle.props.onClose).toHaveBeenCalledTimes(1);
    mounted!.unmount();
    const busy = open(fakeDataProps({ transfer: "inspecting" }));
    press();
    expect(busy.props.onClose).not.toHaveBeenCalled();
    expect(document.querySelector(".settings-blocker")?.textContent).toBe("Preparing transfer...");
    expect(document.querySelector(".settings-body")?.hasAttribute("inert")).toBe(true);
  });
});

describe("updates", () => {
  it("checks on every visit; Check Now reads Checking… for at least 600 ms, then Up to Date", async () => {
    vi.useFakeTimers();
    const { services } = open();
    await settle();
    expect(services.updates.state.status?.checkedAt).toBe(1);
    const check = vi.mocked((services.updates as any).port.check);
    expect(check).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".settings-update-title")?.textContent).toBe("Velmar 0.3.1 is up to date");
    const label = () => document.querySelector(".settings-check-label:not([hidden])")?.textContent;
    act(() => document.querySelector<HTMLButtonElement>(".settings-check-button")!.click());
    await settle();
    expect(label()).toBe("Checking…");
    await act(async () => void vi.advanceTimersByTime(599));
    expect(label()).toBe("Checking…");
    await act(async () => void vi.advanceTimersByTime(1));
    await settle();
    expect(label()).toBe("Up to Date");
    expect(check).toHaveBeenCalledTimes(2);
  });

  it("drops the result of a check when the tab was left meanwhile", async () => {
    vi.useFakeTimers();
    open();
    await settle();
    const label = () => document.querySelector(".settings-check-label:not([hidden])")?.textContent;
    act(() => document.querySelector<HTMLButtonElement>(".settings-check-button")!.click());
    await settle();
    act(() => button("Appearance").click());
    await act(async () => void vi.advanceTimersByTime(1000));
    act(() => button("General").click());
    await settle();
    expect(label()).toBe("Check Now");
  });
});

describe("AI control", () => {
  it("ignores a status older than the last applied one", async () => {
    const { emit } = open();
    await settle();
    const line = () => [...document.querySelectorAll(".settings-muted")].map((p) => p.textContent).find((t) => /AI control|Ready|Waiting/.test(t ?? ""));
    expect(line()).toBe("AI control is off.");
    act(() => emit("mcp-status", { supported: true, enabled: true, ready: true, epoch: 3 }));
    expect(line()).toBe("Ready for a local MCP client.");
    act(() => emit("mcp-status", { supported: true, enabled: false, ready: false, epoch: 2 }));
    expect(line()).toBe("Ready for a local MCP client.");
  });
});

describe("how an MCP client connects", () => {
  const SOCKET = "/run/user/1000/velmar/bridge.sock";
  const lines = () => [...document.querySelectorAll(".settings-copy-line")].map((line) => [line.querySelector(".settings-row-label")?.textContent, line.querySelector("code")?.textContent]);

  it.each([
    ["a plain path", "/opt/velmar/velmar", "/opt/velmar/velmar"],
    ["a path with spaces", "/home/ada/My Apps/velmar", "'/home/ada/My Apps/velmar'"],
    ["a path with a quote", "/home/ada/Ada's/velmar", `'/home/ada/Ada'\\''s/velmar'`],
  ])("shows the core's command line and socket, %s quoted as a shell needs", async (_, command, shown) => {
    const { services } = fakeServices();
    services.mcp.connection = async () => ({ command, args: ["--mcp-stdio", "--socket", SOCKET], socketPath: SOCKET });
    open({ services });
    await settle();
    expect(lines()).toEqual([
      ["Client command", `${shown} --mcp-stdio --socket ${SOCKET}`],
      ["Socket", SOCKET],
    ]);
  });

  it("copies each text exactly, and says so when the clipboard refuses", async () => {
    const writeText = vi.fn(async (_text: string) => undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    try {
      open();
      await settle();
      await act(async () => document.querySelector<HTMLButtonElement>('[aria-label="Copy client command"]')!.click());
      expect(writeText).toHaveBeenLastCalledWith(`/opt/velmar/velmar --mcp-stdio --socket ${SOCKET}`);
      expect(document.querySelector('[aria-label="Copy client command"]')?.textContent).toBe("Copied");
      writeText.mockRejectedValueOnce(new Error("denied"));
      await act(async () => document.querySelector<HTMLButtonElement>('[aria-label="Copy socket"]')!.click());
      expect(writeText).toHaveBeenLastCalledWith(SOCKET);
      expect(document.querySelector('[role="alert"]')?.textContent).toBe("Couldn't copy. Select the text to copy it.");
    } finally {
      Reflect.deleteProperty(navigator, "clipboard");
    }
  });

  it.each([
    ["a failed command", () => Promise.reject({ code: "io_error", message: "no /proc" })],
    ["an answer without arguments", async () => ({ command: "/opt/velmar/velmar", socketPath: SOCKET })],
  ])("shows no connection after %s", async (_, connection) => {
    const { services } = fakeServices();
    services.mcp.connection = connection;
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    open({ services });
    await settle();
    expect(lines()).toEqual([]);
    logged.mockRestore();
  });
});

describe("the floating bubble switch", () => {
  it("is not drawn while its state is unknown, and an event during the request wins over the answer", async () => {
    let answer!: (value: unknown) => void;
    const { services, emit } = fakeServices();
    services.bubble.enabled = () => new Promise((resolve) => (answer = resolve));
    mounted = mount(<SettingsDialog settings={{}} onChange={vi.fn()} request={{ tab: null, counter: 0 }} onClose={vi.fn()} services={services} lockedFilesSupported={false} onHomeFolderChosen={vi.fn()} {...fakeDataProps()} />);
    await settle();
    const bubble = () => document.querySelector('[aria-label="Show floating bubble when Velmar is hidden"]');
    expect(bubble()).toBeNull();
    act(() => emit("bubble-enabled-changed", { enabled: true }));
    await act(async () => answer(false));
    expect(bubble()?.getAttribute("aria-checked")).toBe("true");
  });
});

describe("the Calendar tab", () => {
  it("shows the access line for each status; once authorised, an invalid time zone returns to the saved one", async () => {
    const { services } = fakeServices();
    services.calendar.status = async () => "denied";
    const props = { settings: { calendarEnabled: true, calendarTimezone: "Europe/Warsaw" }, onChange: vi.fn(), request: { tab: "calendar" as const, counter: 1 }, onClose: vi.fn(), services, lockedFilesSupported: false, onHomeFolderChosen: vi.fn(), ...fakeDataProps() };
    mounted = mount(<SettingsDialog {...props} />);
    await settle();
    expect(document.querySelector("#settings-panel-calendar .settings-row-label")?.textContent).toMatch(/^Calendar access denied\./);
    expect(button("Check Again")).toBeDefined();
    mounted.unmount();

    services.calendar.status = async () => "authorized";
    mounted = mount(<SettingsDialog {...props} />);
    await settle();
    const zone = document.querySelector<HTMLInputElement>('[aria-label="Timezone"]')!;
    const type = (text: string) =>
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(zone, text);
        zone.dispatchEvent(new Event("input", { bubbles: true }));
      });
    type("Mars/Olympus");
    act(() => zone.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(zone.value).toBe("Europe/Warsaw");
    expect(props.onChange).not.toHaveBeenCalled();
    type(" Europe/Warsaw ");
    act(() => zone.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(zone.value).toBe("Europe/Warsaw");
    expect(props.onChange).not.toHaveBeenCalled();
    type(" Asia/Tokyo ");
    act(() => zone.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(props.onChange).toHaveBeenCalledWith({ calendarTimezone: "Asia/Tokyo" });
    expect(zone.value).toBe("Asia/Tokyo");
  });
});

describe("the Voice tab", () => {
  it("says what a core without narration means, never the command's name", async () => {
    const { services } = fakeServices();
    services.narration.status = async () => Promise.reject({ code: "unsupported", message: "narration_status is not available in this build" });
    open({ services, request: { tab: "voice", counter: 1 } });
    await settle();
    const panel = document.querySelector("#settings-panel-voice")!;
    expect(panel.textContent).not.toContain("narration_status");
    expect(panel.querySelector('[role="alert"]')?.textContent).toBe("This isn't supported on this computer.");
  });
});

describe("the Cloud tab", () => {
  it("shows what a core without cloud accounts answers: being prepared, the status failure and no way to sign in", async () => {
    open({ request: { tab: "cloud", counter: 0 } });
    await settle();
    const panel = document.querySelector("#settings-panel-cloud")!;
    expect(panel.querySelector(".cloud-account-status")!.textContent).toBe("Account sign-in is being prepared.");
    expect(panel.querySelector('[role="alert"]')!.textContent).toBe("Account status is unavailable. Try again.");
    expect(button("Sign in").disabled).toBe(true);
    expect(button("Check account").disabled).toBe(false);
  });
});

describe("the License tab", () => {
  it("filters by every word over name, version, licence and ecosystem", async () => {
    const { filterPackages, parseLicenseList } = await import("../../../src/views/settings/licenses");
    const list = parseLicenseList({
      packages: [
        { name: "react", version: "19.2.4", ecosystem: "npm", license: "MIT", url: "u", texts: [0, 7] },
        { name: "zod", version: "4.6.7", ecosystem: "npm", license: "MIT", url: "u", texts: [0] },
        { name: "boost", version: "1.81", ecosystem: "debian", license: "BSL-1.0", url: "u", texts: [] },
      ],
      texts: ["MIT text"],
    });
    expect(list.packages[0]!.texts).toEqual([0]);
    const names = (filter: string) => filterPackages(list.packages, filter).map((p) => p.name);
    expect([names("mit javascript"), names("  "), names("MIT 4.6"), names("debian bsl"), names("gpl")]).toEqual([
      ["react", "zod"], ["react", "zod", "boost"], ["zod"], ["boost"], [],
    ]);
  });
});

describe("the Browser section", () => {
  const browserSection = () => [...document.querySelectorAll(".settings-section")].find((section) => section.querySelector("h3")?.textContent === "Browser");

  it("shows only where browser settings can be opened, and its button hands over to them", async () => {
    open();
    await settle();
    expect(browserSection()).toBeUndefined();
    mounted!.unmount();
    const onOpenBrowserSettings = vi.fn();
    open({ onOpenBrowserSettings });
    await settle();
    expect(browserSection()?.textContent).toContain("In the Browser, under ⋯ in the address bar");
    act(() => button("Open Browser settings").click());
    expect(onOpenBrowserSettings).toHaveBeenCalledTimes(1);
  });
});
