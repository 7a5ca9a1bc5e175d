// The conversation file: readable Markdown with a strict frame. A front
// matter names the conversation, an identity comment carries its record,
// and every message sits between a comment with its attributes (and its
// text's exact length in UTF-16 units) and a closing comment. The text is
// found by that length, never searched for, so it may hold anything.
import { parse as parseYaml } from "yaml";

import { isLowerUuidV4 } from "../documents";
import { splitFrontMatter } from "../documents/split";
import { MAX_CONVERSATION_BYTES, MAX_IMAGE_NAME_LENGTH, MAX_MESSAGE_IMAGES, utf8Length } from "./limits";
import {
  CONVERSATION_EFFORTS,
  CONVERSATION_PROVIDERS,
  MESSAGE_ROLES,
  MESSAGE_STATUSES,
  type Conversation,
  type ConversationMessage,
  type ParsedConversation,
} from "./types";

export const HEADER_START = "# Conversation\n\n<!-- velmar-conversation/v1 ";
const MESSAGE_TAG = "<!-- velmar-message/v1 ";
const CLOSING_FRAME = "\n<!-- /velmar-message -->\n\n";

export const TOO_LARGE = "This conversation exceeds the 4 MiB editing limit. Open its Markdown file to read it.";
export const MARKER_MALFORMED = "The conversation marker is missing or malformed. The original file is preserved.";
export const UNSUPPORTED_VERSION = "This conversation uses a newer or unsupported format. The original file is preserved.";
export const EDITED_OUTSIDE =
  "The conversation was edited outside Velmar. Open the Markdown file to inspect it; it has not been overwritten.";
export const HAND_EDITS =
  "The conversation has hand edits or an incomplete message frame. Open its Markdown file to inspect it; the original bytes are preserved.";
export const INVALID_ID = "Invalid conversation ID";
export const IDENTITY_CHANGED = "Conversation identity changed";

const RECORD_KEYS = ["id", "title", "createdAt", "updatedAt", "draft", "archived", "provider", "model", "effort"] as const;
const MESSAGE_KEYS = ["id", "role", "createdAt", "status", "error", "images", "provider", "model", "effort"] as const;

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isTimestamp(value: unknown): value is string {
  return typeof value === "string" && !Number.isNaN(Date.parse(value));
}

function oneOf<T extends string>(values: readonly T[], value: unknown): value is T {
  return typeof value === "string" && (values as readonly string[]).includes(value);
}

