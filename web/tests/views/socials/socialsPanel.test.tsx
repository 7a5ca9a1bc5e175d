// The composer over the real post flow and a scripted Zernio: what it
// offers for each state of the connection, what toggling an account saves,
// the meters, and posting now through its confirmation.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cancelPost, makeZernioClient, publishPost, retryDestinations, SocialsFileLock, FILE_BUSY } from "../../../src/stores/socials";
import { postCopyName, RemoteChecks, SocialsPanel, type SocialsPanelProps } from "../../../src/views/socials";
import type { Resource, SocialPost } from "../../../src/model/documents/types";
import type { SocialsTransport } from "../../../src/platform/native/socialsClient";
import { NO_SOCIALS } from "../../stores/socials/fakeTransport";
import { mount, type Mounted } from "../../ui/dom";
import { platformWords } from "../../../src/platform/platformWords";

const NOW = Date.parse("2026-07-01T10:00:00Z");
const media = (id: string, url: string): Resource => ({ id, createdAt: new Date(NOW), type: url.startsWith("http") ? "website" : "file", title: url.split("/").pop()!, url });
const POST_ID = "0123456789abcdef01234567";
const ACCOUNTS = [
  { _id: "acc-x1", platform: "twitter" as const, username: "velmar" },
  { _id: "acc-b1", platform: "bluesky" as const, displayName: "Velmar Sky" },
];

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});
const flush = () => act(async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
});
const text = () => mounted!.host.textContent ?? "";
const button = (label: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === label);
const press = (label: string) => act(async () => button(label)!.click());

/** Timers the test runs by hand: the composer's wait before asking Zernio is never real time. */
function manualTimers() {
  let pending: { run: () => void; ms: number; handle: number }[] = [];
  let next = 0;
  return {
    setTimeout: (run: () => void, ms: number) => {
      pending.push({ run, ms, handle: ++next });
      return next;
    },
    clearTimeout: (handle: unknown) => {
      pending = pending.filter((timer) => timer.handle !== handle);
    },
    waits: () => pending.map((timer) => timer.ms),
    runAll: () => {
      const due = pending;
      pending = [];
      for (const timer of due) timer.run();
    },
  };
}

/** Mounts the composer over the scripted Zernio; `views` copies of it show the same file, as the tab and the popover do. */
function show(patch: Partial<SocialsPanelProps> = {}, body = "Launch day.", record: SocialPost | null = null, validation: unknown = { valid: true }, resources: Resource[] = [], views = 1) {
  const requests: string[] = [];
  const timers = manualTimers();
  const transport: SocialsTransport = {
    ...NO_SOCIALS,
    async request(method, route, sent) {
      requests.push(`${method} ${route}`);
      if (route === "/tools/validate/post") return { status: 200, body: validation, rateLimit: { remaining: null, resetAt: null, retryAfter: null } };
      return { status: 201, body: { post: { _id: POST_ID, status: "publishing", ...(sent as object) } }, rateLimit: { remaining: null, resetAt: null, retryAfter: null } };
    },
  };
  const zernio = makeZernioClient(transport);
  const remoteChecks = new RemoteChecks((sent) => zernio.validatePost(sent), timers);
  const state: { record: SocialPost | null; saved: SocialPost[] } = { record, saved: [] };
  const onDefaultTargetsChange = vi.fn();
  let ids = 0;
  const props = (): SocialsPanelProps => ({
    file: { path: "/lib/Launch.md", name: "Launch.md", body, resources },
    record: state.record,
    defaultTargets: [{ platform: "twitter", accountId: "acc-x1" }],
    onDefaultTargetsChange,
    saveRecord: async (_path, record) => {
      state.record = record;
      state.saved.push(record);
      rerender();
    },
    accounts: ACCOUNTS,
    accountsCurrent: true,
    syncing: false,
    keyPresent: true,
    enabled: true,
    xPremium: false,
    timezone: "Europe/Berlin",
    lock: new SocialsFileLock(),
    publish: (input) => publishPost(zernio, transport, { ...input, now: () => NOW, newId: () => `7d0f3c1e-2b4a-4c5d-8e6f-${String(++ids).padStart(12, "0")}`, sha256: async () => "0".repeat(64) }),
    stopUpload: async () => undefined,
    cancel: (record) => cancelPost(zernio, record),
    retry: (record) => retryDestinations(zernio, record),
    requestSync: vi.fn(),
    duplicate: vi.fn(async () => undefined),
    now: () => NOW,
    profiles: [{ _id: "prof-1", name: "Main" }],
    profileId: "prof-1",
    onProfileChange: vi.fn(),
    project: null,
    onProjectDefaultChange: vi.fn(),
    defaultTime: "09:00",
    openUrl: vi.fn(),
    reconnect: async (platform, profileId) => `https://zernio.com/connect/${platform}?profile=${profileId}`,
    remoteChecks,
    onOpenWorkspace: vi.fn(),
    previewOf: async (path) => {
      if (path.includes("broken")) throw new Error("gone");
      return `velmar-file://${path}`;
    },
    ...patch,
  });
  const panels = () => Array.from({ length: views }, (_, i) => <SocialsPanel key={i} {...props()} />);
  const rerender = () => mounted!.render(<>{panels()}</>);
  mounted = mount(<>{panels()}</>);
  return { state, requests, onDefaultTargetsChange, timers, rerender };
}

