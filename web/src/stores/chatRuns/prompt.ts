// The one JSON text an agent receives: fixed instructions, the owner, what
// the user was looking at, and as much of the conversation as fits, newest
// kept, with a count of what was left out.
import { utf8Length, type ConversationMessage, type MessageImage } from "../../model/conversations";
import * as fixed from "./promptTexts";
import { TOO_LONG } from "./texts";

export const MAX_PROMPT_BYTES = 61_440;
const MAX_IMAGE_INPUTS = 4;

export type ChatProfile = "document-assistant" | "coding";

export interface PromptInput {
  profile: ChatProfile;
  ownerPath: string;
  conversationId: string;
  /** Carried only when it belongs to the conversation's owner. */
  canvasContext?: unknown;
  /** Earlier messages, then the one being sent. */
  messages: readonly ConversationMessage[];
}

interface PromptMessage {
  role: string;
  content: string;
  images?: MessageImage[];
}

function latestImageIds(messages: readonly ConversationMessage[]): string[] {
  const latestUser = [...messages].reverse().find((m) => m.role === "user");
  const ids = [...new Set((latestUser?.images ?? []).map((image) => image.id))];
  return ids.slice(-MAX_IMAGE_INPUTS);
}

export function buildPrompt(input: PromptInput): string {
  const imageIds = latestImageIds(input.messages);
  const base: Record<string, unknown> = {
    instructions: input.profile === "coding" ? fixed.CODING_INSTRUCTIONS : fixed.DOCUMENT_ASSISTANT_INSTRUCTIONS,
    owner: { path: input.ownerPath, conversationId: input.conversationId },
    ...(input.canvasContext !== undefined ? { currentCanvas: input.canvasContext } : {}),
    responseGuidance: fixed.RESPONSE_GUIDANCE,
    canvasWorkflow: fixed.CANVAS_WORKFLOW,
    ...(imageIds.length > 0 ? { imageInputs: imageIds, imageInstructions: fixed.IMAGE_INSTRUCTIONS } : {}),
    ...(input.canvasContext !== undefined ? { canvasInstructions: fixed.CANVAS_INSTRUCTIONS } : {}),
  };
  const head = JSON.stringify(base).slice(0, -1);
  const shown: string[] = input.messages
    .filter((m) => m.status !== "pending" && (m.content !== "" || (m.images?.length ?? 0) > 0))
    .map((m) => {
      const message: PromptMessage = { role: m.role, content: m.content, ...(m.images?.length ? { images: m.images } : {}) };
      return JSON.stringify(message);
    });
  // Sizes are summed once; dropping the oldest only subtracts.
  const sizes = shown.map(utf8Length);
  let total = sizes.reduce((sum, size) => sum + size, 0) + Math.max(0, shown.length - 1);
  let omitted = 0;
  const whole = () => utf8Length(`${head},"omittedMessages":${omitted},"conversation":[`) + total + 2;
  while (whole() > MAX_PROMPT_BYTES) {
    if (shown.length - omitted <= 1) throw new Error(TOO_LONG);
    total -= sizes[omitted]! + 1;
    omitted += 1;
  }
  const text = `${head},"omittedMessages":${omitted},"conversation":[${shown.slice(omitted).join(",")}]}`;
  if (utf8Length(text) > MAX_PROMPT_BYTES) throw new Error(TOO_LONG);
  return text;
}
