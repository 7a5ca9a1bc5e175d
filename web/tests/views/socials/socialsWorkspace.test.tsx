// The workspace over a library's posts and Zernio's: what the header, the
// month and the inspector show, and the states with nothing to show.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SocialsWorkspace, type SocialsWorkspaceProps } from "../../../src/views/socials";
import { calendarItemsOf } from "../../../src/model/socials/workspace/inspector";
import type { LocalEntry } from "../../../src/model/socials/workspace/records";
import { mount, type Mounted } from "../../ui/dom";

const NOW = Date.parse("2026-07-01T10:00:00Z");
const ENTRIES: LocalEntry[] = [
  {
    filePath: "/lib/Launch.md",
    title: "Launch",
    record: { status: "scheduled", targets: [{ platform: "twitter", accountId: "acc-x" }, { platform: "linkedin", accountId: "acc-li" }], postId: "p1", scheduledFor: "2026-07-03T09:00:00", timezone: "Europe/Berlin", platformUrls: { twitter: "https://x.com/velmar/1" } },
  },
  { filePath: "/lib/Broken.md", title: "Broken", record: { status: "failed", targets: [], error: "Zernio said: Bearer sk_live_abcdef0123456789 is invalid" } },
];
const ACCOUNTS = [
  { _id: "acc-x", platform: "twitter" as const, username: "velmar", displayName: "Velmar" },
  { _id: "acc-li", platform: "linkedin" as const, displayName: "Velmar HQ", needsReconnection: true },
];

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});
const dialog = () => document.querySelector('[role="dialog"][aria-label="Socials workspace"]')!;
const click = (element: Element | null | undefined) => act(async () => (element as HTMLElement).click());
const buttonText = (text: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === text);

function show(patch: Partial<SocialsWorkspaceProps> = {}) {
  const props: SocialsWorkspaceProps = {
    items: calendarItemsOf(ENTRIES, "Europe/Berlin"),
    entries: ENTRIES,
    remote: [],
    accounts: ACCOUNTS,
    timezone: "Europe/Berlin",
    sync: "current",
    syncError: null,
    unavailable: null,
    now: () => NOW,
    onSync: vi.fn(),
    onClose: vi.fn(),
    onOpenFile: vi.fn(),
    openUrl: vi.fn(),
    ...patch,
  };
  mounted = mount(<SocialsWorkspace {...props} />);
  return props;
}

describe("the Socials workspace", () => {
  it("sums the posts up and places the scheduled one on its local day of the month", () => {
    show();
    expect(dialog().querySelector(".socials-workspace-sync")!.textContent).toBe("Up to date");
    expect([...dialog().querySelectorAll(".socials-workspace-summary > span")].map((chip) => [chip.textContent, chip.getAttribute("title")])).toEqual([
      ["2 total", null], ["Scheduled 1", "1 scheduled"], ["Failed 1", "1 failed"], ["1 issue", null],
    ]);
    expect(dialog().textContent).toContain("July 2026");
    const cells = [...dialog().querySelectorAll('[role="gridcell"]')];
    expect(cells).toHaveLength(42);
    expect(cells[0]!.getAttribute("data-day")).toBe("2026-06-29");
    expect(dialog().querySelector('[data-day="2026-07-03"] .socials-calendar-item')!.textContent).toBe("09:00 Launch");
    expect(dialog().querySelector(".socials-calendar-day--today")!.getAttribute("data-day")).toBe("2026-07-01");
  });

  it("inspects a post: its schedule, a row per account with the reconnect error, its link, and Open file", async () => {
    const props = show();
    await click(dialog().querySelector('[data-day="2026-07-03"] .socials-calendar-item'));
    const inspector = dialog().querySelector('section[aria-label="Inspector"]')!;
    expect(inspector.querySelector("h3")!.textContent).toBe("Launch");
    expect(inspector.textContent).toContain("Velmar file");
    expect([...inspector.querySelectorAll(".socials-delivery")].map((row) => row.className.replace("socials-delivery ", ""))).toEqual(["socials-status--scheduled", "socials-status--failed"]);
    expect(inspector.textContent).toContain("Velmar (@velmar)");
    expect(inspector.textContent).toContain("Account needs reconnection.");
    await click(buttonText("Open X delivery"));
    expect(props.openUrl).toHaveBeenCalledWith("https://x.com/velmar/1");
    await click(buttonText("Open file"));
    expect(props.onOpenFile).toHaveBeenCalledWith("/lib/Launch.md");
  });

  it("shows a post's error without the token it carried", async () => {
    show();
    await click([...dialog().querySelectorAll(".socials-recent-item")].find((b) => b.textContent?.startsWith("Broken")));
    const inspector = dialog().querySelector('section[aria-label="Inspector"]')!;
    expect(inspector.textContent).toContain("Zernio said: Bearer [redacted] is invalid");
    expect(inspector.textContent).not.toContain("abcdef0123456789");
    expect(inspector.textContent).toContain("No calendar schedule");
  });

  it.each([
    ["unavailable", { unavailable: "Connect Socials in Settings to use the workspace." }, ["Socials workspace unavailable", "Connect Socials in Settings to use the workspace."], "Unavailable"],
    ["loading with nothing yet", { items: [], entries: [], sync: "loading" as const }, ["Loading Socials workspace", "Collecting scheduled posts, delivery state, and analytics…"], "Loading…"],
    ["no posts", { items: [], entries: [] }, ["No social posts yet", "Schedule a post from a file’s Socials panel and it will appear here."], "Up to date"],
  ])("%s says so", (_, patch, texts, sync) => {
    show(patch);
    expect([...dialog().querySelectorAll(".socials-workspace-empty > *")].map((e) => e.textContent)).toEqual(texts);
    expect(dialog().querySelector(".socials-workspace-sync")!.textContent).toBe(sync);
  });

  it("steps through months and back to today's", async () => {
    show();
    await click(dialog().querySelector('[aria-label="Next month"]'));
    expect(dialog().textContent).toContain("August 2026");
    await click(dialog().querySelector('[aria-label="Previous month"]'));
    await click(dialog().querySelector('[aria-label="Previous month"]'));
    expect(dialog().textContent).toContain("June 2026");
    await click(buttonText("Today"));
    expect(dialog().textContent).toContain("July 2026");
  });
});
