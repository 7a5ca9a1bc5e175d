// A check or preview command split into a program and its arguments without
// a shell: quotes and backslashes group words, and shell operators are
// refused rather than passed on as text.
import type { ProjectCommand } from "../../../platform/native";

export type { ProjectCommand };

export const SHELL_OPERATORS = "Use one program and arguments. Shell operators are unavailable.";
export const UNCLOSED = "Close the command's quotes before running.";
export const EMPTY_COMMAND = "Enter a check or preview command.";
const OPERATORS = new Set(["|", "&", ";", "<", ">", "`", "$"]);

export function parseProjectCommand(text: string): ProjectCommand {
  const words: string[] = [];
  let word = "";
  // A quoted empty string is still a word.
  let inWord = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i]!;
    if (c === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0) throw new Error(UNCLOSED);
      word += text.slice(i + 1, end);
      inWord = true;
      i = end;
    } else if (c === '"') {
      let j = i + 1;
      for (; j < text.length && text[j] !== '"'; j += 1) {
        if (text[j] === "\\") {
          j += 1;
          if (j >= text.length) break;
        }
        word += text[j];
      }
      if (j >= text.length) throw new Error(UNCLOSED);
      inWord = true;
      i = j;
    } else if (c === "\\") {
      if (i + 1 >= text.length) throw new Error(UNCLOSED);
      i += 1;
      word += text[i];
      inWord = true;
    } else if (/\s/.test(c)) {
      if (inWord) words.push(word);
      word = "";
      inWord = false;
    } else if (OPERATORS.has(c)) {
      throw new Error(SHELL_OPERATORS);
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push(word);
  if (words.length === 0) throw new Error(EMPTY_COMMAND);
  return { program: words[0]!, args: words.slice(1) };
}
