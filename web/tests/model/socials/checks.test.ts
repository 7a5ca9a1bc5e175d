// The checks before posting, over real compiled documents: each finding's
// words and severity, and the cases that must find nothing.
import { describe, expect, it } from "vitest";
import { postChecks, sizeText, type PostFinding } from "../../../src/model/socials/checks";
import { compilePost, type PostMode } from "../../../src/model/socials/compile";
import { chooseMedia } from "../../../src/model/socials/media";
import type { Resource, SocialPost } from "../../../src/model/documents/types";

const NOW = Date.parse("2026-07-01T10:00:00Z");
const at = new Date("2026-06-01T10:00:00Z");
const file = (id: string, path: string, extra: Partial<Resource> = {}): Resource => ({ id, createdAt: at, type: "file", title: path.split("/").pop()!, url: path, ...extra });
const web = (id: string, url: string, title = url): Resource => ({ id, createdAt: at, type: "website", title, url });
const to = (...platforms: string[]) => platforms.map((platform, i) => ({ platform, accountId: `acc-${i}` }));

function check(body: string, record: Partial<SocialPost>, resources: Resource[] = [], options: { mode?: PostMode; sizes?: Map<string, number>; textLimits?: Record<string, number> } = {}): PostFinding[] {
  const full: SocialPost = { status: "draft", targets: [], ...record };
  const media = chooseMedia(resources, full);
  const mode = options.mode ?? "draft";
  const compiled = compilePost({ body, fileName: "Post.md", record: full, media, mode });
  return postChecks({ compiled, media, record: full, mode, now: NOW, sizes: options.sizes, textLimits: options.textLimits });
}

const messages = (findings: PostFinding[]) => findings.map((f) => `${f.severity}: ${f.message}`);
const video = file("v1", "/home/ada/clip.mp4");
const cover = file("i1", "/home/ada/cover.png");

