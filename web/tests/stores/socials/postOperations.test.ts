import { describe, expect, it } from "vitest";
import { cancelPost, makeZernioClient, retryDestinations } from "../../../src/stores/socials";
import type { SocialsTransport } from "../../../src/platform/native/socialsClient";
import type { SocialPost } from "../../../src/model/documents/types";
import { NO_SOCIALS } from "./fakeTransport";

const ID = "0123456789abcdef01234567";
const LINKED: SocialPost = { status: "scheduled", targets: [{ platform: "bluesky", accountId: "b1" }], postId: ID, scheduledFor: "2026-08-01T09:00:00", timezone: "Europe/Berlin", requestId: "7d0f3c1e-2b4a-4c5d-8e6f-000000000001", error: "old" };

function zernio(status = 200) {
  const sent: string[] = [];
  const transport: SocialsTransport = {
    ...NO_SOCIALS,
    async request(method, route) {
      sent.push(`${method} ${route}`);
      return { status, body: status >= 400 ? { error: `HTTP ${status}` } : {}, rateLimit: { remaining: null, resetAt: null, retryAfter: null } };
    },
  };
  return { client: makeZernioClient(transport), sent };
}

describe("cancelling a post", () => {
  it.each([200, 404])("deletes it in Zernio (answered %i) and gives back an unlinked draft", async (status) => {
    const z = zernio(status);
    expect(await cancelPost(z.client, LINKED)).toEqual({ status: "draft", targets: LINKED.targets });
    expect(z.sent).toEqual([`DELETE /posts/${ID}`]);
  });

  it("keeps the post linked when Zernio refuses", async () => {
    await expect(cancelPost(zernio(500).client, LINKED)).rejects.toMatchObject({ status: 500 });
  });

  it.each([
    [{ ...LINKED, status: "published" as const }, "A published post cannot be cancelled because it may already be live."],
    [{ ...LINKED, status: "publishing" as const }, "A publishing post cannot be cancelled because it may already be live."],
    [{ status: "draft" as const, targets: [] }, "This post has not been sent to Zernio, so there is nothing to cancel."],
  ])("refuses %#", async (record, message) => {
    const z = zernio();
    await expect(cancelPost(z.client, record)).rejects.toThrow(message);
    expect(z.sent).toEqual([]);
  });
});

describe("retrying failed destinations", () => {
  it("asks Zernio to retry and marks the post publishing without its error", async () => {
    const z = zernio();
    expect(await retryDestinations(z.client, { ...LINKED, status: "partial" })).toMatchObject({ status: "publishing", postId: ID });
    expect((await retryDestinations(z.client, { ...LINKED, status: "failed" })).error).toBeUndefined();
    expect(z.sent).toEqual([`POST /posts/${ID}/retry`, `POST /posts/${ID}/retry`]);
  });

  it.each([
    [LINKED, "A scheduled post has no failed destinations to retry."],
    [{ status: "failed" as const, targets: [] }, "This post never reached Zernio, so there is nothing to retry."],
  ])("refuses %#", async (record, message) => {
    await expect(retryDestinations(zernio().client, record)).rejects.toThrow(message);
  });
});
