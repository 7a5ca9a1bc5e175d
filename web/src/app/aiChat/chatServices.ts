// The chat's stores over the frame's documents: the conversations, the one
// run manager of the frame's document store, and the saver of replies.
import { mutateDocumentForMcp, readDocumentForMcp } from "../../stores/activation";
import { aiReplySaver, type AiReplySaver } from "../../stores/aiReplies";
import type { ApprovalStore } from "../../stores/automation";
import { ChatRunManager, nativeChatRunPort, type ChatRunPort } from "../../stores/chatRuns";
import { ConversationStore, nativeConversationStorage } from "../../stores/conversations";
import type { FrameController } from "../frameController";

/** Whether the panel is shown, kept by the frame so a re-render of the window never closes it. */
export class ChatPanelState {
  #open = false;
  #opened = false;
  readonly #listeners = new Set<() => void>();

  get open(): boolean {
    return this.#open;
  }
  /** Once opened, the panel stays mounted so its runs keep their view. */
  get opened(): boolean {
    return this.#opened;
  }
  setOpen(open: boolean): void {
    this.#open = open;
    this.#opened ||= open;
    for (const listener of [...this.#listeners]) listener();
  }
  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }
}

export interface ChatServices {
  conversations: ConversationStore;
  runs: ChatRunManager;
  saver: AiReplySaver;
  panel: ChatPanelState;
}

export function createChatServices(frame: FrameController, approvals: ApprovalStore, port: ChatRunPort = nativeChatRunPort): ChatServices {
  const conversations = new ConversationStore(frame.store, nativeConversationStorage(frame.client));
  const runs = new ChatRunManager({ port, conversations, declineApprovals: (requestId) => approvals.declineRequest(requestId) });
  const saver = aiReplySaver(
    {
      readDocument: (path) => readDocumentForMcp(frame.documents, path),
      mutateDocument: (path, version, change) => mutateDocumentForMcp(frame.documents, path, version, change),
    },
    { repository: frame.store },
  );
  return { conversations, runs, saver, panel: new ChatPanelState() };
}
