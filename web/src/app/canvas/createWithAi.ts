// Asking AI chat for a new creation: a chat titled after the owner whose
// draft tells the agent what to read, which tools to use and how to save,
// left open for the user to say what they want.
import { MAX_DESIGN_TITLE } from "../../model/canvas/designPaths";

export interface CreateDeps {
  /** Makes a conversation for the owner with this draft; its id. */
  createConversation(ownerPath: string, title: string, draft: string): Promise<string>;
  /** Opens the owner's conversation; false when another navigation won. */
  openConversation(ownerPath: string, id: string): Promise<boolean>;
}

const ownerName = (ownerPath: string) => ownerPath.slice(ownerPath.lastIndexOf("/") + 1).replace(/\.(md|markdown)$/i, "") || "Untitled";

export const createRequest = (ownerPath: string, otherSources: readonly string[], title: string) =>
  `Create something for the document ${JSON.stringify(ownerPath)}. Read its current contents and these additional source documents: ${JSON.stringify(otherSources)}. Keep the originating document as the primary source. Check velmar_creator_capabilities. For illustrations or artwork, use velmar_generate_image, poll its job, and inspect the actual image; do not substitute CSS shapes. For image collections or guided interactive mock walkthroughs, prefer velmar_save_structured_canvas with app-owned components and managed imageIds; inspect and simulate with the structured Canvas tools. Use gallery nodes and presentation collection for browsable image collections. For freeform HTML/CSS or CSS animation, use velmar-image:IMAGE_ID references, save with velmar_save_design and title ${JSON.stringify(title)}, then inspect with velmar_inspect_design. Never convert an existing creation to a different format without creating a separate copy. If generation is unavailable, explain the limitation before choosing a substitute.\n\nWhat I want to create: `;

export async function createWithAi(ownerPath: string, sourcePaths: readonly string[], deps: CreateDeps): Promise<void> {
  const name = ownerName(ownerPath);
  const others = [...new Set(sourcePaths)].filter((path) => path !== ownerPath);
  const id = await deps.createConversation(ownerPath, `Create ${name}`, createRequest(ownerPath, others, name.slice(0, MAX_DESIGN_TITLE)));
  await deps.openConversation(ownerPath, id);
}
