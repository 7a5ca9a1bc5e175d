// The Socials tab as the frame fills it: the composer over the page's own
// Zernio client and the core's commands (a stand-in shell), the record
// written through the document's metadata save, and the workspace it opens.
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SocialsAreaHost, socialEntries, socialsTabShown, useSocialsArea, withSocialsFile, type SocialsAreaProps } from "../../../src/app/socials/SocialsArea";
import type { StoredMetadata } from "../../../src/stores/documentStore/types";
import { skoolTransport } from "../../../src/platform/native/skoolClient";
import { SkoolConnectionStore } from "../../../src/stores/skool";
import { socialsGeneration } from "../../../src/stores/socials";
import { createStateCell } from "../../../src/stores/activation";
import { FakeShell, removeShell } from "../../platform/fakeShell";
import { mount, type Mounted } from "../../ui/dom";
import { SOCIALS_LOADING, useSocialsOnFirstUse, type SocialsHostProps } from "../../../src/app/socials/socialsOnFirstUse";
import { lazyWithPreload, type PreloadableComponent } from "../../../src/ui";
import { ErrorBoundary } from "../../../src/app/ErrorBoundary";

/** A document text that stays as it is. */
const textOf = (text: string) => ({ read: () => text, subscribe: () => () => undefined });

const RATE = { remaining: null, resetAt: null, retryAfter: null };
let shell: FakeShell;
let remotePosts: unknown[] = [];
let mounted: Mounted | undefined;
/** The composer and its workspace where the frame places them. */
function SocialsArea(props: SocialsAreaProps) {
  const area = useSocialsArea(props);
  return (
    <>
      {area.panel}
      {area.workspace}
    </>
  );
}
beforeEach(() => {
  shell = new FakeShell().install();
  shell.answers.set("socials_api_key_status", () => ({ present: true, lastFour: "abcd", storage: "keyring" }));
  shell.answers.set("socials_request", ({ route }) => ({
    status: 200,
    body: route === "/profiles" ? { profiles: [{ _id: "prof-1", name: "Main" }] } : String(route).startsWith("/posts") ? { posts: remotePosts } : { accounts: [{ _id: "acc-ig", platform: "instagram", username: "velmar" }] },
    rateLimit: RATE,
  }));
});
afterEach(() => {
  remotePosts = [];
  mounted?.unmount();
  mounted = undefined;
  removeShell();
});
const settle = () => act(async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
});
const button = (label: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === label);

const DATA = { notes: [], tasks: [], resources: [] } as unknown as StoredMetadata;

