// The strip's button texts, which follow the page and the open document.
import type { BrowserState } from "../../platform/native/browserClient";
import { normalizeWebAddress } from "../../model/resources";

export interface StripTitles {
  reload: string;
  mute: string;
  add: string;
  alreadySaved: boolean;
}

function sameAddress(a: string, b: string): boolean {
  return a === b || (normalizeWebAddress(a) ?? a) === (normalizeWebAddress(b) ?? b);
}

export function stripButtonTitles(input: { state: BrowserState; savedUrls: string[] | undefined; reloadShortcut: string }): StripTitles {
  const { state, savedUrls, reloadShortcut } = input;
  const alreadySaved = savedUrls !== undefined && state.url !== "" && savedUrls.some((saved) => sameAddress(saved, state.url));
  const add = savedUrls === undefined ? "Open a file to add resources" : alreadySaved ? "Already in Resources" : "Add page to Resources";
  return {
    reload: reloadShortcut === "" ? "Reload" : `Reload (${reloadShortcut})`,
    mute: state.muted ? "Unmute this site" : "Mute this site",
    add,
    alreadySaved,
  };
}
