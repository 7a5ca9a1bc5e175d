// The composer's Skool half over a scripted proxy: where the post goes, the
// only category preselected, a video picked from the channel's uploads by
// its title shown as text, the confirmation, and the post that goes out.
import { act, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { chooseMedia } from "../../../src/model/socials/media";
import { skoolApiError } from "../../../src/platform/native/skoolApiError";
import type { Resource } from "../../../src/model/documents/types";
import type { SkoolCommunity, SkoolMethod, SkoolTransport } from "../../../src/platform/native/skoolClient";
import { SkoolConnectionStore, SkoolPoster } from "../../../src/stores/skool";
import { SkoolSection } from "../../../src/views/skool";
import { fakeSkool } from "../../stores/skool/fakeSkool";
import { mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const flush = () => act(async () => {
  for (let i = 0; i < 8; i++) await Promise.resolve();
});

const MAKERS: SkoolCommunity = { id: "g1", name: "Makers", slug: "makers" };
const WRITERS: SkoolCommunity = { id: "g2", name: "Writers", slug: "writers" };
const at = new Date("2026-06-01T10:00:00Z");
const COVER: Resource = { id: "i1", createdAt: at, type: "file", title: "cover.png", url: "/home/ada/cover.png" };
const HOSTILE_TITLE = "<img src=x onerror=window.hit=1> Launch";

async function show(options: { communities?: SkoolCommunity[]; channel?: string; postStatus?: number; resources?: Resource[] } = {}) {
  const sent: { method: SkoolMethod; route: string; body: unknown }[] = [];
  const request = vi.fn(async (method: SkoolMethod, route: string, body?: unknown) => {
    sent.push({ method, route, body });
    if (route === "/groups/g1") return { status: 200, body: { id: "g1", metadata: { labels: "lab-1" } } };
    if (route === "/groups/g2") return { status: 200, body: { id: "g2", metadata: {} } };
    if (route === "/labels/lab-1") return { status: 200, body: { metadata: { display_name: "Wins" } } };
    const status = options.postStatus ?? 200;
    if (status >= 400) throw skoolApiError(status, {});
    return { status, body: { id: 77, name: "launch-day-77" } };
  });
  const youtubeVideos = vi.fn(async () => [{ videoId: "dQw4w9WgXcQ", title: HOSTILE_TITLE, url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ", thumbnail: "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg" }]);
  const uploadMedia = vi.fn(async () => "f-1");
  const transport: SkoolTransport = fakeSkool({ sessionStatus: async () => ({ present: true, userName: "Ada" }), request, youtubeVideos, uploadMedia }).transport;
  const store = new SkoolConnectionStore(transport);
  await store.refresh();
  const poster = new SkoolPoster(transport);
  const openUrl = vi.fn();
  const changes: unknown[] = [];
  const resources = options.resources ?? [];
  function Panel() {
    const [settings, setSettings] = useState<Record<string, unknown>>({ skoolCommunities: options.communities ?? [MAKERS], skoolCommunityId: "g1", skoolYouTubeChannel: options.channel ?? null });
    return (
      <SkoolSection
        store={store}
        poster={poster}
        transport={transport}
        settings={settings}
        onChange={(patch) => {
          changes.push(patch);
          setSettings((current) => ({ ...current, ...patch }));
        }}
        file={{ path: "/home/ada/Launch.md", name: "Launch.md", body: "# Launch day\n\nWe shipped.", resources, media: chooseMedia(resources, {}) }}
        onConnect={vi.fn()}
        openUrl={openUrl}
        newId={() => "up-1"}
      />
    );
  }
  mounted = mount(<Panel />);
  await flush();
  return { sent, openUrl, changes, uploadMedia };
}

const button = (text: string) => [...document.body.querySelectorAll("button")].find((b) => b.textContent === text);
const text = () => document.body.textContent ?? "";

describe("the Skool section", () => {
  it("preselects a community's only category and posts with it after the confirmation", async () => {
    const { sent, openUrl } = await show();
    expect(text()).toContain("Posting to Makers");
    expect(document.querySelector<HTMLSelectElement>('select[aria-label="Skool category"]')!.value).toBe("lab-1");
    act(() => button("Post to Skool…")!.click());
    const dialog = document.querySelector('[aria-label="Post to Skool?"]')!;
    expect(dialog.textContent).toContain("This posts immediately to Makers · Wins");
    expect(dialog.textContent).toContain("Launch day");
    expect(dialog.textContent).toContain("We shipped.");
    act(() => button("Post to Skool")!.click());
    await flush();
    expect(sent.at(-1)).toEqual({
      method: "POST",
      route: "/posts?follow=true",
      body: { post_type: "generic", group_id: "g1", metadata: { title: "Launch day", content: "We shipped.", attachments: "", action: 0, video_ids: "", labels: "lab-1" } },
    });
    expect(text()).toContain("Posted “Launch day”.");
    act(() => button("Open in Skool")!.click());
    expect(openUrl).toHaveBeenCalledWith("https://www.skool.com/makers/launch-day-77");
  });

  it("uploads the document's image before the post that carries it", async () => {
    const { sent, uploadMedia } = await show({ resources: [COVER] });
    act(() => button("Post to Skool…")!.click());
    act(() => button("Post to Skool")!.click());
    await flush();
    expect(uploadMedia).toHaveBeenCalledWith("/home/ada/cover.png", "up-1", expect.any(Function));
    expect(sent.at(-1)!.body).toMatchObject({ metadata: { attachments: "f-1" } });
  });

  it("lists the channel's uploads by their titles as text and embeds the one picked", async () => {
    const { sent } = await show({ channel: "https://www.youtube.com/@ada" });
    act(() => button("Add a YouTube video")!.click());
    await flush();
    const pick = [...document.querySelectorAll(".skool-channel-videos button")][0]!;
    expect(pick.textContent).toBe(HOSTILE_TITLE);
    expect(document.querySelectorAll("img[src='x']")).toHaveLength(0);
    act(() => (pick as HTMLButtonElement).click());
    expect(text()).toContain("Embedded as a player");
    act(() => button("Post to Skool…")!.click());
    expect(text()).toContain("Embeds a video player. The link itself is not shown in the post.");
    act(() => button("Post to Skool")!.click());
    await flush();
    expect(sent.at(-1)!.body).toMatchObject({ metadata: { video_links: "https://www.youtube.com/watch?v=dQw4w9WgXcQ&views" } });
  });

  it("asks for a channel once and stores it before loading", async () => {
    const { changes } = await show();
    act(() => button("Add a YouTube video")!.click());
    const input = document.querySelector<HTMLInputElement>('input[aria-label="YouTube channel URL"]')!;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    act(() => {
      setter.call(input, " https://www.youtube.com/@ada ");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    act(() => button("Load videos")!.click());
    await flush();
    expect(changes).toEqual([{ skoolYouTubeChannel: "https://www.youtube.com/@ada" }]);
    expect(document.querySelector(".skool-channel-videos")).not.toBeNull();
  });

  it("shows Skool's refusal as the outcome", async () => {
    await show({ communities: [MAKERS, WRITERS], postStatus: 422 });
    expect(document.querySelector('select[aria-label="Skool community"]')).not.toBeNull();
    act(() => button("Post to Skool…")!.click());
    act(() => button("Post to Skool")!.click());
    await flush();
    expect(document.querySelector('[role="alert"]')?.textContent).toBe("Skool rejected the post. If this community requires a category, pick one and try again.");
  });
});
