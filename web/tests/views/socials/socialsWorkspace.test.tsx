// The workspace over a library's posts and Zernio's: what the header, the
// month and the inspector show, and the states with nothing to show.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SocialsWorkspace, type SocialsWorkspaceProps } from "../../../src/views/socials";
import { calendarItemsOf } from "../../../src/model/socials/workspace/inspector";
import type { LocalEntry, WorkspaceRecord } from "../../../src/model/socials/workspace/records";
import type { ZernioAnalytics } from "../../../src/model/socials/analytics";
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
    const { onMonthChange } = show({ onMonthChange: vi.fn() });
    await click(dialog().querySelector('[aria-label="Next month"]'));
    expect(onMonthChange).toHaveBeenLastCalledWith({ from: "2026-08-01", to: "2026-08-31" });
    expect(dialog().textContent).toContain("August 2026");
    await click(dialog().querySelector('[aria-label="Previous month"]'));
    await click(dialog().querySelector('[aria-label="Previous month"]'));
    expect(dialog().textContent).toContain("June 2026");
    await click(buttonText("Today"));
    expect(dialog().textContent).toContain("July 2026");
  });

  it("moves a calendar post's time through its editor, checking the time first and showing a refusal", async () => {
    const reschedule = vi.fn().mockRejectedValueOnce(new Error("Couldn't reschedule that post on Zernio. The date was put back.")).mockResolvedValue(undefined);
    const unschedule = vi.fn(async () => undefined);
    show({ editing: { reschedule, unschedule } });
    await click(dialog().querySelector('[data-day="2026-07-03"] .socials-calendar-item'));
    const field = () => dialog().querySelector('input[aria-label="Schedule time"]') as HTMLInputElement;
    expect(field().value).toBe("2026-07-03T09:00");
    expect(dialog().textContent).toContain("Europe/Berlin local time");
    const type = (value: string) => act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field(), value);
      field().dispatchEvent(new Event("input", { bubbles: true }));
    });
    await type("2026-03-29T02:30");
    await click(buttonText("Save schedule"));
    expect(dialog().querySelector('[role="alert"]')!.textContent).toBe("That local time does not exist in this timezone. Choose another time.");
    await type("2026-07-04T10:15");
    await click(buttonText("Save schedule"));
    expect(dialog().querySelector('[role="alert"]')!.textContent).toBe("Couldn't reschedule that post on Zernio. The date was put back.");
    await click(buttonText("Save schedule"));
    expect(reschedule.mock.calls.map(([record, at, zone]) => [record.filePath, at, zone])).toEqual([["/lib/Launch.md", "2026-07-04T10:15:00", "Europe/Berlin"], ["/lib/Launch.md", "2026-07-04T10:15:00", "Europe/Berlin"]]);
    expect(dialog().querySelector('[role="alert"]')).toBeNull();
    await click(buttonText("Unschedule"));
    expect(unschedule).toHaveBeenCalledTimes(1);
  });

  it("without rescheduling from the frame, the editor says so and stays shut", async () => {
    show();
    await click(dialog().querySelector('[data-day="2026-07-03"] .socials-calendar-item'));
    expect(dialog().textContent).toContain("Schedule editing is unavailable here.");
    expect((buttonText("Save schedule") as HTMLButtonElement).disabled).toBe(true);
  });

  it("retries a failed post and shows a refusal without the token it carried", async () => {
    const onRetry = vi.fn(async (_record: WorkspaceRecord) => {
      throw new Error("Zernio said: Bearer sk_live_abcdef0123456789 expired");
    });
    show({ onRetry });
    await click([...dialog().querySelectorAll(".socials-recent-item")].find((b) => b.textContent?.startsWith("Broken")));
    await click(buttonText("Retry"));
    expect(onRetry.mock.calls.map(([record]) => record.filePath)).toEqual(["/lib/Broken.md"]);
    expect(dialog().querySelector('section[aria-label="Inspector"] [role="alert"]')!.textContent).toBe("Zernio said: Bearer [redacted] expired");
  });

  it("opens the new-file form on the day whose create button was pressed, in the preferred folder", async () => {
    const creating = { folders: [{ path: "/lib/Notes", name: "Notes" }, { path: "/lib/Work", name: "Work" }, { path: " ", name: "Blank" }], preferredFolder: "/lib/Work", defaultTime: "09:00", create: vi.fn(async () => undefined) };
    show({ creating });
    expect(dialog().textContent).toContain("Choose a post to inspect it, or create one from any calendar day.");
    await click(dialog().querySelector('[aria-label="Create scheduled file for Friday, July 10, 2026"]'));
    const form = dialog().querySelector('form[aria-label="New scheduled file"]')!;
    expect((form.querySelector('input[aria-label="Schedule date"]') as HTMLInputElement).value).toBe("2026-07-10");
    expect([...form.querySelectorAll('select[aria-label="Folder"] option')].map((o) => o.textContent)).toEqual(["Notes", "Work"]);
    expect((form.querySelector('select[aria-label="Folder"]') as HTMLSelectElement).value).toBe("/lib/Work");
    await click(buttonText("Cancel"));
    expect(dialog().querySelector('form[aria-label="New scheduled file"]')).toBeNull();
  });

  it("opens the form from a day's empty area, while a post on a day only selects it", async () => {
    show({ creating: { folders: [{ path: "/lib/Notes", name: "Notes" }], preferredFolder: null, defaultTime: "09:00", create: vi.fn(async () => undefined) } });
    const form = () => dialog().querySelector('form[aria-label="New scheduled file"]');
    await click(dialog().querySelector('[data-day="2026-07-03"] .socials-calendar-item'));
    expect(form()).toBeNull();
    expect(dialog().querySelector('section[aria-label="Inspector"] h3')!.textContent).toBe("Launch");
    await click(dialog().querySelector('[data-day="2026-07-14"] .socials-calendar-date'));
    expect((form()!.querySelector('input[aria-label="Schedule date"]') as HTMLInputElement).value).toBe("2026-07-14");
    await click(buttonText("Cancel"));
    await click(dialog().querySelector('[data-day="2026-07-20"]'));
    expect((form()!.querySelector('input[aria-label="Schedule date"]') as HTMLInputElement).value).toBe("2026-07-20");
  });

  it.each([
    ["a post's figures", { state: "ready", posts: [{ postId: "p1", analytics: { impressions: 12_345, views: 980, engagementRate: 4.25 }, platforms: [{ platform: "twitter", syncStatus: "synced", analytics: { views: 900, impressions: 12_000 } }] }] },
      ["Impressions12.3K", "Reach—", "Views980", "Engagement4.3%"], "X synced 900 views · 12K impressions"],
    ["analytics still being prepared", { state: "pending", posts: [] }, [], "Analytics are still being prepared by Zernio."],
    ["no row for the post", { state: "ready", posts: [{ postId: "other" }] }, [], "No analytics are available for this post yet."],
  ])("shows %s", async (_, result, metrics, text) => {
    const analytics = { result: { overview: null, hasAnalyticsAccess: true, message: null, ...result } as ZernioAnalytics, loading: false, error: null, loadedAt: NOW };
    show({ analytics });
    await click(dialog().querySelector('[data-day="2026-07-03"] .socials-calendar-item'));
    const inspector = dialog().querySelector('section[aria-label="Inspector"]')!;
    const shown = [...inspector.querySelectorAll(".socials-metrics > div")].map((m) => m.textContent);
    for (const metric of metrics) expect(shown).toContain(metric);
    expect(inspector.textContent).toContain(text);
  });
});
