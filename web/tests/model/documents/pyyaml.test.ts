// @vitest-environment node
// Other programs read our front matter too: PyYAML (YAML 1.1 rules) must see
// exactly the values we wrote.
import { spawnSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { decode, encode, type DocumentMetadata } from "../../../src/model/documents";

const READ_HEADER = `
import json, sys, yaml, datetime
text = sys.stdin.read()
header = text.split("\\n---\\n", 1)[0][len("---\\n"):]
def plain(v):
    if isinstance(v, (datetime.date, datetime.datetime)):
        return "DATE:" + v.isoformat()
    raise TypeError(type(v))
print(json.dumps(yaml.safe_load(header), default=plain))
`;

function readWithPyYaml(text: string): unknown {
  const run = spawnSync("python3", ["-c", READ_HEADER], { input: text, encoding: "utf8" });
  if (run.status !== 0) throw new Error(run.stderr);
  return JSON.parse(run.stdout);
}

describe("written headers read by PyYAML", () => {
  it("gives back every value as the text we meant", () => {
    const tricky = ["yes", "No", "on", "null", "~", "1.0", "0x1F", "1_000", "12:30", "#hash", "- dash", "a: b", "'quoted'", "line\nbreak", "  spaced  ", "ünïcode ✓", "2026-03-04", "a\n\n", " \n", "  lead\nnext"];
    const metadata: DocumentMetadata = {
      notes: tricky.map((title, i) => ({ id: `note-${i}`, title, content: title, createdAt: new Date("2026-01-01T00:00:00.000Z") })),
      tasks: [],
      resources: [],
      todoDoneAt: "2026-03-04",
    };
    const text = encode({ body: "Body\n", metadata });
    expect(decode(text).metadata.notes.map((n) => n.title)).toEqual(tricky);
    const read = readWithPyYaml(text) as { notes: { title: string; createdAt: unknown }[]; todoDoneAt: unknown };
    expect(read.notes.map((n) => n.title)).toEqual(tricky);
    expect(read.todoDoneAt).toBe("2026-03-04");
    expect(read.notes[0]!.createdAt).toBe("2026-01-01T00:00:00.000Z");
  }, 60_000);
});
