// The chats the Canvas starts for an owner: made with the provider and
// model last chosen in AI chat when that choice was made for the same
// owner, else on the chat's defaults.
import type { ChatServices } from "../aiChat";

export const CHAT_UNAVAILABLE = "AI chat is unavailable.";

export type CanvasChatServices = {
  conversations: Pick<ChatServices["conversations"], "create">;
  panel: Pick<ChatServices["panel"], "choiceFor">;
};

/** Makes a conversation for the owner; its id. */
export function canvasChatCreator(chat: CanvasChatServices) {
  return async (ownerPath: string, title: string, draft?: string): Promise<string> => {
    const choice = chat.panel.choiceFor(ownerPath);
    const created = await chat.conversations.create(ownerPath, title, { ...(draft !== undefined ? { draft } : {}), ...choice });
    if (!created.conversation) throw new Error(CHAT_UNAVAILABLE);
    return created.conversation.id;
  };
}
