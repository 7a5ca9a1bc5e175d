// A design's record: an HTML and CSS page (version 1) or a structured Canvas
// (version 2), with the rules every stored or saved record meets.
import { isLowerUuidV4, type AiSource } from "../documents";
import { normalizeAiSource } from "../documents/metadata";
import { checkCanvasDefinition, type CanvasDefinition } from "./definition";
import { isSafeAbsolutePath, MAX_DESIGN_CSS, MAX_DESIGN_HTML, MAX_DESIGN_TITLE, MAX_SOURCE_PATHS } from "./designPaths";

export { isSafeAbsolutePath, MAX_DESIGN_CSS, MAX_DESIGN_HTML, MAX_DESIGN_TITLE, MAX_SOURCE_PATH, MAX_SOURCE_PATHS } from "./designPaths";

export const MAX_FAVORITES = { 1: 48, 2: 384 } as const;

export const DAMAGED_DESIGN = "Unsupported or damaged design definition. Its original file is preserved.";
export const INVALID_ENVELOPE = "Invalid structured Canvas envelope.";
export const HTML_WITH_STRUCTURE = "HTML designs cannot contain a structured Canvas.";

export interface DesignRecord {
  version: 1 | 2;
  id: string;
  title: string;
  html: string;
  css: string;
  sourcePaths: string[];
  favoriteImageIds?: string[];
  conversationId?: string;
  aiSource?: AiSource;
  structured?: CanvasDefinition;
  createdAt: string;
  updatedAt: string;
}

export const isSafeDocumentPath = (path: unknown): path is string => isSafeAbsolutePath(path) && /\.(md|markdown)$/i.test(path);

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isDate = (v: unknown) => typeof v === "string" && !Number.isNaN(Date.parse(v));
const isText = (v: unknown, max: number): v is string => typeof v === "string" && v.length <= max;

function favoritesOk(v: unknown, version: 1 | 2): boolean {
  if (v === undefined) return true;
  return Array.isArray(v) && v.length <= MAX_FAVORITES[version] && v.every(isLowerUuidV4) && new Set(v).size === v.length;
}

function recordRulesHold(v: Record<string, unknown>): boolean {
  const version = v.version;
  if (version !== 1 && version !== 2) return false;
  if (!isLowerUuidV4(v.id) || !isText(v.title, MAX_DESIGN_TITLE) || v.title.trim() === "") return false;
  if (!isText(v.html, MAX_DESIGN_HTML) || !isText(v.css, MAX_DESIGN_CSS)) return false;
  const paths = v.sourcePaths;
  if (!Array.isArray(paths) || paths.length > MAX_SOURCE_PATHS || !paths.every(isSafeDocumentPath)) return false;
  if (!favoritesOk(v.favoriteImageIds, version)) return false;
  if (v.conversationId !== undefined && !isLowerUuidV4(v.conversationId)) return false;
  if (v.aiSource !== undefined && normalizeAiSource(v.aiSource) === undefined) return false;
  return isDate(v.createdAt) && isDate(v.updatedAt);
}

/** The record as stored, its keys in a fixed order; the first broken rule throws. */
export function validateDesign(value: unknown): DesignRecord {
  if (!isObject(value) || !recordRulesHold(value)) throw new Error(DAMAGED_DESIGN);
  const v = value as unknown as DesignRecord;
  let structured: CanvasDefinition | undefined;
  if (v.version === 2) {
    if (v.structured === undefined || v.html !== "" || v.css !== "") throw new Error(INVALID_ENVELOPE);
    const checked = checkCanvasDefinition(v.structured);
    if (!checked.ok) throw new Error(checked.message);
    structured = checked.definition;
  } else if (v.structured !== undefined) {
    throw new Error(HTML_WITH_STRUCTURE);
  }
  return {
    version: v.version, id: v.id, title: v.title, html: v.html, css: v.css, sourcePaths: [...v.sourcePaths],
    ...(v.favoriteImageIds ? { favoriteImageIds: [...v.favoriteImageIds] } : {}),
    ...(v.conversationId ? { conversationId: v.conversationId } : {}),
    ...(v.aiSource ? { aiSource: normalizeAiSource(v.aiSource)! } : {}),
    ...(structured ? { structured } : {}),
    createdAt: v.createdAt, updatedAt: v.updatedAt,
  };
}
