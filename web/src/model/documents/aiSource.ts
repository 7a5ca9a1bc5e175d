// Where an item came from an AI reply, written with paths relative to the
// owner's folder so the record survives the owner and its companion folder
// moving together.
import type { AiSource } from "./types";

export interface AiReplyOrigin {
  ownerPath: string;
  conversationPath: string;
  conversationId: string;
  messageId: string;
  title: string;
}

export function aiSourceRecord(origin: AiReplyOrigin): AiSource {
  const folder = origin.ownerPath.slice(0, origin.ownerPath.lastIndexOf("/"));
  return {
    version: 1,
    ownerPath: origin.ownerPath.slice(folder.length + 1),
    conversationPath: origin.conversationPath.slice(folder.length + 1),
    conversationId: origin.conversationId,
    messageId: origin.messageId,
    title: origin.title,
  };
}
