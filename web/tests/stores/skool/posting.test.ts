// A community's categories and a post going out, over a scripted Skool
// proxy: the requests sent, labels that fail left out, the local image
// uploaded before the post carries it, and one post at a time.
import { describe, expect, it, vi } from "vitest";
import { chooseMedia } from "../../../src/model/socials/media";
import { skoolApiError } from "../../../src/platform/native/skoolApiError";
import type { Resource } from "../../../src/model/documents/types";
import type { SkoolMethod, SkoolReply } from "../../../src/platform/native/skoolClient";
import { communityCategories, createSkoolPost, SkoolPoster, type SkoolPostRequest } from "../../../src/stores/skool";

type Route = (method: SkoolMethod, route: string, body: unknown) => SkoolReply | Promise<SkoolReply>;

// The proxy as the transport presents it: a status of 400 or more is Skool's refusal.
function proxy(route: Route) {
  const sent: string[] = [];
  const request = vi.fn(async (method: SkoolMethod, path: string, body?: unknown) => {
    sent.push(`${method} ${path}`);
    const reply = await route(method, path, body);
    if (reply.status >= 400) throw skoolApiError(reply.status, reply.body);
    return reply;
  });
  return { request, sent };
}

describe("categories", () => {
  it("asks only for the listed ids, keeps their order and names, and leaves out a label that fails", async () => {
    const { request, sent } = proxy((_, route) => {
      if (route === "/groups/g1") return { status: 200, body: { id: "g1", metadata: { labels: " l1 , ,l2,l3,l4 " } } };
      if (route === "/labels/l1") return { status: 200, body: { metadata: { display_name: "Wins" } } };
      if (route === "/labels/l2") return { status: 404, body: {} };
      if (route === "/labels/l3") return { status: 200, body: { metadata: { display_name: "" } } };
      return { status: 200, body: {} };
    });
    expect(await communityCategories({ request }, "g1")).toEqual([
      { id: "l1", name: "Wins" },
      { id: "l3", name: "l3" },
      { id: "l4", name: "l4" },
    ]);
    expect(sent).toEqual(["GET /groups/g1", "GET /labels/l1", "GET /labels/l2", "GET /labels/l3", "GET /labels/l4"]);
  });

  it.each([
    ["no metadata", { id: "g1" }],
    ["a blank list", { id: "g1", metadata: { labels: "  " } }],
    ["a list that is not text", { id: "g1", metadata: { labels: ["l1"] } }],
  ])("are none for %s", async (_, body) => {
    const { request, sent } = proxy(() => ({ status: 200, body }));
    expect(await communityCategories({ request }, "g1")).toEqual([]);
    expect(sent).toEqual(["GET /groups/g1"]);
  });

  it("fail with Skool's refusal when the community cannot be read", async () => {
    const { request } = proxy(() => ({ status: 403, body: { message: "Not a member" } }));
    await expect(communityCategories({ request }, "g1")).rejects.toMatchObject({ name: "SkoolApiError", status: 403, message: "Not a member" });
  });
});

describe("creating a post", () => {
  it.each([
    ["a text id and name", { id: "p1", name: "launch-day" }, { id: "p1", name: "launch-day" }],
    ["a numeric id", { id: 42, name: "x" }, { id: "42", name: "x" }],
    ["no id and a name that is not text", { name: 7 }, { id: "", name: "" }],
    ["a body that is not an object", "ok", { id: "", name: "" }],
  ])("reads %s", async (_, body, expected) => {
    const { request } = proxy(() => ({ status: 200, body }));
    expect(await createSkoolPost({ request }, { post_type: "generic" })).toEqual(expected);
    expect(request).toHaveBeenCalledWith("POST", "/posts?follow=true", { post_type: "generic" });
  });
});

const at = new Date("2026-06-01T10:00:00Z");
const COVER: Resource = { id: "i1", createdAt: at, type: "file", title: "cover.png", url: "/home/ada/cover.png" };
const MAKERS = { id: "g1", name: "Makers", slug: "makers" };

function request(patch: Partial<SkoolPostRequest> = {}, resources: Resource[] = []) {
  const statuses: string[] = [];
  const req: SkoolPostRequest = {
    community: MAKERS,
    categoriesLoading: false,
    labelId: "none",
    filePath: "/home/ada/Notes/Launch.md",
    body: "# Launch day\n\nWe shipped.",
    fileName: "Launch.md",
    media: chooseMedia(resources, {}),
    resourceUrls: [],
    newId: () => "up-1",
    onStatus: (text) => statuses.push(text),
    ...patch,
  };
  return { req, statuses };
}

describe("posting", () => {
  it("uploads the local image first, then posts with it and gives the post's address and title", async () => {
    const { request: send } = proxy((_, __, body) => {
      expect(body).toMatchObject({ group_id: "g1", metadata: { title: "Launch day", content: "We shipped.", attachments: "f-9" } });
      return { status: 200, body: { id: "p1", name: "launch-day-1" } };
    });
    const uploadMedia = vi.fn(async (_path: string, _id: string, onProgress?: (p: { bytesSent: number; bytesTotal: number }) => void) => {
      onProgress?.({ bytesSent: 5, bytesTotal: 10 });
      return "f-9";
    });
    const progress: unknown[] = [];
    const { req, statuses } = request({ onProgress: (p) => progress.push(p) }, [COVER]);
    expect(await new SkoolPoster({ request: send, uploadMedia }).post(req)).toEqual({ title: "Launch day", address: "https://www.skool.com/makers/launch-day-1" });
    expect(uploadMedia).toHaveBeenCalledWith("/home/ada/cover.png", "up-1", req.onProgress);
    expect(progress).toEqual([{ bytesSent: 5, bytesTotal: 10 }]);
    expect(statuses).toEqual(["Uploading image…", "Posting to Skool…"]);
  });

  it.each([
    ["no community", { community: null }, "Choose a Skool community first."],
    ["categories still loading", { categoriesLoading: true }, "Wait for this community's categories to load."],
    ["the builder's first error", { body: "# Only a title" }, "This post has no text."],
  ])("sends nothing with %s", async (_, patch, message) => {
    const { request: send } = proxy(() => ({ status: 200, body: {} }));
    const uploadMedia = vi.fn(async () => "f-1");
    await expect(new SkoolPoster({ request: send, uploadMedia }).post(request(patch, [COVER]).req)).rejects.toThrow(message);
    expect(send).not.toHaveBeenCalled();
    expect(uploadMedia).not.toHaveBeenCalled();
  });

  it("lets one post go out at a time, and the next once it ended, however it ended", async () => {
    let answer!: (reply: SkoolReply) => void;
    const { request: send } = proxy(() => new Promise<SkoolReply>((resolve) => (answer = resolve)));
    const poster = new SkoolPoster({ request: send, uploadMedia: vi.fn() });
    const first = poster.post(request().req);
    await vi.waitFor(() => expect(send).toHaveBeenCalledTimes(1));
    expect(poster.postingFile).toEqual({ path: "/home/ada/Notes/Launch.md", name: "Launch.md" });
    await expect(poster.post(request().req)).rejects.toThrow("A Skool post is already going out.");
    answer({ status: 422, body: {} });
    await expect(first).rejects.toMatchObject({ status: 422, message: "Skool rejected the post. If this community requires a category, pick one and try again." });
    expect(poster.postingFile).toBeNull();
    const second = poster.post(request().req);
    await vi.waitFor(() => expect(send).toHaveBeenCalledTimes(2));
    answer({ status: 200, body: { id: "p2" } });
    expect(await second).toEqual({ title: "Launch day", address: null });
  });
});
