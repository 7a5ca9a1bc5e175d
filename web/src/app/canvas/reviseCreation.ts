// Handing a saved creation to AI chat: the chat it came from, else its own,
// else a new one made for it and remembered in the creation; its draft
// then asks for the revision.
import type { DesignHandle, DesignInput } from "../../stores/canvas";

export interface ReviseDeps {
  /** Makes a conversation for the owner; its id. */
  createConversation(ownerPath: string, title: string): Promise<string>;
  save(ownerPath: string, input: DesignInput): Promise<DesignHandle>;
  /** Opens the owner's conversation; false when another navigation won. */
  openConversation(ownerPath: string, id: string): Promise<boolean>;
  addToDraft(ownerPath: string, text: string): void;
}

export const reviseRequest = (title: string, id: string) =>
  `Revise the saved creation “${title}” in Canvas (ID ${id}). Read its current definition and selected source documents using velmar_read_design and velmar_read_design_sources before proposing changes. Save the revision with the expected version.\n\nRequested change: `;

export async function reviseCreation(handle: DesignHandle, deps: ReviseDeps): Promise<void> {
  const { design, ownerPath } = handle;
  let conversationId = design.aiSource?.conversationId ?? design.conversationId;
  if (conversationId === undefined) {
    conversationId = await deps.createConversation(ownerPath, `Revise ${design.title}`);
    await deps.save(ownerPath, {
      id: design.id,
      expectedVersion: handle.version,
      title: design.title,
      html: design.html,
      css: design.css,
      sourcePaths: design.sourcePaths,
      conversationId,
      ...(design.aiSource ? { aiSource: design.aiSource } : {}),
      ...(design.structured !== undefined ? { structured: design.structured } : {}),
    });
  }
  if (await deps.openConversation(ownerPath, conversationId)) deps.addToDraft(ownerPath, reviseRequest(design.title, design.id));
}
