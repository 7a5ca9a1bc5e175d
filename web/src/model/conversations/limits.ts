// Sizes and counts a conversation is held to.

/** Larger files open read-only. */
export const MAX_CONVERSATION_BYTES = 4_194_304;
/** A reply that would make the file larger than this is refused before it is sent. */
export const MAX_REPLY_CAPACITY_BYTES = 3_137_536;
export const MAX_CONVERSATIONS_PER_DOCUMENT = 100;
export const MAX_MESSAGE_IMAGES = 4;
export const MAX_IMAGE_NAME_LENGTH = 200;

export function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}
