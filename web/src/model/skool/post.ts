// A document as a Skool post: the title from its opening heading or its file
// name, the text without the video link it embeds, the checks shown before
// the user confirms, and the request body Skool takes.
import type { MediaCandidate, MediaChoice } from "../socials/media";
import { closesFence, fenceOf, flattenInline, markdownToPlainText } from "../socials/plainText";
import { findYouTubeLink, type YouTubeLink } from "./youtube";

export const SKOOL_WEBSITE = "https://www.skool.com";
export const NO_CATEGORY = "none";
const TITLE_LIMIT = 200;
const CONTENT_LIMIT = 5000;

export interface SkoolPostInput {
  body: string;
  fileName: string;
  groupId: string;
  labelId: string;
  media: MediaChoice;
  attachmentFileIds: readonly string[];
  resourceUrls: readonly string[];
  videoUrl?: string;
}

export interface SkoolIssue {
  severity: "error" | "warning";
  message: string;
}

export interface CompiledSkoolPost {
  title: string;
  content: string;
  video: YouTubeLink | null;
  issues: SkoolIssue[];
  body: Record<string, unknown>;
}

const FRONT_MATTER = /^---[ \t]*\r?\n[\s\S]*?\r?\n---[ \t]*(?:\r?\n|$)/;
const HEADING = /^ {0,3}#{1,6}[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$/;
const HEADING_LINE = /^ {0,3}#{1,6}[ \t]+\S/;

const characters = (text: string) => Array.from(text).length;

// A heading counts as the title only when it opens the text: on its first
// non-blank line or the line right after it.
function openingHeading(body: string): string | undefined {
  const lines = body.replace(FRONT_MATTER, "").replace(/<!--[\s\S]*?-->/g, "").split(/\r?\n/);
  let fence: { char: string; length: number } | null = null;
  let first = -1;
  for (let at = 0; at < lines.length && first < 0; at++) {
    const line = lines[at]!;
    if (fence) {
      if (closesFence(line, fence)) fence = null;
      continue;
    }
    fence = fenceOf(line);
    if (!fence && line.trim() !== "") first = at;
  }
  if (first < 0) return undefined;
  for (const line of lines.slice(first, first + 2)) {
    if (fenceOf(line)) break;
    const heading = HEADING.exec(line);
    const text = heading ? flattenInline(heading[1]!).trim() : "";
    if (text !== "") return text;
  }
  return undefined;
}

function withoutFirstHeading(body: string): string {
  const lines = body.split(/\r?\n/);
  let fence: { char: string; length: number } | null = null;
  for (let at = 0; at < lines.length; at++) {
    const line = lines[at]!;
    if (fence) {
      if (closesFence(line, fence)) fence = null;
      continue;
    }
    fence = fenceOf(line);
    if (fence || !HEADING_LINE.test(line)) continue;
    lines.splice(at, at + 1 < lines.length && lines[at + 1]!.trim() === "" ? 2 : 1);
    break;
  }
  return lines.join("\n");
}

/** The image a Skool post attaches: the video's thumbnail, else the first image. */
export function skoolImage(media: MediaChoice): MediaCandidate | undefined {
  return media.thumbnail ?? media.images[0];
}

export function buildSkoolPost(input: SkoolPostInput): CompiledSkoolPost {
  const issues: SkoolIssue[] = [];
  const heading = openingHeading(input.body);
  let title = (heading ?? input.fileName.replace(/\.[^./]*$/, "")).trim();
  if (characters(title) > TITLE_LIMIT) {
    title = Array.from(title).slice(0, TITLE_LIMIT).join("");
    issues.push({ severity: "warning", message: "Title was shortened to 200 characters." });
  } else if (title === "") {
    issues.push({ severity: "error", message: "This post needs a title. Add a heading or name the file." });
  }

  let body = heading !== undefined ? withoutFirstHeading(input.body) : input.body;
  const fromResources = input.resourceUrls.map(findYouTubeLink).find((link) => link !== null) ?? null;
  const video = findYouTubeLink(input.videoUrl ?? "") ?? fromResources ?? findYouTubeLink(body);
  if (video) body = body.split(video.url).join("");
  body = body.trim();
  const content = markdownToPlainText(body).trim();

  const length = characters(content);
  if (content === "" && !video) issues.push({ severity: "error", message: "This post has no text." });
  if (length > CONTENT_LIMIT) issues.push({ severity: "error", message: `Skool posts are limited to 5000 characters; this is ${length}.` });
  if (input.groupId.trim() === "") issues.push({ severity: "error", message: "Choose a Skool community to post to." });
  if (input.media.video && !video) {
    issues.push({ severity: "warning", message: "Skool cannot take an uploaded video file. Add its YouTube link to Resources to embed it instead." });
  }
  if (skoolImage(input.media)?.origin === "remote" && input.attachmentFileIds.length === 0) {
    issues.push({ severity: "warning", message: "That image is a link, not a file, so Skool cannot attach it. Add the file to Resources instead." });
  }

  const metadata: Record<string, unknown> = {
    title,
    content,
    attachments: input.attachmentFileIds.join(","),
    action: 0,
    video_ids: "",
    ...(video ? { video_links: video.postedUrl } : {}),
    ...(input.labelId !== "" && input.labelId !== NO_CATEGORY ? { labels: input.labelId } : {}),
  };
  return { title, content, video, issues, body: { post_type: "generic", group_id: input.groupId, metadata } };
}

/** Where a created post can be seen; null when Skool gave no name for it. */
export function skoolPostAddress(slug: string, name: string): string | null {
  return slug === "" || name === "" ? null : `${SKOOL_WEBSITE}/${slug}/${name}`;
}
