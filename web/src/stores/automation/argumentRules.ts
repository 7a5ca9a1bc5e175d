// The argument rules the tools share. Each refusal says what to send instead,
// because the reader is an AI tool that will try again.
import { z } from "zod";
import { isLowerUuidV4 } from "../../model/documents/uuid";
import { parseDayKey } from "../../model/dates";
import { PATH_LIMIT } from "./workspacePaths";

export const BODY_LIMIT = 524_288;
const utf8Bytes = (text: string) => new TextEncoder().encode(text).length;

export const documentPath = z
  .string()
  .refine(
    (path) => path.length >= 1 && path.length <= PATH_LIMIT && path.startsWith("/") && !path.includes("\0") && /\.(md|markdown)$/i.test(path),
    "Use an absolute path to a Markdown document in the current workspace.",
  );

export const version = z.string().min(1, "Read the document to get its version.").max(512, "A version has at most 512 characters.");

export const body = z
  .string()
  .refine((text) => text.length <= BODY_LIMIT && utf8Bytes(text) <= BODY_LIMIT, "Body exceeds 512 KiB of UTF-8 text.");

export const itemId = z.string().min(1, "Give the item's id.").max(512, "An id has at most 512 characters.");
export const title = z.string().max(500, "A title has at most 500 characters.");
export const content = z.string().max(100_000, "Content has at most 100,000 characters.");

export const date = z
  .string()
  .refine((text) => /^\d{4}-\d{2}-\d{2}$/.test(text) && parseDayKey(text) !== null, "Use a valid calendar date in YYYY-MM-DD format.");

export const uuid = z.string().refine(isLowerUuidV4, "Use a lower-case version 4 UUID.");

export const boundedText = (min: number, max: number, what: string) =>
  z.string().min(min, `${what} needs at least ${min} character${min === 1 ? "" : "s"}.`).max(max, `${what} has at most ${max} characters.`);

export const notBlank = (schema: z.ZodString, message: string) => schema.refine((text) => text.trim() !== "", message);

export const maxBytes = (limit: number, message: string) => z.string().refine((text) => utf8Bytes(text) <= limit, message);

export const wholeNumber = (min: number, max: number, what: string) =>
  z.number().int(`${what} must be a whole number.`).min(min, `${what} must be at least ${min}.`).max(max, `${what} must be at most ${max}.`);

export const sourcePaths = z.array(documentPath).max(20, "Give at most 20 source documents.").default([]);

export { utf8Bytes };