describe("post checks", () => {
  it("finds nothing in a plain text post to one network", () => {
    expect(check("Hello there", { targets: to("bluesky") })).toEqual([]);
  });

  it.each([
    ["no accounts", "Hi", {}, [], ["error: Pick at least one account to post to."]],
    ["an X caption over its limit", "a".repeat(281), { targets: to("twitter") }, [], ["error: X: 281 characters, 280 allowed."]],
    ["an X caption near its limit", "a".repeat(260), { targets: to("twitter") }, [], ["warning: X: 260 of 280 characters."]],
    ["nothing at all", "", { targets: to("bluesky") }, [], ["error: Bluesky: nothing to post — the caption is empty and there is no media."]],
    ["YouTube without a video", "Watch", { targets: to("youtube") }, [cover], ["error: YouTube needs a video. Add one to Resources.", "error: YouTube accepts 0 images, not 1.", "warning: cover.png has not been uploaded yet."]],
    ["Instagram without media", "Look", { targets: to("instagram") }, [], ["error: Instagram needs an image or a video in Resources."]],
    ["Google Business with a video", "Visit", { targets: to("googlebusiness") }, [video], ["error: Google Business does not accept video.", "warning: clip.mp4 has not been uploaded yet."]],
    ["too many images for Pinterest", "Pins", { targets: to("pinterest"), media: [] }, [web("w1", "https://cdn.example/a.png"), web("w2", "https://cdn.example/b.png")], ["error: Pinterest accepts 1 image, not 2."]],
    ["a thumbnail X ignores", "Clip", { targets: to("twitter") }, [web("w1", "https://cdn.example/v.mp4"), web("w2", "https://cdn.example/c.png")], ["warning: X generates its own poster frame — the thumbnail is ignored."]],
    ["a link in a LinkedIn caption", "Read https://velmar.app", { targets: to("linkedin") }, [], ["warning: LinkedIn suppresses posts with a link in the caption. Put the link in the first comment instead."]],
    ["a cloud-storage image", "Pic", { targets: to("bluesky") }, [web("w1", "https://www.dropbox.com/s/x/pic.jpg", "Dropbox pic")], ["error: Dropbox pic is a cloud-storage link. Instagram and Facebook fetch the URL and get an HTML page, not the file. Use a direct file, or a real CDN URL."]],
    ["several videos and images", "Clip", { targets: to("facebook") }, [web("w1", "https://cdn.example/a.mp4", "a.mp4"), web("w2", "https://cdn.example/b.mp4"), web("w3", "https://cdn.example/c.png", "c.png"), web("w4", "https://cdn.example/d.png")], ["warning: More than one video in Resources — using a.mp4. Pin one to be sure.", "warning: More than one image in Resources — using c.png as the thumbnail."]],
    ["pages that name no network", "Hi\n<!-- @tab:t1:Ideas -->\nx\n<!-- @tab:t2:Later -->\ny", { targets: to("bluesky") }, [], ['warning: Editor pages "Ideas", "Later" do not name a platform and will not be published.']],
    ["a page for a network not chosen", "Hi\n<!-- @tab:t1:Threads -->\nx", { targets: to("bluesky") }, [], ["warning: There is a Threads page in the editor, but no Threads account is selected."]],
    ["a ghost medium", "Hi", { targets: to("bluesky") }, [file("g1", "/gone/a.mp4", { title: "a.mp4", ghost: { schemaVersion: 1, id: "g", kind: "file", originalPath: "/gone/a.mp4", title: "a.mp4", reason: "excluded_from_transfer" } })], ["error: a.mp4 is a Needs sync Resource. Reconnect or remove it before posting."]],
    ["an upload near Zernio's expiry", "Hi", { targets: to("bluesky"), media: [{ resourceId: "i1", url: "https://m.example/c.png", fingerprint: "f", uploadedAt: "2026-06-24T09:00:00Z" }] }, [cover], ["warning: Uploaded media is close to Zernio's 7-day expiry and will be re-uploaded before publishing."]],
  ])("%s", (_, body, record, resources, expected) => {
    expect(messages(check(body, record, resources))).toEqual(expected);
  });

  it("uses X's premium limit when it is given", () => {
    expect(messages(check("a".repeat(1000), { targets: to("twitter") }, [], { textLimits: { twitter: 25_000 } }))).toEqual([]);
  });

  it.each([
    ["a time that does not exist there", "2026-03-29T02:30", ['error: "2026-03-29T02:30" is not a valid date and time.']],
    ["a past time", "2026-06-30T09:00", ["error: Scheduled time must be in the future."]],
    ["a future time", "2026-07-02T09:00", []],
  ])("a schedule at %s", (_, scheduledFor, expected) => {
    expect(messages(check("Hi", { targets: to("bluesky"), scheduledFor, timezone: "Europe/Berlin" }, [], { mode: "schedule" }))).toEqual(expected);
  });

  it.each([
    ["a video over X's hard limit", "twitter", video, 600 * 1_048_576, "error: X: clip.mp4 is 600 MB; the video limit is 512 MB. Replace it with a smaller file, or unselect X to publish the rest."],
    ["a Facebook image over its limit", "facebook", cover, 4.5 * 1_048_576, "error: Facebook: cover.png is 4.5 MB; the image limit is 4 MB."],
    ["a LinkedIn image over its limit", "linkedin", cover, 9 * 1_048_576, "warning: LinkedIn: cover.png is 9 MB; the image limit is 8 MB. Reduce it to avoid compression or rejection."],
  ])("%s", (_, platform, resource, bytes, expected) => {
    const findings = check("Media", { targets: to(platform), media: [{ resourceId: resource.id, url: "https://m.example/x", fingerprint: "f", uploadedAt: "2026-06-30T10:00:00Z" }] }, [resource], { sizes: new Map([[resource.id, bytes]]) });
    expect(messages(findings)).toEqual([expected]);
  });

  it.each([
    [5 * 1_048_576, "5 MB"],
    [4.25 * 1_048_576, "4.3 MB"],
    [12.6 * 1_048_576, "13 MB"],
    [2 * 1_073_741_824, "2 GB"],
    [1.5 * 1_073_741_824, "1.5 GB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});
