// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { canonicalJson, decode, documentResources, encode, encodeRecovery, FrontMatterMutationError, type DocumentMetadata } from "../../../src/model/documents";

beforeEach(() => {
  vi.useFakeTimers({ now: new Date("2026-03-04T09:05:03.000Z") });
});
afterEach(() => vi.useRealTimers());

const roundTrip = (text: string) => encode(decode(text));
const edit = (text: string, change: (m: DocumentMetadata) => DocumentMetadata) => {
  const doc = decode(text);
  return encode({ ...doc, metadata: change(doc.metadata) });
};

describe("splitting and byte-for-byte round trips", () => {
  it.each([
    ["no front matter", "# Title\n\nText\n", "absent", ""],
    ["an empty header", "---\n---\ntext\n", "valid", ""],
    ["a YAML header", "---\ntitle: x # keep\nnotes: []\n---\nbody", "valid", "title: x # keep\nnotes: []"],
    ["CRLF line ends with a byte-order mark", "\uFEFF---\r\nfoo: 1\r\n---\r\nbody\r\n", "valid", "foo: 1"],
    ["a JSON header", '---\n{"tasks":[{"id":"t1","content":"a","completed":true,"createdAt":"2026-01-01T00:00:00.000Z"}]}\n---\nb', "valid",
      '{"tasks":[{"id":"t1","content":"a","completed":true,"createdAt":"2026-01-01T00:00:00.000Z"}]}'],
    ["a header whose closing line ends the file", "---\na: 1\n---", "valid", "a: 1"],
    ["an unclosed block", "---\na: 1\nno end\n", "malformed", ""],
    ["a header that does not parse", "---\na: [1\n---\nbody", "malformed", "a: [1"],
    ["a header that is a list", "---\n- a\n---\nbody", "malformed", "- a"],
    ["a header with a duplicate key", "---\na: 1\na: 2\n---\nbody", "malformed", "a: 1\na: 2"],
  ])("%s keeps every byte when nothing changed", (_, text, kind, header) => {
    const doc = decode(text);
    expect(doc.context.source.kind).toBe(kind);
    expect(doc.context.source.header).toBe(header);
    expect(roundTrip(text)).toBe(text);
  });

  it.each([
    ["---\n- a\n---\nbody", "Front matter root must be a mapping", "body"],
    ["---\na: 1\n", "Front matter opening delimiter has no closing delimiter", "---\na: 1\n"],
  ])("a malformed header opens with empty metadata and its body: %j", (text, diagnostic, body) => {
    const doc = decode(text);
    expect(doc.context.source.diagnostic).toBe(diagnostic);
    expect(doc.body).toBe(body);
    expect(doc.metadata).toEqual({ notes: [], tasks: [], resources: [] });
  });

  it("refuses a metadata change to a malformed header and keeps it otherwise", () => {
    const text = "---\na: [1\n---\nbody";
    expect(() => edit(text, (m) => ({ ...m, todoDone: true }))).toThrow(FrontMatterMutationError);
    const doc = decode(text);
    expect(encode({ ...doc, body: "new body" })).toBe("---\na: [1\n---\nnew body");
  });

  it("detects JSON and YAML formats", () => {
    expect(decode('---\n{"a":1}\n---\n').context.source.format).toBe("json");
    expect(decode("---\na: 1\n---\n").context.source.format).toBe("yaml");
  });

  it("refuses more than 100 alias expansions", () => {
    const anchors = ["a: &a [x, x, x, x, x, x, x, x, x, x]"];
    for (let i = 1; i < 5; i += 1) anchors.push(`${"b".repeat(i)}: &${"b".repeat(i)} [${Array(12).fill(i === 1 ? "*a" : `*${"b".repeat(i - 1)}`).join(", ")}]`);
    expect(decode(`---\n${anchors.join("\n")}\n---\n`).context.source.kind).not.toBe("valid");
  });
});

