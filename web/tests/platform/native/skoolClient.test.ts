// The Skool commands as the core answers them: the arguments sent, replies
// checked by their exact shape, refusals read from Skool's reply, failures
// named after their operation, and listeners that end with their upload.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { SkoolTransportError, skoolTransport } from "../../../src/platform/native/skoolClient";
import { SkoolApiError } from "../../../src/platform/native/skoolApiError";
import { FakeShell, removeShell } from "../fakeShell";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell().install();
});
afterEach(() => removeShell());

const VIDEO = { videoId: "dQw4w9WgXcQ", title: "<img src=x onerror=alert(1)>", url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ", thumbnail: "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg" };

describe("answers read by their exact shape", () => {
  it.each([
    ["the session", "skool_session_status", () => skoolTransport.sessionStatus(), { present: true, userName: "Ada" }, { present: true, userName: "Ada" }, {}],
    ["no session", "skool_session_status", () => skoolTransport.sessionStatus(), { present: false, userName: "" }, { present: false, userName: "" }, {}],
    ["a community", "skool_resolve_community", () => skoolTransport.findCommunity("https://www.skool.com/makers"), { id: "g1", name: "Makers", slug: "makers" }, { id: "g1", name: "Makers", slug: "makers" }, { input: "https://www.skool.com/makers" }],
    ["a channel's videos", "skool_youtube_videos", () => skoolTransport.youtubeVideos("@ada"), [VIDEO], [VIDEO], { channel: "@ada" }],
    ["a proxied reply", "skool_request", () => skoolTransport.request("GET", "/groups/g1"), { status: 200, body: { id: "g1" } }, { status: 200, body: { id: "g1" } }, { method: "GET", route: "/groups/g1", body: null }],
  ] as const)("reads %s", async (_, command, run, answer, expected, args) => {
    shell.answers.set(command, () => answer);
    expect(await run()).toEqual(expected);
    expect(shell.calls).toEqual([{ name: command, args }]);
  });

  it.each([
    ["a session without its user name", "skool_session_status", () => skoolTransport.sessionStatus(), { present: true }, "Read Skool session"],
    ["a text presence", "skool_session_status", () => skoolTransport.sessionStatus(), { present: "yes", userName: "" }, "Read Skool session"],
    ["a community without an id", "skool_resolve_community", () => skoolTransport.findCommunity("x"), { id: "", name: "X", slug: "x" }, "Find Skool community"],
    ["a community with a numeric id", "skool_resolve_community", () => skoolTransport.findCommunity("x"), { id: 7, name: "X", slug: "x" }, "Find Skool community"],
    ["videos that are not a list", "skool_youtube_videos", () => skoolTransport.youtubeVideos("@a"), { videos: [] }, "Read YouTube channel"],
    ["a video with a short id", "skool_youtube_videos", () => skoolTransport.youtubeVideos("@a"), [{ ...VIDEO, videoId: "abc" }], "Read YouTube channel"],
    ["a video whose address is a script", "skool_youtube_videos", () => skoolTransport.youtubeVideos("@a"), [{ ...VIDEO, url: "javascript:alert(1)" }], "Read YouTube channel"],
    ["a reply without a body member", "skool_request", () => skoolTransport.request("GET", "/groups/g1"), { status: 200 }, "Skool request"],
    ["an upload without a file id", "skool_upload_media", () => skoolTransport.uploadMedia("/a.png", "u1"), { bytes: 3 }, "Upload Skool media"],
  ] as const)("refuses %s as the operation's failure", async (_, command, run, answer, operation) => {
    shell.answers.set(command, () => answer);
    const failure = await run().catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(SkoolTransportError);
    expect(failure).toMatchObject({ code: "io_error", message: `${operation} failed`, operation });
  });

  it("keeps a remote title as the text it is", async () => {
    shell.answers.set("skool_youtube_videos", () => [VIDEO]);
    expect((await skoolTransport.youtubeVideos("@a"))[0]!.title).toBe("<img src=x onerror=alert(1)>");
  });
});

describe("failures", () => {
  it.each([
    ["the core's code and message", "skool_resolve_community", () => skoolTransport.findCommunity("nope"), { code: "invalid_argument", message: "No Skool community called “nope”. Check the URL." }, "invalid_path", "No Skool community called “nope”. Check the URL.", "Find Skool community"],
    ["a code without words", "skool_connect_begin", () => skoolTransport.connect(), { code: "io_error" }, "io_error", "Open Skool login failed", "Open Skool login"],
    ["a shell text", "skool_clear_session", () => skoolTransport.disconnect(), "skool_clear_session is not allowed here", "unknown", "skool_clear_session is not allowed here", "Disconnect Skool"],
  ] as const)("turns %s into a transport error", async (_, command, run, error, code, message, operation) => {
    shell.fail(command, error);
    await expect(run()).rejects.toMatchObject({ name: "SkoolTransportError", code, message, operation });
  });

  it("turns a reply of 400 or more into Skool's refusal, and passes 399 through", async () => {
    shell.answers.set("skool_request", () => ({ status: 422, body: {} }));
    const refusal = await skoolTransport.request("POST", "/posts?follow=true", { post_type: "generic" }).catch((e: unknown) => e);
    expect(refusal).toBeInstanceOf(SkoolApiError);
    expect(refusal).toMatchObject({ status: 422, message: "Skool rejected the post. If this community requires a category, pick one and try again." });
    expect(shell.calls[0]!.args).toEqual({ method: "POST", route: "/posts?follow=true", body: { post_type: "generic" } });
    shell.answers.set("skool_request", () => ({ status: 399, body: "moved" }));
    expect(await skoolTransport.request("GET", "/groups/g1")).toEqual({ status: 399, body: "moved" });
  });
});

describe("uploads", () => {
  it("hears only its own progress and stops listening however it ends", async () => {
    shell.answers.set("skool_upload_media", () => {
      shell.emit("skool-upload-progress", { uploadId: "other", bytesSent: 1, bytesTotal: 9 });
      shell.emit("skool-upload-progress", { uploadId: "u1", bytesSent: 4_194_304, bytesTotal: 10_485_760 });
      shell.emit("skool-upload-progress", { uploadId: "u1", bytesSent: "half", bytesTotal: 10_485_760 });
      return { fileId: "f-9", bytes: 10_485_760 };
    });
    const heard: unknown[] = [];
    expect(await skoolTransport.uploadMedia("/home/ada/cover.png", "u1", (progress) => heard.push(progress))).toBe("f-9");
    expect(heard).toEqual([{ bytesSent: 4_194_304, bytesTotal: 10_485_760 }]);
    expect(shell.calls.find((c) => c.name === "skool_upload_media")!.args).toEqual({ path: "/home/ada/cover.png", uploadId: "u1" });
    expect(shell.listeners.size).toBe(0);

    shell.fail("skool_upload_media", { code: "io_error", message: "Upload Skool media failed: Storage rejected the upload with HTTP 403 Forbidden" });
    await expect(skoolTransport.uploadMedia("/home/ada/cover.png", "u2", () => undefined)).rejects.toMatchObject({ operation: "Upload Skool media", message: "Upload Skool media failed: Storage rejected the upload with HTTP 403 Forbidden" });
    expect(shell.listeners.size).toBe(0);
  });
});

describe("sign-in events", () => {
  it("passes each outcome on, with a fallback for a failure without words, until unsubscribed", async () => {
    const heard: string[] = [];
    const stops = [
      await skoolTransport.onConnected((name) => heard.push(`connected ${name}`)),
      await skoolTransport.onConnectFailed((message) => heard.push(`failed ${message}`)),
      await skoolTransport.onConnectCancelled(() => heard.push("cancelled")),
    ];
    shell.emit("skool-connected", { userName: "Ada" });
    shell.emit("skool-connect-failed", { message: "Skool session expired. Connect again." });
    shell.emit("skool-connect-failed", {});
    shell.emit("skool-connect-cancelled", null);
    stops.forEach((stop) => stop());
    shell.emit("skool-connected", { userName: "Bo" });
    expect(heard).toEqual(["connected Ada", "failed Skool session expired. Connect again.", "failed Skool sign-in failed.", "cancelled"]);
  });
});
