// Web links inside task and note text.
import type { MouseEvent, ReactNode } from "react";
import { nativeClient } from "../../platform/native/nativeClient";

export type TextRun = { text: string } | { url: string };

const TRAILING_PUNCTUATION = new Set([".", ",", '"', "’", "”", "»", "…"]);
const OPENER: Record<string, string> = { ")": "(", "]": "[", "}": "{", ">": "<" };

const count = (text: string, char: string) => text.split(char).length - 1;

function trimLink(link: string): string {
  let end = link.length;
  while (end > 0) {
    const last = link[end - 1]!;
    const body = link.slice(0, end);
    if (TRAILING_PUNCTUATION.has(last)) end--;
    else if (OPENER[last] && count(body, OPENER[last]) < count(body, last)) end--;
    else break;
  }
  return link.slice(0, end);
}

/** Text split into plain runs and web links. */
export function findLinks(text: string): TextRun[] {
  const runs: TextRun[] = [];
  let at = 0;
  for (const match of text.matchAll(/https?:\/\/\S+/g)) {
    const url = trimLink(match[0]);
    if (url.length <= match[0].indexOf("//") + 2) continue;
    if (match.index > at) runs.push({ text: text.slice(at, match.index) });
    runs.push({ url });
    at = match.index + url.length;
  }
  if (at < text.length) runs.push({ text: text.slice(at) });
  return runs;
}

const logOpenError = (error: unknown) => console.error("Failed to open link:", error);

export function linkifyText(text: string, onOpenError: (error: unknown) => void = logOpenError): ReactNode[] {
  return findLinks(text).map((run, index) => {
    if ("text" in run) return run.text;
    const open = (event: MouseEvent) => {
      event.preventDefault();
      event.stopPropagation();
      nativeClient.openWebUrl(run.url, false).catch(onOpenError);
    };
    return (
      <a key={index} className="task-link" href={run.url} onClick={open}>
        {run.url}
      </a>
    );
  });
}