describe("the Socials composer", () => {
  it.each([
    ["no open file", { file: null }, "Open a file to compose a social post."],
    ["Socials off", { enabled: false }, "Zernio is not connected. Add an API key in Settings ▸ Socials to post to other networks."],
    ["no key this session", { keyPresent: false }, "Zernio is not active in this session. Open Settings ▸ Socials to check the saved key."],
  ])("with %s says so", (_, patch, words) => {
    show(patch as Partial<SocialsPanelProps>);
    expect([...document.querySelectorAll(".socials-panel-note")].map((note) => note.textContent)).toEqual([words]);
    // Only without a file is the profile still offered.
    expect(document.querySelector('select[aria-label="Zernio profile"]') !== null).toBe("file" in (patch as object));
  });

  it("offers All profiles, a saved profile Zernio no longer lists, and the listed ones; choosing All profiles stores none", async () => {
    const onProfileChange = vi.fn();
    show({ profileId: "prof-gone", onProfileChange });
    const select = document.querySelector<HTMLSelectElement>('select[aria-label="Zernio profile"]')!;
    expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([["", "All profiles"], ["prof-gone", "prof-gone (unavailable)"], ["prof-1", "Main"]]);
    await act(async () => {
      select.value = "";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(onProfileChange).toHaveBeenCalledWith(null);
  });

  it.each([
    ["a chosen profile opens Zernio's connect page", "prof-1", null, "https://zernio.com/connect/linkedin?profile=prof-1"],
    ["all profiles asks for one first", null, "Choose a specific Zernio profile above before reconnecting this account.", null],
  ])("Reconnect: %s", async (_, profileId, shown, opened) => {
    const openUrl = vi.fn();
    show({ profileId, openUrl, accounts: [...ACCOUNTS, { _id: "acc-li", platform: "linkedin", displayName: "Velmar HQ", needsReconnection: true }] });
    // An account that needs reconnecting cannot be chosen.
    expect(button("Velmar HQ")!.disabled).toBe(true);
    await press("Reconnect");
    await flush();
    expect(document.querySelector('[role="alert"]')?.textContent ?? null).toBe(shown);
    expect(openUrl.mock.calls.map((call) => call[0])).toEqual(opened ? [opened] : []);
  });

  it("for a Project's file sets the selected profile as the Project's default and clears it", async () => {
    const onProjectDefaultChange = vi.fn();
    show({ project: { name: "Alpha", defaultProfileId: null }, onProjectDefaultChange });
    const row = () => document.querySelector('section[aria-label="Profile"]')!;
    expect(row().textContent).toContain("No project default — uses All projects.");
    await act(async () => (row().querySelector('[aria-label="Set current Zernio profile as default for Alpha"]') as HTMLElement).click());
    expect(onProjectDefaultChange).toHaveBeenLastCalledWith("prof-1");
    mounted!.unmount();
    show({ project: { name: "Alpha", defaultProfileId: "prof-1" }, onProjectDefaultChange });
    expect(row().textContent).toContain("Project default: Main");
    expect((row().querySelector('[aria-label="Set current Zernio profile as default for Alpha"]') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => (row().querySelector('[aria-label="Clear default Zernio profile for Alpha"]') as HTMLElement).click());
    expect(onProjectDefaultChange).toHaveBeenLastCalledWith(null);
    mounted!.unmount();
    show();
    expect(row().textContent).toContain("Used when no single-project default applies.");
  });

  it("Use next 09:00 schedules the next 09:00 in the post's zone", async () => {
    // 10:00 UTC is 12:00 in Berlin: today's 09:00 has passed.
    const { state } = show();
    await press("Use next 09:00");
    expect(state.record).toMatchObject({ scheduledFor: "2026-07-02T09:00:00", timezone: "Europe/Berlin" });
    expect(button("Use next 09:00")).toBeUndefined();
  });

  it("asks Zernio's check once, 800 ms after the last change, and lists what it finds by network", async () => {
    const { requests, timers } = show({}, "Launch day.", null, { valid: false, errors: [{ message: "Caption has a banned word.", platform: "twitter" }], warnings: [{ message: "Links may be shortened." }] });
    await flush();
    expect(document.querySelector('section[aria-label="Checks"] h3')!.textContent).toBe("Checking…");
    expect(text()).toContain("Checking with Zernio…");
    // A change before the wait is over starts the wait again: still one wait, nothing sent.
    await press("Velmar Sky");
    expect(timers.waits()).toEqual([800]);
    expect(requests).toEqual([]);
    await act(async () => timers.runAll());
    await flush();
    expect(requests).toEqual(["POST /tools/validate/post"]);
    expect([...document.querySelectorAll(".socials-check")].map((c) => c.textContent)).toEqual(["X: Caption has a banned word.", "Links may be shortened."]);
    expect(document.querySelector('section[aria-label="Checks"] h3')!.textContent).toBe("1 error");
  });

  it("asks once for a file shown in both the tab and the popover, and both show the answer", async () => {
    const { requests, timers } = show({}, "Launch day.", null, { valid: false, errors: [{ message: "Caption has a banned word." }] }, [], 2);
    await flush();
    expect(timers.waits()).toEqual([800]);
    await press("Velmar Sky"); // a change in one view is a change of the file: still one wait
    expect(timers.waits()).toEqual([800]);
    await act(async () => timers.runAll());
    await flush();
    expect(requests).toEqual(["POST /tools/validate/post"]);
    expect([...document.querySelectorAll('section[aria-label="Checks"] h3')].map((h) => h.textContent)).toEqual(["1 error", "1 error"]);
  });

  it("says Ready once Zernio's check finds nothing, and asks nothing while a local check fails", async () => {
    const { timers } = show();
    await act(async () => timers.runAll());
    await flush();
    expect(document.querySelector('section[aria-label="Checks"] h3')!.textContent).toBe("Ready");
    expect(text()).toContain("Ready to send.");
    mounted!.unmount();
    const blocked = show({ accounts: [ACCOUNTS[1]!] });
    expect(blocked.timers.waits()).toEqual([]);
  });

  it.each([
    ["nothing", [], "None", ["Add media to Resources to preview it here."], "No video in Resources", "Images post directly — no thumbnail"],
    [
      "five images, one unreadable and one remote over http",
      ["/m/a.png", "/m/broken.png", "http://cdn.example/c.png", "https://cdn.example/d.png", "/m/e.png"],
      "5 images",
      ["velmar-file:///m/a.png", "Image preview unavailable", "Image preview unavailable", "https://cdn.example/d.png", "+1"],
      "No video in Resources",
      "Images post directly — no thumbnail",
    ],
  ])("media: %s", async (_, paths, summary, previews, videoRow, thumbnailRow) => {
    show({}, "Launch day.", null, { valid: true }, paths.map((path, i) => media(`r${i}`, path)));
    await flush();
    const section = document.querySelector('section[aria-label="Media"]')!;
    expect(section.querySelector("h3 .socials-panel-note")!.textContent).toBe(summary);
    expect([...section.querySelectorAll(".socials-media-previews > *")].map((e) => e.getAttribute("src") ?? e.textContent)).toEqual(previews);
    expect([...section.querySelectorAll(".socials-media-row")].map((row) => row.lastElementChild!.textContent)).toEqual([videoRow, thumbnailRow]);
  });

  it("media: with two videos, the video is chosen in a select and saved with the post", async () => {
    const { state } = show({}, "Launch day.", null, { valid: true }, [media("v1", "/m/one.mp4"), media("v2", "/m/two.mp4"), media("i1", "/m/cover.png")]);
    await flush();
    const section = document.querySelector('section[aria-label="Media"]')!;
    expect(section.querySelector("h3 .socials-panel-note")!.textContent).toBe("Video + cover");
    expect(section.querySelector("video")!.getAttribute("poster")).toBe("velmar-file:///m/cover.png");
    const select = section.querySelector<HTMLSelectElement>('select[aria-label="Video"]')!;
    expect([...select.options].map((o) => o.textContent)).toEqual(["one.mp4", "two.mp4"]);
    await act(async () => {
      select.value = "v2";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(state.record).toMatchObject({ videoResourceId: "v2" });
    // One image and a video: the image is the cover, named without a select.
    expect(section.querySelector('select[aria-label="Thumbnail"]')).toBeNull();
  });

  it("shows the status only once something happened: then the sync time and a link per delivered network", async () => {
    show();
    expect(document.querySelector('section[aria-label="Status"]')).toBeNull();
    mounted!.unmount();
    const openUrl = vi.fn();
    show({ openUrl }, "Launch day.", {
      status: "scheduled",
      targets: [{ platform: "twitter", accountId: "acc-x1" }],
      postId: POST_ID,
      lastSyncedAt: "2026-07-01T09:30:00Z",
      platformUrls: { twitter: "https://x.com/velmar/status/1", bluesky: "javascript:alert(1)" },
    });
    const status = document.querySelector('section[aria-label="Status"]')!;
    expect(status.querySelector(".socials-status")!.textContent).toBe("Scheduled");
    expect(status.textContent).toMatch(/synced \d{1,2}:30/);
    // Only web addresses become links.
    expect([...status.querySelectorAll(".socials-links button")].map((b) => b.textContent)).toEqual(["X"]);
    await press("X");
    expect(openUrl).toHaveBeenCalledWith("https://x.com/velmar/status/1");
  });

  it("a published post is refreshed from Zernio on request, saying so until the sync has settled", async () => {
    let settled!: () => void;
    const requestSync = vi.fn(() => new Promise<void>((resolve) => (settled = resolve)));
    show({ requestSync }, "Launch day.", { status: "published", targets: [{ platform: "twitter", accountId: "acc-x1" }], postId: POST_ID });
    await press("Refresh");
    expect(requestSync).toHaveBeenCalledTimes(1);
    const button = [...document.querySelectorAll('section[aria-label="Status"] button')].find((b) => b.textContent === "Refreshing…") as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    await act(async () => settled());
    expect(button.textContent).toBe("Refresh");
  });

  it.each([
    ["a draft only Velmar holds asks for a sync", { status: "draft" as const }, []],
    ["a post Zernio holds on a schedule sends its update", { status: "scheduled" as const, postId: POST_ID, scheduledFor: "2026-08-01T09:00:00", timezone: "Europe/Berlin" }, [`PUT /posts/${POST_ID}`]],
  ])("Sync: %s", async (_, fields, sent) => {
    const requestSync = vi.fn();
    const { requests, timers } = show({ requestSync }, "Launch day.", { targets: [{ platform: "twitter", accountId: "acc-x1" }], ...fields });
    timers.runAll();
    await flush();
    const before = requests.length;
    await press("Sync");
    await flush();
    expect(requests.slice(before).filter((r) => !r.includes("validate"))).toEqual(sent);
    // Either way the documents then take Zernio's state: a successful send asks for a sync too.
    expect(requestSync).toHaveBeenCalledTimes(1);
  });

  it("measures the local media four at a time and warns of an image over X's limit before anything is sent", async () => {
    const waiting: { path: string; answer: (bytes: number) => void }[] = [];
    const measureMedia = vi.fn((path: string) => new Promise<number>((answer) => waiting.push({ path, answer })));
    const images = ["a", "b", "c", "d", "e", "f"].map((name) => media(name, `/lib/Launch/${name}.png`));
    const { requests } = show({ measureMedia }, "Launch day.", null, { valid: true }, [...images, media("web", "https://cdn.example/w.png")]);
    await flush();
    // Only local files are measured, and never more than four at once.
    expect(waiting.map((w) => w.path)).toEqual(["/lib/Launch/a.png", "/lib/Launch/b.png", "/lib/Launch/c.png", "/lib/Launch/d.png"]);
    await act(async () => waiting[0]!.answer(64 * 1024 * 1024));
    await flush();
    expect(waiting).toHaveLength(5);
    for (const w of waiting.slice(1)) await act(async () => w.answer(1024));
    await flush();
    await act(async () => waiting[5]!.answer(1024));
    await flush();
    expect(measureMedia).toHaveBeenCalledTimes(6);
    const checks = document.querySelector('section[aria-label="Checks"]')!.textContent;
    expect(checks).toMatch(/X: a\.png is 64(\.0)? MB; the image limit is/);
    expect(checks).not.toContain("b.png is");
    expect(requests).toEqual([]);
  });

  it("offers to show a local image in the file manager on a right-click of its preview, and nothing for a remote one", async () => {
    const onShowInFileManager = vi.fn();
    const local = media("local", "/lib/Launch/cover.png");
    show({ onShowInFileManager }, "Launch day.", null, { valid: true }, [local, media("web", "https://cdn.example/w.png")]);
    await flush();
    const preview = (id: string) => document.querySelector(`section[aria-label="Media"] [data-resource-id="${id}"]`)!;
    const rightClick = (element: Element) => act(async () => void element.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 20, clientY: 30 })));
    await rightClick(preview("web"));
    expect(document.querySelector(".context-menu-item")).toBeNull();
    await rightClick(preview("local"));
    const item = [...document.querySelectorAll(".context-menu-item")].find((b) => b.textContent === `Show in ${platformWords.fileManager}`) as HTMLButtonElement;
    await act(async () => item.click());
    expect(onShowInFileManager).toHaveBeenCalledWith(local);
    expect(document.querySelector(".context-menu-item")).toBeNull();
  });

  it("shows a failed sync in the status, without the key it may carry", () => {
    show({ syncError: "Zernio said no: Authorization: Bearer sk_live_abcdefghijklmnop" });
    const status = document.querySelector('section[aria-label="Status"]')!;
    expect(status.textContent).toContain("Zernio said no: Authorization:");
    expect(status.textContent).toContain("[redacted]");
    expect(status.textContent).not.toContain("abcdefghijklmnop");
  });

  it("duplicates a published post under the name chosen in its dialog, showing a failure there", async () => {
    const duplicate = vi.fn().mockRejectedValueOnce(new Error("A file with that name already exists.")).mockResolvedValueOnce("/lib/Launch - copy.md");
    show({ duplicate }, "Launch day.", { status: "published", targets: [{ platform: "twitter", accountId: "acc-x1" }], postId: POST_ID });
    await press("Duplicate as new post…");
    const dialog = () => document.querySelector('[aria-label="Duplicate as new post"]');
    expect((dialog()!.querySelector('input[aria-label="File name"]') as HTMLInputElement).value).toBe("Launch - copy.md");
    await press("Duplicate");
    expect(dialog()!.querySelector('[role="alert"]')!.textContent).toBe("A file with that name already exists.");
    await press("Duplicate");
    expect(duplicate.mock.calls).toEqual([["Launch - copy.md"], ["Launch - copy.md"]]);
    expect(dialog()).toBeNull();
  });

  it.each([["Launch.md", "Launch - copy.md"], ["Notes.markdown", "Notes - copy.markdown"], ["Launch", "Launch - copy.md"]])("offers %s's copy as %s", (name, copy) => expect(postCopyName(name)).toBe(copy));

  it("starts from the default accounts, and toggling one saves the post's accounts and the defaults", async () => {
    const { state, onDefaultTargetsChange } = show();
    expect(button("@velmar")!.getAttribute("aria-pressed")).toBe("true");
    expect(button("Velmar Sky")!.getAttribute("aria-pressed")).toBe("false");
    await press("Velmar Sky");
    const both = [{ platform: "twitter", accountId: "acc-x1" }, { platform: "bluesky", accountId: "acc-b1" }];
    expect(state.record).toEqual({ status: "draft", targets: both });
    expect(onDefaultTargetsChange).toHaveBeenCalledWith(both);
  });

  it.each([
    [false, "1000 / 280"],
    [true, "1000 / 25000"],
  ])("meters X's caption with X Premium %s as %s", (xPremium, meter) => {
    show({ xPremium }, "a".repeat(1000));
    expect(mounted!.host.querySelector(".socials-meter-count")?.textContent).toBe(meter);
  });

  it("lists an account Zernio no longer has as unavailable, and blocks the draft", () => {
    show({ accounts: [ACCOUNTS[1]!] });
    expect(text()).toContain("X · Unavailable account");
    expect(text()).toContain("1 selected account is unavailable or disconnected in this Zernio profile. Choose the matching profile or remove it.");
    expect(button("Save draft")!.disabled).toBe(true);
  });

  it("posts now through its confirmation, saving the key before sending and the link after", async () => {
    const { state, requests } = show();
    await press("Post now…");
    expect(document.querySelector('[aria-label="Post now?"]')?.textContent).toContain("X — @velmar");
    await press("Post now");
    await flush();
    expect(requests).toEqual(["POST /tools/validate/post", "POST /posts"]);
    expect(state.saved[0]).toMatchObject({ requestPrepared: true, requestId: "7d0f3c1e-2b4a-4c5d-8e6f-000000000001" });
    expect(state.record).toMatchObject({ status: "publishing", postId: POST_ID });
    expect(text()).toContain("This post is publishing and cannot be changed here.");
  });

  it("refuses a second action on the same file while one runs", async () => {
    const lock = new SocialsFileLock();
    const release = lock.acquire("/lib/Launch.md", "maintenance");
    show({ lock });
    await press("Save draft");
    await flush();
    expect(document.querySelector('[role="alert"]')?.textContent).toBe(FILE_BUSY);
    release();
  });

  it("retries a partly published post's failed destinations after its warning, and marks it publishing", async () => {
    const { state, requests } = show({}, "Launch day.", { status: "partial", targets: [{ platform: "twitter", accountId: "acc-x1" }], postId: POST_ID, error: "X failed" });
    expect(text()).toContain("This post is partly published and cannot be changed here. Retry only after checking the failed destinations.");
    await press("Retry failed destinations…");
    expect(document.querySelector('[aria-label="Retry failed destinations?"]')?.textContent).toContain("retrying a delivered post can publish a duplicate");
    await press("Retry");
    await flush();
    expect(requests).toEqual([`POST /posts/${POST_ID}/retry`]);
    expect(state.record).toEqual({ status: "publishing", targets: [{ platform: "twitter", accountId: "acc-x1" }], postId: POST_ID });
  });

  it("cancels a scheduled post in Zernio and keeps it as an unlinked draft", async () => {
    const { state, requests } = show({}, "Launch day.", { status: "scheduled", targets: [{ platform: "twitter", accountId: "acc-x1" }], postId: POST_ID, scheduledFor: "2026-08-01T09:00:00", timezone: "Europe/Berlin" });
    await press("Cancel post");
    await flush();
    expect(requests).toEqual([`DELETE /posts/${POST_ID}`]);
    expect(state.record).toEqual({ status: "draft", targets: [{ platform: "twitter", accountId: "acc-x1" }] });
  });

  it("keeps a change made to the file while Zernio cancels its post, and says the file changed", async () => {
    let answer: (record: SocialPost) => void = () => undefined;
    const cancel = (record: SocialPost) => new Promise<SocialPost>((resolve) => (answer = () => resolve({ status: "draft", targets: record.targets })));
    const scheduled: SocialPost = { status: "scheduled", targets: [{ platform: "twitter", accountId: "acc-x1" }], postId: POST_ID, scheduledFor: "2026-08-01T09:00:00", timezone: "Europe/Berlin" };
    const { state, rerender } = show({ cancel }, "Launch day.", scheduled);
    await press("Cancel post");
    // The other view of the file (or the disk) changes its accounts while Zernio is asked.
    const edited: SocialPost = { ...scheduled, targets: [{ platform: "bluesky", accountId: "acc-b1" }] };
    await act(async () => {
      state.record = edited;
      rerender();
    });
    await act(async () => answer(scheduled));
    await flush();
    expect(state.record).toEqual(edited);
    expect(document.querySelector('[role="alert"]')?.textContent).toBe("This file changed while the Socials action was running. Velmar did not link the result to the changed file. Check Zernio before trying again.");
  });
});
