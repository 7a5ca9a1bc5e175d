// Telling a saved AI conversation from an ordinary document.
import { decode } from "./codec";
import { splitFrontMatter } from "./split";

const CONVERSATION_BODY = /^\uFEFF?# Conversation\r?\n\r?\n<!-- velmar-conversation\/v/;

export function isConversationFile(text: string): boolean {
  const { metadata: _m, context, body } = decode(text);
  const source = context.source;
  if (source.kind === "valid" && Object.hasOwn(source.rawMetadata, "velmarConversation")) return true;
  if (CONVERSATION_BODY.test(body)) return true;
  if (source.kind === "malformed") {
    const split = splitFrontMatter(text);
    const header = split.kind === "unclosed" ? text.slice(split.openingPrefix.length) : split.header;
    // Undo quoted-YAML escapes and line continuations before looking for the key.
    const unescaped = header.replace(/\\\r?\n[ \t]*/g, "").replace(/\\(.)/g, "$1");
    return unescaped.includes("velmarConversation");
  }
  return false;
}

export function isConversationPath(path: string): boolean {
  let decoded = path;
  try {
    decoded = decodeURIComponent(path);
  } catch {
    // A stray percent sign: read the path as written.
  }
  return /(?:^|\/)Conversations\/[^/?#]+\.(?:[mM][dD]|[mM][aA][rR][kK][dD][oO][wW][nN])(?:[?#].*)?$/.test(decoded);
}
