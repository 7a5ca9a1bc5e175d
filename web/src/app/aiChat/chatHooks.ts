// What the chat panel asks of its host: saving a reply into its document and
// opening a chat, whose owner becomes the current document first so the
// panel lists that owner's chats.
import type { ReplyResultKind, ReplySource, ReplyToSave } from "../../stores/aiReplies";
import type { ChatJob } from "../../stores/chatRuns";
import type { ChatServices } from "./chatServices";

export const OPEN_CONVERSATION_SUPERSEDED = "Another navigation replaced this request. Open the conversation again.";

export const REFERENCE_FAILED = "Couldn't reference that resource. Open its owning document and try again.";

export interface ChatHost {
  /** Makes the document current; whether it is current once the request settled. */
  activate(path: string): Promise<boolean>;
  showErrorToast(text: string): void;
}

export function chatHooks(chat: Pick<ChatServices, "panel" | "saver" | "runs">, host: ChatHost) {
  /** Opens the conversation once its owner is current; says so when another navigation won. */
  const openConversation = async (ownerPath: string, id: string): Promise<boolean> => {
    if (!(await host.activate(ownerPath))) {
      host.showErrorToast(OPEN_CONVERSATION_SUPERSEDED);
      return false;
    }
    chat.panel.openConversation(ownerPath, id);
    return true;
  };
  /** The path the job's owner has now (it may have moved since the job began); the one it began under once the store let it go. */
  const ownerPathOf = (job: ChatJob) => {
    try {
      return chat.runs.resolveOwnerPath(job);
    } catch {
      return job.owner.ownerPath;
    }
  };
  /** Adds a reference to the draft of the owner's chat once the owner is current. */
  const referenceInChat = async (ownerPath: string, text: string): Promise<boolean> => {
    if (!(await host.activate(ownerPath).catch(() => false))) {
      host.showErrorToast(REFERENCE_FAILED);
      return false;
    }
    chat.panel.referenceInDraft(ownerPath, text);
    return true;
  };
  return {
    openConversation,
    referenceInChat,
    openJob: (job: ChatJob) => openConversation(ownerPathOf(job), job.owner.conversationId),
    onSaveResult: (kind: ReplyResultKind, selection: ReplyToSave) => chat.saver.save(kind, selection),
    onOpenSource: (source: ReplySource) => void openConversation(source.ownerPath, source.conversationId),
  };
}
