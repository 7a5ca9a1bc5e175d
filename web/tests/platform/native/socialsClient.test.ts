// The Socials commands as the core answers them: request shapes, replies
// checked by their exact shape, failures as errors that name their operation.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { NO_API_KEY, SocialsTransportError, socialsTransport } from "../../../src/platform/native/socialsClient";
import { FakeShell, removeShell } from "../fakeShell";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell().install();
});
afterEach(() => removeShell());

const RATE = { remaining: 99, resetAt: "2026-01-01T00:00:00Z", retryAfter: null };
const KEY = "sk_" + "0123456789abcdef".repeat(4);

describe("socials_request", () => {
  it("sends the method, route, body and request id, and gives back the reply", async () => {
    shell.answers.set("socials_request", () => ({ status: 201, body: { post: { _id: "p1" } }, rateLimit: RATE }));
    const reply = await socialsTransport.request("POST", "/posts", { content: "Hi" }, "11111111-2222-4333-8444-555555555555");
    expect(shell.calls).toEqual([{ name: "socials_request", args: { method: "POST", route: "/posts", body: { content: "Hi" }, requestId: "11111111-2222-4333-8444-555555555555" } }]);
    expect(reply).toEqual({ status: 201, body: { post: { _id: "p1" } }, rateLimit: RATE });
  });

  it("sends null for a request without body or request id", async () => {
    shell.answers.set("socials_request", () => ({ status: 200, body: [], rateLimit: RATE }));
    await socialsTransport.request("GET", "/accounts", undefined, null);
    expect(shell.calls[0]!.args).toEqual({ method: "GET", route: "/accounts", body: null, requestId: null });
  });

  it.each([
    ["nothing", null],
    ["a list", []],
    ["no status", { body: {}, rateLimit: RATE }],
    ["a fractional status", { status: 200.5, body: {}, rateLimit: RATE }],
    ["no body member", { status: 200, rateLimit: RATE }],
    ["no rate limits", { status: 200, body: {} }],
    ["a text remaining count", { status: 200, body: {}, rateLimit: { ...RATE, remaining: "9" } }],
    ["an object reset time", { status: 200, body: {}, rateLimit: { ...RATE, resetAt: {} } }],
  ])("refuses a reply with %s as the request's failure", async (_, answer) => {
    shell.answers.set("socials_request", () => answer);
    const failure = await socialsTransport.request("GET", "/profiles", null, null).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(SocialsTransportError);
    expect(failure).toMatchObject({ code: "io_error", message: "Zernio request failed", operation: "Zernio request" });
  });

  it.each([
    ["the core's code and message", { code: "io_error", operation: "Zernio request", message: "Zernio request failed: timed out" }, "io_error", "Zernio request failed: timed out"],
    ["the core's limit", { code: "limit_reached", message: "Zernio response is too large to read" }, "limit_reached", "Zernio response is too large to read"],
    ["a shell text", "socials_request is not allowed here", "unknown", "socials_request is not allowed here"],
    ["a code without words", { code: "cancelled" }, "cancelled", "Zernio request failed"],
  ])("turns %s into a transport error", async (_, error, code, message) => {
    shell.fail("socials_request", error);
    await expect(socialsTransport.request("GET", "/profiles", null, null)).rejects.toMatchObject({ name: "SocialsTransportError", code, message, operation: "Zernio request" });
  });
});

describe("the Zernio key", () => {
  it("asks the status with the interaction allowed and reads its exact shape", async () => {
    shell.answers.set("socials_api_key_status", () => ({ present: true, lastFour: "cdef", storage: "keyring" }));
    expect(await socialsTransport.apiKeyStatus(true)).toEqual({ present: true, lastFour: "cdef", storage: "keyring" });
    expect(shell.calls).toEqual([{ name: "socials_api_key_status", args: { allowInteraction: true } }]);
  });

  it.each([
    ["a failure", () => Promise.reject({ code: "io_error", message: "keyring locked" })],
    ["a malformed status", () => ({ present: "yes", lastFour: "cdef", storage: "keyring" })],
    ["a key without its last four", () => ({ present: true, lastFour: "", storage: "keyring" })],
    ["last four without a key", () => ({ present: false, lastFour: "cdef", storage: "none" })],
  ])("reads %s as no key, and never fails", async (_, answer) => {
    shell.answers.set("socials_api_key_status", answer as () => unknown);
    expect(await socialsTransport.apiKeyStatus(false)).toEqual(NO_API_KEY);
  });

  it("stores a key and answers the status the core gives back", async () => {
    shell.answers.set("socials_set_api_key", () => ({ present: true, lastFour: "cdef", storage: "keyring" }));
    expect(await socialsTransport.setApiKey(KEY)).toEqual({ present: true, lastFour: "cdef", storage: "keyring" });
    expect(shell.calls).toEqual([{ name: "socials_set_api_key", args: { key: KEY } }]);
  });

  it.each([
    ["a refused key", { code: "invalid_path", message: "That is not a Zernio API key. Keys look like sk_ followed by 64 hex characters." }, "That is not a Zernio API key. Keys look like sk_ followed by 64 hex characters."],
    ["a keyring that cannot be opened", { code: "io_error", message: "Open Zernio keyring entry failed: no service" }, "Open Zernio keyring entry failed: no service"],
  ])("fails storing with %s, in the core's words", async (_, error, message) => {
    shell.fail("socials_set_api_key", error);
    await expect(socialsTransport.setApiKey("sk_short")).rejects.toMatchObject({ name: "SocialsTransportError", message, operation: "Store Zernio key" });
  });

  it("counts a store answered without a key as a failure", async () => {
    shell.answers.set("socials_set_api_key", () => ({ present: false, lastFour: "", storage: "none" }));
    await expect(socialsTransport.setApiKey(KEY)).rejects.toMatchObject({ message: "Store Zernio key failed", operation: "Store Zernio key" });
  });

  it("clears the key, and a failure to clear is an error of its own", async () => {
    await socialsTransport.clearApiKey();
    expect(shell.calls).toEqual([{ name: "socials_clear_api_key", args: {} }]);
    shell.fail("socials_clear_api_key", { code: "io_error" });
    await expect(socialsTransport.clearApiKey()).rejects.toMatchObject({ code: "io_error", message: "Clear Zernio key failed", operation: "Clear Zernio key" });
  });
});

