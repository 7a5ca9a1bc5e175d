// How long a caption is to a network: web addresses and characters outside
// the Basic Multilingual Plane may weigh more than one.
import { findPostLinks, type SocialPlatform } from "../documents/socialPlatforms";

export function captionLength(text: string, platform: Pick<SocialPlatform, "urlWeight" | "emojiWeight">): number {
  let rest = text;
  let length = 0;
  if (platform.urlWeight !== undefined) {
    const links = findPostLinks(text);
    length += links.length * platform.urlWeight;
    for (const link of links) rest = rest.replace(link, "");
  }
  for (const char of rest) length += platform.emojiWeight !== undefined && char.codePointAt(0)! > 0xffff ? platform.emojiWeight : 1;
  return length;
}

export type MeterState = "ok" | "near" | "over";

export function meterState(used: number, limit: number): MeterState {
  if (used > limit) return "over";
  return used >= limit * 0.9 ? "near" : "ok";
}