/** Provider, model and effort are optional, but valid when present. */
function agentFieldsValid(value: Json): boolean {
  return (
    (value.provider === undefined || oneOf(CONVERSATION_PROVIDERS, value.provider)) &&
    (value.model === undefined || typeof value.model === "string") &&
    (value.effort === undefined || oneOf(CONVERSATION_EFFORTS, value.effort))
  );
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function readRecord(value: unknown, id: string): Omit<Conversation, "messages"> | undefined {
  if (!isObject(value) || value.id !== id || Object.hasOwn(value, "messages")) return undefined;
  if (typeof value.title !== "string" || typeof value.draft !== "string" || typeof value.archived !== "boolean") return undefined;
  if (!isTimestamp(value.createdAt) || !isTimestamp(value.updatedAt) || !agentFieldsValid(value)) return undefined;
  return value as unknown as Omit<Conversation, "messages">;
}

function imagesValid(images: unknown): boolean {
  if (images === undefined) return true;
  if (!Array.isArray(images) || images.length > MAX_MESSAGE_IMAGES) return false;
  return images.every(
    (image) => isObject(image) && isLowerUuidV4(image.id) && typeof image.name === "string" && image.name.length <= MAX_IMAGE_NAME_LENGTH,
  );
}

function readAttributes(value: unknown): (Json & { length: number }) | undefined {
  if (!isObject(value) || Object.hasOwn(value, "content")) return undefined;
  if (typeof value.id !== "string" || value.id === "" || !oneOf(MESSAGE_ROLES, value.role)) return undefined;
  if (typeof value.createdAt !== "string" || !agentFieldsValid(value)) return undefined;
  if (value.status !== undefined && !oneOf(MESSAGE_STATUSES, value.status)) return undefined;
  if (value.error !== undefined && typeof value.error !== "string") return undefined;
  if (!imagesValid(value.images)) return undefined;
  if (typeof value.length !== "number" || !Number.isSafeInteger(value.length) || value.length < 0) return undefined;
  return value as Json & { length: number };
}

/** The message blocks of `body` from `at` to its end; none on any flaw. */
function readMessages(body: string, at: number): ConversationMessage[] | undefined {
  const messages: ConversationMessage[] = [];
  const ids = new Set<string>();
  while (at < body.length) {
    if (!body.startsWith("## ", at)) return undefined;
    const headingEnd = body.indexOf("\n\n", at);
    if (headingEnd < 0) return undefined;
    const heading = body.slice(at, headingEnd);
    let cursor = headingEnd + 2;
    if (!body.startsWith(MESSAGE_TAG, cursor)) return undefined;
    cursor += MESSAGE_TAG.length;
    const attributesEnd = body.indexOf(" -->\n", cursor);
    if (attributesEnd < 0) return undefined;
    const attributes = readAttributes(parseJson(body.slice(cursor, attributesEnd)));
    if (!attributes || ids.has(attributes.id as string)) return undefined;
    if (heading !== `## ${attributes.role as string} \u2014 ${attributes.createdAt as string}`) return undefined;
    cursor = attributesEnd + 5;
    const end = cursor + attributes.length;
    if (end > body.length || !body.startsWith(CLOSING_FRAME, end)) return undefined;
    const { length: _length, ...fields } = attributes;
    messages.push({ ...fields, content: body.slice(cursor, end) } as ConversationMessage);
    ids.add(attributes.id as string);
    at = end + CLOSING_FRAME.length;
  }
  return messages;
}

/** The conversation in `text`, or why it opens read-only. */
export function parseConversation(text: string): ParsedConversation {
  if (utf8Length(text) > MAX_CONVERSATION_BYTES) return { readonly: true, error: TOO_LARGE };
  const split = splitFrontMatter(text);
  if (split.kind !== "block") return { readonly: true, error: MARKER_MALFORMED };
  let frontMatter: unknown;
  try {
    frontMatter = parseYaml(split.header);
  } catch {
    return { readonly: true, error: MARKER_MALFORMED };
  }
  const marker = isObject(frontMatter) ? frontMatter.velmarConversation : undefined;
  if (!isObject(marker) || !isLowerUuidV4(marker.id)) return { readonly: true, error: MARKER_MALFORMED };
  if (marker.version !== 1) return { readonly: true, error: UNSUPPORTED_VERSION };
  const body = split.body;
  if (!body.startsWith(HEADER_START)) return { readonly: true, error: EDITED_OUTSIDE };
  const recordEnd = body.indexOf(" -->\n\n", HEADER_START.length);
  if (recordEnd < 0) return { readonly: true, error: HAND_EDITS };
  const record = readRecord(parseJson(body.slice(HEADER_START.length, recordEnd)), marker.id);
  const messages = record ? readMessages(body, recordEnd + 6) : undefined;
  if (!record || !messages) return { readonly: true, error: HAND_EDITS };
  return { readonly: false, conversation: { ...record, messages } };
}

/** JSON on one line that can never close the comment around it. */
function commentJson(value: Json): string {
  return JSON.stringify(value).replace(/</g, "\\u003c").replace(/>/g, "\\u003e");
}

/** Known keys in their fixed order, then the others as they came. */
function ordered(value: Json, keys: readonly string[]): Json {
  const out: Json = {};
  for (const key of keys) if (value[key] !== undefined) out[key] = value[key];
  for (const [key, field] of Object.entries(value)) if (!(key in out) && field !== undefined) out[key] = field;
  return out;
}

function frontMatterOf(existingText: string, id: string): string {
  const existing = parseConversation(existingText);
  if (existing.readonly) throw new Error(existing.error);
  if (existing.conversation.id !== id) throw new Error(IDENTITY_CHANGED);
  const split = splitFrontMatter(existingText);
  return split.openingPrefix + split.header + split.closingPrefix;
}

/**
 * The file text of `conversation`. Over an existing file its front matter
 * is kept byte for byte; the result is read back before it is returned,
 * so a text this reader would refuse is never written.
 */
export function serializeConversation(conversation: Conversation, existingText?: string): string {
  if (!isLowerUuidV4(conversation.id)) throw new Error(INVALID_ID);
  const frontMatter =
    existingText === undefined ? `---\nvelmarConversation: {version: 1, id: ${conversation.id}}\n---\n` : frontMatterOf(existingText, conversation.id);
  const { messages, ...record } = conversation;
  let text = `${frontMatter}${HEADER_START}${commentJson(ordered(record, RECORD_KEYS))} -->\n\n`;
  for (const message of messages) {
    const { content, ...fields } = message;
    const attributes = { ...ordered(fields, MESSAGE_KEYS), length: content.length };
    text += `## ${message.role} \u2014 ${message.createdAt}\n\n${MESSAGE_TAG}${commentJson(attributes)} -->\n${content}${CLOSING_FRAME}`;
  }
  const check = parseConversation(text);
  if (check.readonly) throw new Error(check.error);
  return text;
}
