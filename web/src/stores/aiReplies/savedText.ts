// How a saved reply names where it came from: a readable "Source:" link back
// to the reply and a comment a program can read again.
import type { AiSource } from "../../model/documents";

const escapeLabel = (value: string) => value.replace(/[\\[\]]/g, (c) => `\\${c}`).replace(/(?:\r\n|\r|\n)+/g, " ");
const encodePath = (path: string) => path.split("/").map(encodeURIComponent).join("/");
// A comment must never be closed or opened early by the record inside it.
const commentJson = (value: unknown) => JSON.stringify(value).replace(/</g, "\\u003c").replace(/>/g, "\\u003e");

export function savedReplyText(content: string, source: AiSource): string {
  const title = escapeLabel(source.title === "" ? "Conversation" : source.title);
  const link = `${encodePath(source.conversationPath)}#${encodeURIComponent(source.messageId)}`;
  return `${content}\n\nSource: [${title} · reply ${escapeLabel(source.messageId)}](${link})\n\n<!-- velmar-ai-source/v1 ${commentJson(source)} -->`;
}
