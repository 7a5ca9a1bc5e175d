// A design's Markdown file: front matter naming the design, then its record
// as JSON inside a marked comment. Angle brackets are escaped so the JSON can
// never close the comment or open markup.
import { DAMAGED_DESIGN, validateDesign, type DesignRecord } from "./designRecord";

export const DESIGN_BODY_START = "# Design\n\n<!-- velmar-design/v1\n";
export const DESIGN_BODY_END = "\n-->\n";
export const DESIGNS_FOLDER = "Designs";
export const FILE_IDENTITY_MISMATCH = "The design identity does not match its file.";
export const FILENAME_MISMATCH = "The design identity does not match its filename. Its original file is preserved.";

/** The body of a design's file; the record is validated first. */
export function designFileBody(record: DesignRecord): string {
  const checked = validateDesign(record);
  const json = JSON.stringify(checked, null, 2).replace(/</g, "\\u003c").replace(/>/g, "\\u003e");
  return `${DESIGN_BODY_START}${json.split("\n").map((line) => `  ${line}`).join("\n")}${DESIGN_BODY_END}`;
}

/** The whole file of a new design. */
export function designFileText(record: DesignRecord): string {
  const body = designFileBody(record);
  return `---\nvelmarDesign: {version: ${record.version}, id: ${record.id}}\n---\n${body}`;
}

export const designFileName = (id: string) => `${id}.md`;
export const designPath = (folder: string, id: string) => `${folder}/${DESIGNS_FOLDER}/${designFileName(id)}`;

export interface DesignFileParts {
  /** The front matter's `velmarDesign` value. */
  identity: unknown;
  body: string;
  fileName: string;
}

/** The record of a design file whose front matter, body and name agree. */
export function readDesignFile({ identity, body, fileName }: DesignFileParts): DesignRecord {
  const named = identity as { version?: unknown; id?: unknown } | null;
  const version = typeof named === "object" && named !== null ? named.version : undefined;
  if ((version !== 1 && version !== 2) || !body.startsWith(DESIGN_BODY_START) || !body.endsWith(DESIGN_BODY_END)) throw new Error(DAMAGED_DESIGN);
  let parsed: unknown;
  try {
    parsed = JSON.parse(body.slice(DESIGN_BODY_START.length, body.length - DESIGN_BODY_END.length));
  } catch {
    throw new Error(DAMAGED_DESIGN);
  }
  const record = validateDesign(parsed);
  if (record.id !== named!.id || record.version !== version) throw new Error(FILE_IDENTITY_MISMATCH);
  if (fileName !== designFileName(record.id)) throw new Error(FILENAME_MISMATCH);
  return record;
}