describe("normalising items", () => {
  it.each([
    ["a task whose completed is yes is not completed", "tasks:\n  - id: t\n    content: x\n    completed: yes", (m: DocumentMetadata) => m.tasks[0]!.completed, false],
    ["a resource of type image is a website", "resources:\n  - id: r\n    type: image\n    url: https://a.example", (m: DocumentMetadata) => m.resources[0]!.type, "website"],
    ["a resource title defaults to its address", "resources:\n  - id: r\n    url: https://a.example", (m: DocumentMetadata) => m.resources[0]!.title, "https://a.example"],
    ["autoLoad only on websites", "resources:\n  - id: r\n    type: file\n    autoLoad: true", (m: DocumentMetadata) => m.resources[0]!.autoLoad, undefined],
    ["an unknown colour is dropped", "notes:\n  - id: n\n    color: pink", (m: DocumentMetadata) => m.notes[0]!.color, undefined],
    ["a missing creation time is now", "notes:\n  - id: n", (m: DocumentMetadata) => m.notes[0]!.createdAt.toISOString(), "2026-03-04T09:05:03.000Z"],
    ["a missing id is generated with its prefix", "noteSections:\n  - name: A", (m: DocumentMetadata) => m.noteSections![0]!.id.startsWith("nsec-1772615103000-"), true],
    ["a section without a name is Section", "taskSections:\n  - id: s", (m: DocumentMetadata) => m.taskSections![0]!.name, "Section"],
    ["item groups need an id and a name", "itemGroups:\n  - id: g\n    name: ' '\n  - name: x\n  - id: h\n    name: H", (m: DocumentMetadata) => m.itemGroups, [{ id: "h", name: "H" }]],
    ["an upper-case cloud id is not metadata", "cloud:\n  id: 0F8FAD5B-D9CB-469F-A165-70867728950E\n  workspace: 7c9e6679-7425-40de-944b-e07fc1f90ae7", (m: DocumentMetadata) => m.cloud, undefined],
    ["conversations must all name their own file", "conversations:\n  - id: 7c9e6679-7425-40de-944b-e07fc1f90ae7\n    path: Conversations/other.md", (m: DocumentMetadata) => m.conversations, undefined],
    ["a social post keeps known platforms once", "social:\n  status: bogus\n  targets:\n    - {platform: X, accountId: ' a '}\n    - {platform: twitter, accountId: a}\n    - {platform: myspace, accountId: b}",
      (m: DocumentMetadata) => m.social, { status: "draft", targets: [{ platform: "twitter", accountId: "a" }] }],
    ["a bad create attempt is dropped and marked", "social:\n  createAttempt: {requestId: r, payloadSha256: abc, attemptedAt: now, mode: draft}",
      (m: DocumentMetadata) => [m.social?.createAttempt, m.social?.createAttemptInvalid], [undefined, true]],
  ])("%s", (_, header, read, expected) => {
    expect(read(decode(`---\n${header}\n---\n`).metadata)).toEqual(expected);
  });

  it("lists cloud as an invalid key when its value is unusable", () => {
    const doc = decode("---\ncloud:\n  id: 0F8FAD5B-D9CB-469F-A165-70867728950E\n  workspace: x\n---\n");
    expect(doc.context.source.invalidKeys).toEqual(["cloud"]);
    expect(Object.isFrozen(doc.context.source.invalidKeys)).toBe(true);
  });
});

describe("writing changes", () => {
  const commented = [
    "---",
    "# Planning notes, edited by hand",
    "title:   My plan   # spacing kept",
    "tasks:",
    "  - id: t1",
    "    content: First",
    "    completed: false",
    "    createdAt: 2026-01-01T00:00:00.000Z",
    "    priority: high # unknown key",
    "# trailing comment",
    "other: {a: 1}",
    "---",
    "Body",
  ].join("\n");

  it("edits one task and keeps every comment and every other key's bytes", () => {
    const out = edit(commented, (m) => ({ ...m, tasks: m.tasks.map((t) => ({ ...t, completed: true })) }));
    const lines = out.split("\n");
    expect(lines.slice(0, 3)).toEqual(commented.split("\n").slice(0, 3));
    expect(out).toContain("# trailing comment\nother: {a: 1}\n---\nBody");
    expect(out).toContain("priority: high");
    expect(decode(out).metadata.tasks[0]).toMatchObject({ id: "t1", completed: true });
  });

  it("keeps a note's unknown key after its title is edited", () => {
    const text = "---\nnotes:\n  - id: n1\n    title: Old\n    content: ''\n    createdAt: 2026-01-01T00:00:00.000Z\n    pinnedBy: someone\n---\n";
    const out = edit(text, (m) => ({ ...m, notes: [{ ...m.notes[0]!, title: "New" }] }));
    expect(decode(out).context.source.rawMetadata.notes).toEqual([
      { id: "n1", title: "New", content: "", createdAt: "2026-01-01T00:00:00.000Z", pinnedBy: "someone" },
    ]);
  });

  it("drops a stored icon when resources are rewritten and writes flags only when true", () => {
    const text = "---\nresources:\n  - id: r\n    url: https://a.example\n    iconDataUrl: data:x\n    autoLoad: true\n    createdAt: 2026-01-01T00:00:00.000Z\n---\n";
    const out = edit(text, (m) => ({ ...m, resources: [{ ...m.resources[0]!, title: "A", autoLoad: false }] }));
    expect(decode(out).context.source.rawMetadata.resources).toEqual([
      { id: "r", url: "https://a.example", createdAt: "2026-01-01T00:00:00.000Z", type: "website", title: "A" },
    ]);
  });

  it("edits a JSON header compactly and keeps its other keys", () => {
    const text = '---\n{"author": "me", "todoDone": false}\n---\nbody';
    expect(edit(text, (m) => ({ ...m, todoDone: true }))).toBe('---\n{"author":"me","todoDone":true}\n---\nbody');
  });

  it("reprints a flow-mapping header it cannot splice, keeping its other keys", () => {
    const out = edit("---\n{todoDone: false, x: 1}\n---\nb", (m) => ({ ...m, todoDone: true }));
    expect(decode(out).context.source.rawMetadata).toEqual({ todoDone: true, x: 1 });
    expect(out.endsWith("\n---\nb")).toBe(true);
  });

  it.each([
    ["YAML", "---\ntodoDone: true\n---\nbody"],
    ["JSON", '---\n{"todoDone": true}\n---\nbody'],
  ])("drops a %s block whose last key is removed", (_, text) => {
    expect(edit(text, ({ todoDone: _t, ...m }) => m)).toBe("body");
  });

  it("refuses to drop the block when the body would become front matter", () => {
    const text = "---\ntodoDone: true\n---\n---\nlooks: like metadata\n---\ntext";
    expect(() => edit(text, ({ todoDone: _t, ...m }) => m)).toThrow(/Cannot remove the last metadata from this file/);
  });

  it("adds a fresh block to a file without one, in the file's newline", () => {
    const out = edit("line\r\nline\r\n", (m) => ({ ...m, todoDone: true }));
    expect(out).toBe("---\r\ntodoDone: true\r\n---\r\nline\r\nline\r\n");
  });

  it("keeps a body that starts with its own block as body when written without metadata", () => {
    const text = "---\n---\n---\nfoo: 1\n---\ntext";
    const doc = decode(text);
    expect(doc.body).toBe("---\nfoo: 1\n---\ntext");
    expect(encode(doc)).toBe(text);
    expect(encode({ body: doc.body, metadata: doc.metadata })).toBe(text);
  });

  it("writes a recovery copy with fresh front matter, ignoring the stored header", () => {
    const metadata: DocumentMetadata = {
      notes: [], resources: [],
      tasks: [{ id: "t", content: "x", completed: false, createdAt: new Date("2026-01-01T00:00:00.000Z") }],
    };
    expect(encodeRecovery({ body: "b", metadata })).toBe(
      "---\ntasks:\n  - id: t\n    content: x\n    completed: false\n    createdAt: \"2026-01-01T00:00:00.000Z\"\n---\nb",
    );
  });
});