describe("media", () => {
  it("reads a fingerprint, and refuses one without its size", async () => {
    shell.answers.set("socials_fingerprint_media", () => ({ fingerprint: "ab12", bytes: 2048 }));
    expect(await socialsTransport.fingerprintMedia("/home/ada/clip.mp4")).toEqual({ fingerprint: "ab12", bytes: 2048 });
    expect(shell.calls).toEqual([{ name: "socials_fingerprint_media", args: { path: "/home/ada/clip.mp4" } }]);
    shell.answers.set("socials_fingerprint_media", () => ({ fingerprint: "ab12" }));
    await expect(socialsTransport.fingerprintMedia("/home/ada/clip.mp4")).rejects.toMatchObject({ message: "Read media failed", operation: "Read media" });
  });

  it("uploads, hearing only its own progress, and stops listening after", async () => {
    shell.answers.set("socials_upload_media", () => {
      shell.emit("socials-upload-progress", { uploadId: "other", bytesSent: 1, bytesTotal: 9 });
      shell.emit("socials-upload-progress", { uploadId: "up-1", bytesSent: 4_194_304, bytesTotal: 8_388_608 });
      shell.emit("socials-upload-progress", { uploadId: "up-1", bytesSent: "all", bytesTotal: 8_388_608 });
      return { publicUrl: "https://media.zernio.example/clip.mp4", fingerprint: "ab12", bytes: 8_388_608 };
    });
    const heard: unknown[] = [];
    const uploaded = await socialsTransport.uploadMedia("/home/ada/clip.mp4", "up-1", (progress) => heard.push(progress));
    expect(uploaded).toEqual({ publicUrl: "https://media.zernio.example/clip.mp4", fingerprint: "ab12", bytes: 8_388_608 });
    expect(heard).toEqual([{ bytesSent: 4_194_304, bytesTotal: 8_388_608 }]);
    expect(shell.calls.find((c) => c.name === "socials_upload_media")!.args).toEqual({ path: "/home/ada/clip.mp4", uploadId: "up-1" });
    expect(shell.listeners.size).toBe(0);
  });

  it.each([
    ["a stopped upload", { code: "cancelled", message: "The operation was cancelled." }, { name: "SocialsUploadCancelledError", message: "Upload stopped." }],
    ["a failed upload", { code: "io_error", message: "Upload media failed: connection reset" }, { name: "SocialsTransportError", message: "Upload media failed: connection reset", operation: "Upload media" }],
  ])("fails %s, and stops listening", async (_, error, expected) => {
    shell.fail("socials_upload_media", error);
    await expect(socialsTransport.uploadMedia("/a.mp4", "up-2", () => undefined)).rejects.toMatchObject(expected);
    expect(shell.listeners.size).toBe(0);
  });

  it("refuses an upload answered without a public https address", async () => {
    shell.answers.set("socials_upload_media", () => ({ publicUrl: "http://media.example/a.mp4", fingerprint: "ab", bytes: 1 }));
    await expect(socialsTransport.uploadMedia("/a.mp4", "up-3", () => undefined)).rejects.toMatchObject({ message: "Upload media failed" });
  });

  it("asks for a preview path, and refuses an answer that is no absolute path", async () => {
    shell.answers.set("socials_allow_media_preview", () => "/home/ada/.cache/com.velmar.app/socials-image-previews/ab12.png");
    expect(await socialsTransport.allowMediaPreview("/home/ada/one.png")).toBe("/home/ada/.cache/com.velmar.app/socials-image-previews/ab12.png");
    expect(shell.calls).toEqual([{ name: "socials_allow_media_preview", args: { path: "/home/ada/one.png" } }]);
    shell.answers.set("socials_allow_media_preview", () => ({ path: "/x.png" }));
    await expect(socialsTransport.allowMediaPreview("/home/ada/one.png")).rejects.toMatchObject({ message: "Show media preview failed", operation: "Show media preview" });
  });

  it("stops an upload by its id", async () => {
    await socialsTransport.cancelUpload("up-1");
    expect(shell.calls).toEqual([{ name: "socials_cancel_upload", args: { uploadId: "up-1" } }]);
  });
});
