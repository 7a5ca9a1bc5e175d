// Which YouTube addresses a Skool post embeds, and the address it sends.
import { describe, expect, it } from "vitest";
import { findYouTubeLink, typedVideoId } from "../../../src/model/skool/youtube";

describe("YouTube links", () => {
  it.each([
    ["a watch address", "see https://www.youtube.com/watch?v=dQw4w9WgXcQ now", "https://www.youtube.com/watch?v=dQw4w9WgXcQ", "https://www.youtube.com/watch?v=dQw4w9WgXcQ&views"],
    ["v after other parameters", "https://youtube.com/watch?list=PL1&v=dQw4w9WgXcQ&t=4", "https://youtube.com/watch?list=PL1&v=dQw4w9WgXcQ&t=4", "https://youtube.com/watch?list=PL1&v=dQw4w9WgXcQ&t=4&views"],
    ["the mobile host in capitals", "HTTP://M.YOUTUBE.COM/shorts/dQw4w9WgXcQ", "HTTP://M.YOUTUBE.COM/shorts/dQw4w9WgXcQ", "HTTP://M.YOUTUBE.COM/shorts/dQw4w9WgXcQ?views"],
    ["an embed", "https://www.youtube.com/embed/dQw4w9WgXcQ", "https://www.youtube.com/embed/dQw4w9WgXcQ", "https://www.youtube.com/embed/dQw4w9WgXcQ?views"],
    ["a live address", "https://www.youtube.com/live/dQw4w9WgXcQ?si=x", "https://www.youtube.com/live/dQw4w9WgXcQ?si=x", "https://www.youtube.com/live/dQw4w9WgXcQ?si=x&views"],
    ["a short link", "https://youtu.be/dQw4w9WgXcQ", "https://youtu.be/dQw4w9WgXcQ", "https://youtu.be/dQw4w9WgXcQ?views"],
    ["a link that already counts views", "https://youtu.be/dQw4w9WgXcQ?views", "https://youtu.be/dQw4w9WgXcQ?views", "https://youtu.be/dQw4w9WgXcQ?views"],
    ["views after another parameter", "https://youtu.be/dQw4w9WgXcQ?t=3&views=1", "https://youtu.be/dQw4w9WgXcQ?t=3&views=1", "https://youtu.be/dQw4w9WgXcQ?t=3&views=1"],
    ["the first of two", "https://youtu.be/aaaaaaaaaaa https://youtu.be/bbbbbbbbbbb", "https://youtu.be/aaaaaaaaaaa", "https://youtu.be/aaaaaaaaaaa?views"],
  ])("finds %s", (_, text, url, postedUrl) => {
    const link = findYouTubeLink(text);
    expect(link).toMatchObject({ url, postedUrl });
    expect(link!.thumbnail).toBe(`https://i.ytimg.com/vi/${link!.videoId}/hqdefault.jpg`);
  });

  it.each([
    ["an id one short", "https://youtu.be/dQw4w9WgXc"],
    ["a look-alike host", "https://notyoutube.com/watch?v=dQw4w9WgXcQ"],
    ["another subdomain", "https://music.youtube.com/watch?v=dQw4w9WgXcQ"],
    ["a parameter ending in v", "https://www.youtube.com/watch?xv=dQw4w9WgXcQ"],
    ["a channel page", "https://www.youtube.com/@ada"],
    ["no scheme", "youtu.be/dQw4w9WgXcQ"],
  ])("finds nothing in %s", (_, text) => {
    expect(findYouTubeLink(text)).toBeNull();
  });
});

describe("a video address typed into the composer", () => {
  it.each([
    ["a watch address", "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=3", "dQw4w9WgXcQ"],
    ["a short link with spaces around", "  https://youtu.be/abc123  ", "abc123"],
    ["a short", "https://youtube.com/shorts/" + "a".repeat(32), "a".repeat(32)],
    ["an id of five", "https://youtu.be/abcde", null],
    ["an id of thirty-three", "https://youtu.be/" + "a".repeat(33), null],
    ["an embed address", "https://www.youtube.com/embed/dQw4w9WgXcQ", null],
  ])("reads %s", (_, typed, id) => {
    expect(typedVideoId(typed)).toBe(id);
  });
});
