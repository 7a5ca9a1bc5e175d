// @vitest-environment node
import { describe, expect, it } from "vitest";
import { decode, encode, InvalidCloudMetadataError, UnsupportedCloudEnvelopeError, type CloudLink, type DocumentMetadata } from "../../../src/model/documents";

const A = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const B = "0f8fad5b-d9cb-469f-a165-70867728950e";
const W = "16fd2706-8baf-433b-82eb-8c7fada847da";

const setCloud = (text: string, cloud: CloudLink | undefined) => {
  const doc = decode(text);
  const { cloud: _old, ...rest } = doc.metadata;
  const metadata: DocumentMetadata = cloud ? { ...rest, cloud } : rest;
  return encode({ ...doc, metadata });
};

describe("cloud splice", () => {
  it.each([
    ["two blank lines", "---\n\n\n---\nBody\n"],
    ["an empty header", "---\n---\nBody\n"],
    ["blanks and a tab, with CRLF", "---\r\n \t\r\n---\r\nBody\r\n"],
  ])("adding then removing cloud on a header of %s restores it exactly", (_, text) => {
    const added = setCloud(text, { id: A, workspace: W });
    expect(decode(added).metadata.cloud).toEqual({ id: A, workspace: W });
    expect(added).toContain("# velmar-envelope/v1 " + A);
    expect(setCloud(added, undefined)).toBe(text);
  });

  it("moves the provenance when the id changes, so removal still restores the header", () => {
    const text = "---\n\n\n---\nBody\n";
    const changed = setCloud(setCloud(text, { id: A, workspace: W }), { id: B, workspace: W });
    expect(changed).toContain("# velmar-envelope/v1 " + B);
    expect(setCloud(changed, undefined)).toBe(text);
  });

  it("adds, changes and removes cloud without touching other bytes", () => {
    const text = "---\ntitle:  Kept   # comment\nextra: [1,2]\n---\nBody";
    const added = setCloud(text, { id: A, workspace: W });
    expect(added).toBe(`---\ntitle:  Kept   # comment\nextra: [1,2]\ncloud:\n  id: ${A}\n  workspace: ${W}\n---\nBody`);
    const changed = setCloud(added, { id: B, workspace: W, forkedFrom: A });
    expect(changed).toBe(`---\ntitle:  Kept   # comment\nextra: [1,2]\ncloud:\n  id: ${B}\n  workspace: ${W}\n  forkedFrom: ${A}\n---\nBody`);
    expect(setCloud(changed, undefined)).toBe(text);
  });

  it("replaces a cloud pair in the middle of the header keeping its line end and indentation", () => {
    const text = `---\n  a: 1\n  cloud: {id: ${A}, workspace: ${W}}\n  b: 2\n---\n`;
    expect(setCloud(text, { id: B, workspace: W })).toBe(`---\n  a: 1\n  cloud:\n    id: ${B}\n    workspace: ${W}\n  b: 2\n---\n`);
  });

  it("keeps third-party cloud bytes when another key changes", () => {
    const text = `---\ncloud: {id: ${A}, workspace: ${W}, vendor: x}\ntodoDone: false\n---\n`;
    const doc = decode(text);
    expect(encode({ ...doc, metadata: { ...doc.metadata, todoDone: true } })).toBe(`---\ncloud: {id: ${A}, workspace: ${W}, vendor: x}\ntodoDone: true\n---\n`);
  });

  it("refuses a new cloud value whose id is not a lower-case UUID v4", () => {
    expect(() => setCloud("---\na: 1\n---\n", { id: A.toUpperCase(), workspace: W })).toThrow(InvalidCloudMetadataError);
  });

  it.each([
    ["a document-end marker", "---\na: 1\n...\n---\n", "the header contains a document-end marker, so an appended key would fall outside the document"],
    ["a flow mapping root", "---\n{a: 1, b: [x]}\n---\n", "the header's root is a flow mapping, which cannot carry an appended block pair"],
    ["an anchored cloud key", `---\n&k cloud: {id: ${A}, workspace: ${W}}\n---\n`, "the cloud key carries an anchor or a tag, which sits outside its source range"],
  ])("refuses to splice into a header with %s", (_, text, reason) => {
    let thrown: unknown;
    try {
      setCloud(text, { id: B, workspace: W });
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBeInstanceOf(UnsupportedCloudEnvelopeError);
    expect(thrown).toMatchObject({ code: "UNSUPPORTED_CLOUD_ENVELOPE", reason, message: `Cannot safely edit the cloud key in this front matter: ${reason}` });
  });

  it("adds cloud to a JSON header like any other key", () => {
    expect(setCloud('---\n{"a":1}\n---\n', { id: A, workspace: W })).toBe(`---\n{"a":1,"cloud":{"id":"${A}","workspace":"${W}"}}\n---\n`);
  });
});