describe("the Socials tab in the frame", () => {
  it("asks the selected profile's accounts, saves a chip's choice through the metadata write and lists the file, and opens the workspace", async () => {
    const written: StoredMetadata[] = [];
    const updateSettings = vi.fn();
    const props = {
      activeFile: "/lib/Plan.md",
      text: textOf("the plan"),
      data: DATA,
      settings: { socialsEnabled: true, socialsProfileId: "prof-1", socialsFilePaths: ["/lib/Other.md"] },
      updateSettings,
      updateMetadataNow: async (_path: string, change: (data: StoredMetadata) => StoredMetadata) => written.push(change(DATA)),
      posts: [],
      leases: { take: () => () => undefined, inRepair: () => false },
      onOpenFile: vi.fn(),
      openUrl: vi.fn(),
      duplicatePost: vi.fn(), createFile: vi.fn(),
      skool: { store: new SkoolConnectionStore(skoolTransport), onConnect: vi.fn() },
    };
    mounted = mount(<SocialsArea {...props} />);
    await settle();
    // The posts around today load with the accounts: 14 days back to 60 ahead.
    const day = (offset: number) => new Date(Date.now() + offset * 86_400_000).toISOString().slice(0, 10);
    expect(shell.calls.filter((c) => c.name === "socials_request").map((c) => c.args.route)).toEqual([
      "/profiles", "/accounts?profileId=prof-1", `/posts?page=1&limit=100&dateFrom=${day(-14)}&dateTo=${day(60)}&profileId=prof-1`,
    ]);
    // The only account is the default; choosing it off writes the record and lists the file.
    expect(button("@velmar")!.getAttribute("aria-pressed")).toBe("true");
    await act(async () => button("@velmar")!.click());
    await settle();
    expect(written.map((d) => d.social)).toEqual([{ status: "draft", targets: [] }]);
    expect(updateSettings).toHaveBeenCalledWith({ socialsFilePaths: ["/lib/Other.md", "/lib/Plan.md"] });
    await act(async () => button("Workspace")!.click());
    expect(document.querySelector('[role="dialog"][aria-label="Socials workspace"]')).not.toBeNull();
    await act(async () => (document.querySelector('[aria-label="Close Socials workspace"]') as HTMLElement).click());
    expect(document.querySelector('[role="dialog"][aria-label="Socials workspace"]')).toBeNull();
  });

  it.each([
    ["everything allowed and Socials on", { socialsEnabled: true }, null, true],
    ["Socials off but Skool on by default", {}, null, true],
    ["both off", { skoolEnabled: false }, null, false],
    ["the selected Projects leave Socials out", { socialsEnabled: true }, ["notes", "tasks"], false],
  ])("the tab exists with %s: %s", (_, settings, tools, shown) => {
    expect(socialsTabShown(settings, tools)).toBe(shown);
  });

  it("lists a file once, sorted, and the loaded documents that hold a post", () => {
    expect(withSocialsFile(["/b.md"], "/a.md")).toEqual(["/a.md", "/b.md"]);
    expect(withSocialsFile(["/a.md"], "/a.md")).toBeNull();
    expect(withSocialsFile(undefined, "/a.md")).toEqual(["/a.md"]);
    const post = { status: "draft" as const, targets: [] };
    expect(socialEntries({ "/lib/Plan.md": { ...DATA, social: post }, "/lib/Other.md": DATA })).toEqual([{ filePath: "/lib/Plan.md", title: "Plan", record: post, resources: DATA.resources }]);
  });

  it("mounts the Skool section for the open document, which posts its text as last typed to the chosen community", async () => {
    shell.answers.set("skool_session_status", () => ({ present: true, userName: "Ada" }));
    shell.answers.set("skool_request", ({ method }) =>
      method === "GET" ? { status: 200, body: { id: "g-1", metadata: {} } } : { status: 200, body: { id: "p-1", name: "launch-day" } },
    );
    const store = new SkoolConnectionStore(skoolTransport);
    await store.refresh();
    const onConnect = vi.fn();
    const settings = { skoolEnabled: true, skoolCommunities: [{ id: "g-1", name: "Makers", slug: "makers" }], skoolCommunityId: "g-1" };
    const typed = createStateCell("# Launch day\n\nWe ship");
    const props = {
      activeFile: "/lib/Launch.md", text: { read: typed.get, subscribe: typed.subscribe }, data: DATA, settings, updateSettings: vi.fn(),
      updateMetadataNow: vi.fn(), posts: [], leases: { take: () => () => undefined, inRepair: () => false }, onOpenFile: vi.fn(), openUrl: vi.fn(), duplicatePost: vi.fn(), createFile: vi.fn(),
      skool: { store, onConnect },
    };
    mounted = mount(<SocialsArea {...props} />);
    await settle();
    // Typed after the area was drawn, which is not drawn again for a key.
    act(() => typed.update((text) => `${text}.`));
    const section = () => document.querySelector('section[aria-label="Skool"]');
    expect(section()?.textContent).toContain("Posting to Makers");
    await act(async () => button("Post to Skool…")!.click());
    const dialog = document.querySelector('[aria-label="Post to Skool?"]')!;
    expect(dialog.textContent).toContain("This posts immediately to Makers");
    expect(dialog.querySelector(".skool-confirm-title")!.textContent).toBe("Launch day");
    await act(async () => button("Post to Skool")!.click());
    await settle();
    const sent = shell.calls.filter((c) => c.name === "skool_request" && c.args.method === "POST");
    expect(sent.map((c) => [c.args.route, (c.args.body as { metadata: { title: string; content: string } }).metadata])).toEqual([
      ["/posts?follow=true", expect.objectContaining({ title: "Launch day", content: "We ship." })],
    ]);
    expect(section()?.textContent).toContain("Posted “Launch day”.");

    // With Skool posting off the section is gone; signed out, it offers the connect dialog.
    mounted.render(<SocialsArea {...props} settings={{ ...settings, skoolEnabled: false }} />);
    expect(section()).toBeNull();
    shell.answers.set("skool_session_status", () => ({ present: false, userName: "" }));
    await act(() => store.refresh());
    mounted.render(<SocialsArea {...props} />);
    await act(async () => button("Connect one")!.click());
    expect(onConnect).toHaveBeenCalledTimes(1);
  });

  it("syncs at once: a linked document takes Zernio's status, and the workspace lists Zernio's other posts", async () => {
    const ID = "65f0a1b2c3d4e5f6a7b8c9d0";
    remotePosts = [
      { _id: ID, status: "failed", error: "Token expired", platforms: [{ platform: "instagram", status: "failed" }] },
      { _id: "0".repeat(24), status: "scheduled", content: "From the web", scheduledFor: "2026-03-20T09:00:00Z" },
    ];
    const record = { status: "publishing" as const, targets: [{ platform: "instagram", accountId: "acc-ig" }], postId: ID };
    const written: [string, unknown][] = [];
    const props = {
      activeFile: "/lib/Plan.md", text: textOf("the plan"), data: { ...DATA, social: record }, settings: { socialsEnabled: true, socialsProfileId: null, skoolEnabled: false },
      updateSettings: vi.fn(), updateMetadataNow: async (path: string, change: (data: StoredMetadata) => StoredMetadata) => written.push([path, change(DATA).social]),
      posts: [{ filePath: "/lib/Plan.md", title: "Plan", record }], leases: { take: () => () => undefined, inRepair: () => false }, onOpenFile: vi.fn(), openUrl: vi.fn(), duplicatePost: vi.fn(), createFile: vi.fn(),
      skool: { store: new SkoolConnectionStore(skoolTransport), onConnect: vi.fn() },
    };
    mounted = mount(<SocialsArea {...props} />);
    await settle();
    expect(written).toEqual([["/lib/Plan.md", expect.objectContaining({ status: "failed", error: "Token expired", postId: ID, lastSyncedAt: expect.any(String) })]]);
    await act(async () => button("Workspace")!.click());
    const titles = [...document.querySelectorAll(".socials-recent-item")].map((item) => item.firstChild?.textContent);
    expect(titles).toContain("From the web");
  });

  it("asks Zernio for no posts while Project folders are in repair, and syncs once they are not", async () => {
    let repair = true;
    const record = { status: "publishing" as const, targets: [{ platform: "instagram", accountId: "acc-ig" }], postId: "65f0a1b2c3d4e5f6a7b8c9d0" };
    const props = {
      activeFile: "/lib/Plan.md", text: textOf("the plan"), data: { ...DATA, social: record }, settings: { socialsEnabled: true, socialsProfileId: null, skoolEnabled: false },
      updateSettings: vi.fn(), updateMetadataNow: vi.fn(async () => undefined),
      posts: [{ filePath: "/lib/Plan.md", title: "Plan", record }], leases: { take: () => () => undefined, inRepair: () => repair }, onOpenFile: vi.fn(), openUrl: vi.fn(), duplicatePost: vi.fn(), createFile: vi.fn(),
      skool: { store: new SkoolConnectionStore(skoolTransport), onConnect: vi.fn() },
    };
    const postRequests = () => shell.calls.filter((call) => call.name === "socials_request" && String(call.args.route).startsWith("/posts")).length;
    mounted = mount(<SocialsArea {...props} />);
    await settle();
    expect(postRequests()).toBe(0);
    // The accounts still load: the composer can show them, it just cannot change the document.
    expect(button("@velmar")).toBeDefined();
    repair = false;
    await act(async () => button("Refresh")!.click());
    await settle();
    expect(postRequests()).toBe(1);
  });

  it("the workspace opened before the first load has come in is loading, and syncing on later loads", async () => {
    // Zernio's answers wait until the test lets them through.
    const held: (() => void)[] = [];
    const answer = shell.answers.get("socials_request")!;
    shell.answers.set("socials_request", (args) => new Promise((resolve) => held.push(() => resolve(answer(args)))));
    const release = () => act(async () => {
      for (const run of held.splice(0)) run();
      for (let i = 0; i < 20; i++) await Promise.resolve();
    });
    // The page's one accounts store still holds what earlier tests loaded.
    socialsGeneration.reset();
    const props = {
      activeFile: "/lib/Plan.md", text: textOf("the plan"), data: DATA, settings: { socialsEnabled: true, socialsProfileId: null, skoolEnabled: false },
      updateSettings: vi.fn(), updateMetadataNow: vi.fn(async () => undefined), posts: [], leases: { take: () => () => undefined, inRepair: () => false }, onOpenFile: vi.fn(), openUrl: vi.fn(), duplicatePost: vi.fn(), createFile: vi.fn(),
      skool: { store: new SkoolConnectionStore(skoolTransport), onConnect: vi.fn() },
    };
    mounted = mount(<SocialsArea {...props} />);
    await settle();
    await act(async () => button("Workspace")!.click());
    const workspace = () => document.querySelector('[role="dialog"][aria-label="Socials workspace"]')!;
    const syncText = () => workspace().querySelector(".socials-workspace-sync")!.textContent;
    expect(syncText()).toBe("Loading…");
    expect(workspace().textContent).toContain("Collecting scheduled posts, delivery state, and analytics…");
    await release();
    expect(syncText()).toBe("Up to date");
    await act(async () => (workspace().querySelector('[aria-label="Sync Socials workspace"]') as HTMLButtonElement).click());
    await settle();
    expect(syncText()).toBe("Syncing…");
    await release();
    expect(syncText()).toBe("Up to date");
  });

  it("the workspace's New post makes a scheduled file in the chosen folder with the folder's accounts, and lists it", async () => {
    const createFile = vi.fn(async (_folderId: string, title: string) => `/lib/Notes/${title}.md`);
    const updateSettings = vi.fn();
    const folders = [{ id: "g1", name: "Notes", folderPath: "/lib/Notes", filePaths: [], createdAt: new Date(), socialsDefaultTargets: [{ platform: "instagram", accountId: "acc-ig" }] }];
    const props = {
      activeFile: "/lib/Notes/Plan.md", text: textOf("the plan"), data: DATA, settings: { socialsEnabled: true, socialsProfileId: null, skoolEnabled: false, fileGroups: folders, socialsDefaultTime: "09:00" },
      updateSettings, updateMetadataNow: vi.fn(), posts: [], leases: { take: () => () => undefined, inRepair: () => false }, onOpenFile: vi.fn(), openUrl: vi.fn(),
      duplicatePost: vi.fn(), createFile, skool: { store: new SkoolConnectionStore(skoolTransport), onConnect: vi.fn() },
    };
    mounted = mount(<SocialsArea {...props} />);
    await settle();
    await act(async () => button("Workspace")!.click());
    await act(async () => button("New post")!.click());
    const form = document.querySelector('form[aria-label="New scheduled file"]')!;
    const title = form.querySelector('input[aria-label="Post title"]') as HTMLInputElement;
    expect(form.textContent).toContain("Enter a title for the new file.");
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(title, "Launch");
      title.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect((form.querySelector('select[aria-label="Folder"]') as HTMLSelectElement).value).toBe("/lib/Notes");
    await act(async () => button("Create file")!.click());
    await settle();
    expect(createFile).toHaveBeenCalledTimes(1);
    const [folder, name, text] = createFile.mock.calls[0]! as unknown as [string, string, string];
    expect([folder, name]).toEqual(["g1", "Launch"]);
    expect(text).toMatch(/scheduledFor: "?\d{4}-\d{2}-\d{2}T09:00:00/);
    expect(text).toContain("accountId: acc-ig");
    expect(updateSettings).toHaveBeenCalledWith({ socialsFilePaths: ["/lib/Notes/Launch.md"] });
    expect(document.querySelector('form[aria-label="New scheduled file"]')).toBeNull();
  });

  it("an imported placeholder stands in for its media Resource, so the composer says it needs sync", async () => {
    const clip = { id: "r-clip", type: "file", title: "clip.mp4", url: "/lib/Plan/clip.mp4", createdAt: new Date(0), updatedAt: new Date(0), order: 0 };
    const data = { ...DATA, resources: [clip], social: { status: "draft", targets: [{ platform: "instagram", accountId: "acc-ig" }] } } as unknown as StoredMetadata;
    const placeholder = { id: "ghost-1", documentPath: "/lib/Plan.md", resourceId: "r-clip", originalPath: "/Users/ada/clip.mp4", kind: "file", title: "clip.mp4", reason: "excluded_from_transfer" };
    const props = {
      activeFile: "/lib/Plan.md", text: textOf("the plan"), data, settings: { socialsEnabled: true, socialsProfileId: null, skoolEnabled: false, resourceGhosts: [placeholder] },
      updateSettings: vi.fn(), updateMetadataNow: vi.fn(), posts: [], leases: { take: () => () => undefined, inRepair: () => false }, onOpenFile: vi.fn(), openUrl: vi.fn(),
      duplicatePost: vi.fn(), createFile: vi.fn(), skool: { store: new SkoolConnectionStore(skoolTransport), onConnect: vi.fn() },
    };
    mounted = mount(<SocialsArea {...props} />);
    await settle();
    expect(document.body.textContent).toContain("clip.mp4 is a Needs sync Resource. Reconnect or remove it before posting.");
  });

  it("a file in a Project with a default Zernio profile uses that profile, and setting one stores it on the Project", async () => {
    const updateSettings = vi.fn();
    const alpha = { id: "p-alpha", name: "Alpha", createdAt: "2026-01-01", folderPath: "/lib/Alpha", groupIds: [], folderPaths: [], filePaths: [], socialsDefaultProfileId: "prof-2" };
    const props = {
      activeFile: "/lib/Alpha/Plan.md", text: textOf("the plan"), data: DATA, settings: { socialsEnabled: true, socialsProfileId: "prof-1", skoolEnabled: false, projects: [alpha] },
      updateSettings, updateMetadataNow: vi.fn(), posts: [], leases: { take: () => () => undefined, inRepair: () => false }, onOpenFile: vi.fn(), openUrl: vi.fn(),
      duplicatePost: vi.fn(), createFile: vi.fn(), skool: { store: new SkoolConnectionStore(skoolTransport), onConnect: vi.fn() },
    };
    mounted = mount(<SocialsArea {...props} />);
    await settle();
    expect(shell.calls.filter((c) => c.name === "socials_request").map((c) => c.args.route)).toContain("/accounts?profileId=prof-2");
    await act(async () => (document.querySelector('[aria-label="Clear default Zernio profile for Alpha"]') as HTMLElement).click());
    expect(updateSettings).toHaveBeenCalledWith({ projects: [{ ...alpha, socialsDefaultProfileId: null }] });
  });
});

/** The frame's use of the composer: its session where the overlays go, the composer where the tab is, if shown. */
function FrameSocials({ props, tabShown, host }: { props: SocialsAreaProps; tabShown: boolean; host?: PreloadableComponent<SocialsHostProps> }) {
  const socials = useSocialsOnFirstUse(props, props.settings.socialsEnabled === true, host);
  return (
    <>
      {tabShown ? <section aria-label="Socials tab">{socials.panel}</section> : null}
      {socials.host}
    </>
  );
}

describe("the composer, loaded when first needed", () => {
  const frameProps = (settings: Record<string, unknown>, written: StoredMetadata[] = []): SocialsAreaProps => ({
    activeFile: "/lib/Plan.md", text: textOf("the plan"), data: DATA, settings, updateSettings: vi.fn(),
    updateMetadataNow: async (_path, change) => written.push(change(DATA)),
    posts: [], leases: { take: () => () => undefined, inRepair: () => false }, onOpenFile: vi.fn(), openUrl: vi.fn(), duplicatePost: vi.fn(), createFile: vi.fn(),
    skool: { store: new SkoolConnectionStore(skoolTransport), onConnect: vi.fn() },
  });
  const zernioRoutes = () => shell.calls.filter((c) => c.name === "socials_request").map((c) => String(c.args.route).split("?")[0]);

  it("shows that it is loading where it is first shown, then the composer, which saves a choice", async () => {
    const written: StoredMetadata[] = [];
    let release = () => undefined as void;
    const arrived = new Promise<void>((resolve) => (release = resolve));
    const host = lazyWithPreload<SocialsHostProps>(() => arrived.then(() => ({ default: SocialsAreaHost })));
    mounted = mount(<FrameSocials props={frameProps({ skoolEnabled: false }, written)} tabShown={false} host={host} />);
    mounted.render(<FrameSocials props={frameProps({ socialsEnabled: true, socialsProfileId: "prof-1", skoolEnabled: false }, written)} tabShown host={host} />);
    const tab = () => document.querySelector('section[aria-label="Socials tab"]')!;
    await settle();
    expect(tab().textContent).toBe(SOCIALS_LOADING);
    release();
    await settle();
    expect(tab().textContent).not.toContain(SOCIALS_LOADING);
    expect(button("@velmar")!.getAttribute("aria-pressed")).toBe("true");
    await act(async () => button("@velmar")!.click());
    await settle();
    expect(written.map((d) => d.social)).toEqual([{ status: "draft", targets: [] }]);
  });

  it("says where the composer goes that Socials could not be loaded, keeps the window, and loads it when asked to try again", async () => {
    // The module's file is gone until the test puts it back: every load meanwhile fails.
    let back = false;
    const loads = vi.fn(async () => (back ? { default: SocialsAreaHost } : Promise.reject(new TypeError("'text/html' is not a valid JavaScript MIME type."))));
    const host = lazyWithPreload<SocialsHostProps>(loads);
    const settings = { socialsEnabled: true, socialsProfileId: "prof-1", skoolEnabled: false };
    mounted = mount(
      <ErrorBoundary onReload={() => undefined}>
        <p>the editor</p>
        <FrameSocials props={frameProps(settings)} tabShown host={host} />
      </ErrorBoundary>,
    );
    const tab = () => document.querySelector('section[aria-label="Socials tab"]')?.textContent;
    await settle();
    expect(mounted.host.textContent).toContain("the editor");
    expect(tab()).toBe("Socials could not be loaded.Try again");
    expect(loads).toHaveBeenCalledOnce();

    back = true;
    await act(async () => button("Try again")!.click());
    await settle();
    expect(tab()).not.toContain("could not be loaded");
    expect(button("@velmar")).toBeDefined();
    expect(loads).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["Socials on: the posts sync from the start", { socialsEnabled: true, socialsProfileId: "prof-1" }, true],
    ["Socials off: nothing is asked", {}, false],
  ])("with the composer not shown, %s", async (_, settings, synced) => {
    mounted = mount(<FrameSocials props={frameProps(settings)} tabShown={false} />);
    await settle();
    expect(zernioRoutes().includes("/posts")).toBe(synced);
    if (!synced) expect(zernioRoutes()).toEqual([]);
  });
});
