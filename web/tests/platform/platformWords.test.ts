// @vitest-environment node
// Texts that name a desktop facility take its word from the one table (web:
// platform/platformWords.ts, native: support/platform_words.hpp), so no other
// source may spell one out, nor keep a Mac word the table replaces.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { platformWords } from "../../src/platform/platformWords";

const ROOT = resolve(import.meta.dirname, "../../..");
const TABLES = new Set(["web/src/platform/platformWords.ts", "native/src/support/platform_words.hpp"]);

const WORDS: readonly RegExp[] = [
  // The desktop's words, which only the tables hold.
  /file manager/gi,
  /\bcomputer\b/gi,
  /your password/gi,
  /password confirmation/gi,
  /\bkeyring\b/gi,
  /Secret Service/gi,
  /authentication agent/gi,
  /\bpolkit\b/gi,
  /\bThe desktop\b/g,
  // The Mac's words, which no text may keep.
  /\bFinder\b/g,
  /\bthis Mac\b/gi,
  /\bMac password\b/gi,
  /Touch ID/gi,
  /\bkeychain\b/gi,
  /System Settings/g,
  /\bmacOS\b/g,
  // The Mac's keys: Linux texts name Ctrl and Alt.
  /Command\/Control/gi,
  /\bOption\+/g,
  /\bCommand key\b/gi,
  /[⌘⌥]/g,
];

/** The source without its comments; strings and code keep their places so line numbers stay true. */
function withoutComments(source: string): string {
  let out = "";
  let i = 0;
  const blank = (text: string) => text.replace(/[^\n]/g, " ");
  while (i < source.length) {
    const two = source.slice(i, i + 2);
    if (two === "//") {
      const end = source.indexOf("\n", i);
      const stop = end < 0 ? source.length : end;
      out += blank(source.slice(i, stop));
      i = stop;
    } else if (two === "/*") {
      const end = source.indexOf("*/", i + 2);
      const stop = end < 0 ? source.length : end + 2;
      out += blank(source.slice(i, stop));
      i = stop;
    } else if (source[i] === '"' || source[i] === "`") {
      const quote = source[i]!;
      let j = i + 1;
      while (j < source.length && source[j] !== quote && (quote === "`" || source[j] !== "\n")) j += source[j] === "\\" ? 2 : 1;
      out += source.slice(i, j + 1);
      i = j + 1;
    } else {
      out += source[i];
      i += 1;
    }
  }
  return out;
}

/**
 * Each platform or Mac word the source writes itself, as "line: text"; the
 * app's own "File Manager" panel is its name, not the desktop's, and so is
 * the Next list's "Open file manager" button that opens it.
 */
function spelledOut(source: string): string[] {
  const code = withoutComments(source);
  const found: string[] = [];
  for (const pattern of WORDS) {
    for (const match of code.matchAll(pattern)) {
      const at = match.index;
      if (code.slice(0, at).endsWith("platformWords.")) continue;
      if (match[0] === "File Manager" && !code.slice(Math.max(0, at - 8), at).endsWith("Show in ")) continue;
      if (match[0] === "file manager" && code.slice(Math.max(0, at - 6), at + 13) === '"Open file manager"') continue;
      found.push(`${code.slice(0, at).split("\n").length}: ${match[0]}`);
    }
  }
  return found;
}

function sources(folder: string, extensions: RegExp): string[] {
  return readdirSync(resolve(ROOT, folder), { recursive: true, encoding: "utf8" })
    .filter((name) => extensions.test(name))
    .map((name) => relative(ROOT, join(ROOT, folder, name)));
}

describe("platform words", () => {
  it.each([
    ["a text naming the file manager", 'const label = "Show in file manager";', ["1: file manager"]],
    ["the desktop's file manager in title case", "<MenuItem>Show in File Manager</MenuItem>", ["1: File Manager"]],
    ["the app's own File Manager panel", '<h2>File Manager</h2>\nconst title = "Close File Manager";', []],
    ["the button that opens the app's own panel", '<button aria-label="Open file manager" />', []],
    ["a word taken from the table", "const label = `Show in ${platformWords.fileManager}`; const c = platformWords.computer;", []],
    ["a Mac word left in a text", 'setError("Voice setup could not access Keychain.");', ["1: Keychain"]],
    ["words in comments", "// the keyring of this computer\n/* your password */ const a = 1;", []],
    ["a word after a comment with a quote", '// it\'s "quoted\nconst b = "on this computer";', ["2: computer"]],
    ["the Mac's key names in a hint", '<button>Add note (Enter or Command/Control + Enter)</button>\nconst hint = "⌘⏎ adds it";', ["1: Command/Control", "2: ⌘"]],
    ["identifiers that contain a word", "keyring_error(no_keyring_error()); showInFinder(); kKeyringLost;", []],
  ])("the scan finds %s", (_, source, expected) => {
    expect(spelledOut(source)).toEqual(expected);
  });

  it.each([
    ["the page", sources("web/src", /\.tsx?$/)],
    ["the native core", sources("native/src", /\.(cpp|hpp)$/)],
  ])("%s takes every platform word from its table", (_, files) => {
    expect(files.length).toBeGreaterThan(0);
    const offending = files
      .filter((file) => !TABLES.has(file))
      .flatMap((file) => spelledOut(readFileSync(resolve(ROOT, file), "utf8")).map((hit) => `${file}:${hit}`));
    expect(offending).toEqual([]);
  });

  it("keeps the words the shared design gives for the Mac's", () => {
    expect(platformWords).toMatchObject({
      fileManager: "file manager",
      thisComputer: "this computer",
      yourPassword: "your password",
      keyring: "keyring",
      systemSettings: "Settings",
    });
  });
});
