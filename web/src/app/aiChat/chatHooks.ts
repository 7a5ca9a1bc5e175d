// What the chat panel asks of its host: saving a reply into its document and
// opening a chat, whose owner becomes the current document first so the
// panel lists that owner's chats.
import type { ReplyResultKind, ReplySource, ReplyToSave } from "../../stores/aiReplies";
import type { ChatServices } from "./chatServices";

export function chatHooks(chat: Pick<ChatServices, "panel" | "saver">, onActivate: (path: string) => void) {
  const openConversation = (ownerPath: string, id: string) => {
    onActivate(ownerPath);
    chat.panel.openConversation(ownerPath, id);
  };
  return {
    openConversation,
    onSaveResult: (kind: ReplyResultKind, selection: ReplyToSave) => chat.saver.save(kind, selection),
    onOpenSource: (source: ReplySource) => openConversation(source.ownerPath, source.conversationId),
  };
}