describe("multi-line texts in written items", () => {
  // Texts a block scalar would not give back: trailing blank lines, lines of blanks.
  const texts = ["a\n\n", "a\n\n\n", "\n\n", " \n", "\n \n", "a\n  \nb", "  lead\nnext", "a\n\t\n", "Paragraph one.\n\nParagraph two.\n", "line\nbreak"];
  const files = [
    ["a file without front matter", "body\n"],
    ["a header the note list ends", "---\ntitle: x\n---\nbody\n"],
    ["a header the note list starts", "---\nnotes: []\ntitle: x\n---\nbody\n"],
    ["a CRLF header", "---\r\ntitle: x\r\n---\r\nbody\r\n"],
    ["a flow-mapping header that is reprinted", "---\n{notes: [], x: 1}\n---\nbody\n"],
  ];
  it.each(files)("come back exactly from %s", (_, file) => {
    const doc = decode(file);
    const notes = texts.map((t, i) => ({ id: `n${i}`, createdAt: new Date("2026-01-01T00:00:00.000Z"), title: t, content: t }));
    const back = decode(encode({ ...doc, metadata: { ...doc.metadata, notes } }));
    expect(back.body).toBe(doc.body);
    expect(back.metadata.notes.map((n) => [n.title, n.content])).toEqual(texts.map((t) => [t, t]));
    // Saved again unchanged, the file keeps every byte.
    const saved = encode({ ...doc, metadata: { ...doc.metadata, notes } });
    expect(roundTrip(saved)).toBe(saved);
  });
});

describe("decode context", () => {
  it("signs the metadata as its canonical JSON", () => {
    const doc = decode("---\ntodoDone: true\ntasks:\n  - id: t\n    createdAt: 2026-01-01T00:00:00.000Z\n---\n");
    expect(doc.context.source.originalMetadataSignature).toBe(canonicalJson(doc.metadata));
  });
});

describe("a document's Resources alone", () => {
  const resource = "resources:\n  - id: r1\n    type: file\n    title: Linked\n    url: /L/Linked.md\n    createdAt: 2026-03-01T10:00:00.000Z";
  it.each([
    ["no front matter", "# Title\n\nresources: text that only looks like a key\n", 0],
    ["an empty header", "---\n---\nbody\n", 0],
    ["a YAML header with a Resource", `---\n${resource}\n---\nbody\n`, 1],
    ["CRLF line ends with a byte-order mark", `\uFEFF---\r\n${resource.replace(/\n/g, "\r\n")}\r\n---\r\nbody\r\n`, 1],
    ["a header whose closing line ends the file", `---\n${resource}\n---`, 1],
    ["a JSON header", '---\n{"resources":[{"id":"r1","type":"url","title":"Site","url":"https://example.com","createdAt":"2026-03-01T10:00:00.000Z"}]}\n---\n', 1],
    ["an unclosed block", `---\n${resource}\n`, 0],
    ["a header that does not parse", `---\n${resource}\n  - [\n---\nbody`, 0],
    ["a block that opens after the first line", `\n---\n${resource}\n---\n`, 0],
  ])("are those of the whole decode for %s", (_, text, count) => {
    expect(documentResources(text)).toEqual(decode(text).metadata.resources);
    expect(documentResources(text)).toHaveLength(count);
  });
});
