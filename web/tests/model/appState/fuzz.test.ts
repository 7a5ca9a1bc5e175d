// @vitest-environment node
import { describe, expect, it } from "vitest";
import { seededRandom } from "../../seededRandom";
import { decodeAppState, encodeAppState } from "../../../src/model/appState";
import { layoutWith } from "./fixtures";

const KEYS = [
  "projects", "fileGroups", "boards", "plannerAssignments", "weeklyPlannerData", "leftSidebarWidth", "themeMode", "areaOrder",
  "tableColumnWidths", "userProfile", "fileTree", "pinnedTasks", "browserQuickLinks", "projectPages", "trustedApps", "activeBoardId",
  "skoolSession", "calendarTimezone", "sidebarSections", "keybindingOverrides", "editorProjectSettings", "resourceGhosts", "id", "day",
  "filePaths", "columns", "projectId", "groupIds", "links", "createdAt", "kind", "role",
];

function randomValue(rand: () => number, depth: number): unknown {
  const pick = rand();
  if (depth > 3 || pick < 0.3) {
    return [null, true, false, 0, -1, 1.5, 9e99, "", "/a.md", "Monday", "x", "p1", "g1", "board-default", "2026-01-01", "organized"][Math.floor(rand() * 16)];
  }
  if (pick < 0.6) return Array.from({ length: Math.floor(rand() * 4) }, () => randomValue(rand, depth + 1));
  const out: Record<string, unknown> = {};
  for (let i = Math.floor(rand() * 5); i > 0; i -= 1) out[KEYS[Math.floor(rand() * KEYS.length)]!] = randomValue(rand, depth + 1);
  return out;
}

function randomFile(rand: () => number): string | Uint8Array {
  const data: Record<string, unknown> = { projectLayout: rand() < 0.7 ? layoutWith() : randomValue(rand, 1) };
  for (let i = Math.floor(rand() * 8); i > 0; i -= 1) data[KEYS[Math.floor(rand() * KEYS.length)]!] = randomValue(rand, 1);
  if (rand() < 0.3 && typeof data.projectLayout === "object" && data.projectLayout) {
    (data.projectLayout as Record<string, unknown>)[KEYS[Math.floor(rand() * KEYS.length)]!] = randomValue(rand, 2);
  }
  const version = [undefined, 0, 1, 2, 2, 2, 3, -1, "2"][Math.floor(rand() * 9)];
  const text = JSON.stringify(version === undefined ? data : { schemaVersion: version, data });
  const cut = rand();
  if (cut < 0.05) return text.slice(0, Math.floor(rand() * text.length));
  if (cut < 0.08) return Uint8Array.from([...new TextEncoder().encode(text)].map((b) => (rand() < 0.01 ? Math.floor(rand() * 256) : b)));
  return text;
}

describe("decodeAppState on random input", () => {
  it("never throws, and every loadable result saves and reloads as current", () => {
    const rand = seededRandom(20260316);
    const kinds = new Set<string>();
    for (let i = 0; i < 500; i += 1) {
      const input = randomFile(rand);
      const result = decodeAppState(input);
      kinds.add(result.kind);
      if (result.kind === "malformed") {
        expect(result.diagnostics.filter((d) => d.severity === "error")).toHaveLength(1);
        continue;
      }
      if (result.kind === "future") continue;
      const saved = encodeAppState(result.data, result.envelope);
      expect(saved.kind, String(input)).toBe("prepared");
      if (saved.kind === "prepared") expect(decodeAppState(saved.text).kind).toBe("current");
    }
    expect([...kinds].sort()).toEqual(["current", "future", "malformed", "migrated"]);
  }, 60_000);
});

// Before an import the core hands the page only the archive's version and
// Project layout (the whole state names every note); the page's verdict on
// that cut must be its verdict on the whole, or it would ask about an
// archive whose state it cannot load, or refuse one it can.
function cutToLayout(text: string): string | undefined {
  let root: unknown;
  try {
    root = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (typeof root !== "object" || root === null || Array.isArray(root)) return undefined;
  const { schemaVersion, data } = root as Record<string, unknown>;
  // Any other state the core refuses before it answers.
  if ((schemaVersion !== 1 && schemaVersion !== 2) || typeof data !== "object" || data === null || Array.isArray(data)) return undefined;
  const layout = Object.hasOwn(data, "projectLayout") ? { projectLayout: (data as Record<string, unknown>).projectLayout } : {};
  return JSON.stringify({ schemaVersion, data: layout });
}

describe("an archive's state cut to its version and layout", () => {
  it("is judged as the whole state is", () => {
    const rand = seededRandom(20261231);
    let judged = 0;
    for (let i = 0; i < 3000; i += 1) {
      const input = randomFile(rand);
      const cut = typeof input === "string" ? cutToLayout(input) : undefined;
      if (cut === undefined) continue;
      judged += 1;
      expect(decodeAppState(cut).kind, input as string).toBe(decodeAppState(input).kind);
    }
    expect(judged).toBeGreaterThan(500);
  }, 60_000);
});
