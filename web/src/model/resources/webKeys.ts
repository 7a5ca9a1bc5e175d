// Keys of web addresses, so that a visited page can bring up the document listing it.
import type { ResourceItem } from "./itemTypes";
import { isLookupResource } from "./kinds";

function webParts(url: string): { host: string; path: string; query: string } | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  if ((parsed.protocol !== "http:" && parsed.protocol !== "https:") || parsed.hostname === "") return null;
  const host = parsed.hostname.toLowerCase().replace(/^www\./, "") + (parsed.port ? `:${parsed.port}` : "");
  return { host, path: parsed.pathname.replace(/\/+$/, ""), query: parsed.search.length > 1 ? parsed.search : "" };
}

export function pageKey(url: string): string | null {
  const parts = webParts(url);
  return parts && `${parts.host}${parts.path}${parts.query}`;
}

export function siteKey(url: string): string | null {
  const parts = webParts(url);
  return parts && `site:${parts.host}`;
}

export function resourceKey(url: string, wholeSite: boolean): string | null {
  return wholeSite ? siteKey(url) : pageKey(url);
}

const IPV4 = /^\d{1,3}(\.\d{1,3}){3}$/;

/** A visited page's key and the site keys of its host and parent domains down to the second level. */
export function visitedKeys(url: string): string[] {
  const page = pageKey(url);
  const parsed = webParts(url);
  if (!page || !parsed) return [];
  const [hostname, port] = parsed.host.startsWith("[") ? [parsed.host.replace(/:\d+$/, ""), /\]:(\d+)$/.exec(parsed.host)?.[1]] : parsed.host.split(":");
  const suffix = port ? `:${port}` : "";
  const labels = hostname!.split(".");
  if (hostname!.startsWith("[") || IPV4.test(hostname!) || labels.length === 1) return [page, `site:${parsed.host}`];
  const sites = labels.slice(0, -1).map((_, i) => `site:${labels.slice(i).join(".")}${suffix}`);
  return [page, ...sites];
}

/** Keys whose visit opens a document: one per website resource set to load its file. */
export function autoLoadKeys(resources: readonly ResourceItem[]): string[] {
  const keys = resources
    .filter((resource) => isLookupResource(resource) && resource.type === "website" && resource.autoLoadFile === true)
    .map((resource) => resourceKey(resource.url, resource.autoLoadFileSite === true))
    .filter((key): key is string => key !== null);
  return [...new Set(keys)];
}
