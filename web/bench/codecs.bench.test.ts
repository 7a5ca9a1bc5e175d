// The app-state encoder runs on every save and the document codec on every
// load and metadata save. Prints medians next to plain JSON/YAML printing of
// the same data (the floor any codec pays); asserts nothing about speed.
import { it } from "vitest";
import { stringify } from "yaml";
import { createAppStateCache, decodeAppState, encodeAppState } from "../src/model/appState";
import { decode, encode } from "../src/model/documents";
import { median } from "./median";

const report = (name: string, ours: number, floor: number) =>
  console.log(`${name}: ${ours.toFixed(3)} ms (floor ${floor.toFixed(3)} ms, ratio ${(ours / floor).toFixed(1)})`);

it("app-state save with and without the cache", () => {
  const projects = Array.from({ length: 200 }, (_, i) => ({ id: `p${i}`, name: `P${i}`, createdAt: "", folderPath: `/lib/P${i}`, links: { groupIds: [], folderPaths: [], filePaths: [] } }));
  const file = JSON.stringify({
    schemaVersion: 2,
    data: {
      projectLayout: { version: 1, migrationStatus: "organized", projects, fileGroups: [], disconnectedGroups: [], activeProjectIds: [] },
      recentFiles: Array.from({ length: 2000 }, (_, i) => `/lib/P${i % 200}/f${i}.md`),
      tableColumnWidths: Object.fromEntries(Array.from({ length: 500 }, (_, i) => [`/d${i}.md`, [{ index: 0, header: "h", widths: [100, 200] }]])),
    },
  });
  const loaded = decodeAppState(file);
  if (loaded.kind !== "current") throw new Error(loaded.kind);
  const cache = createAppStateCache();
  let theme = 0;
  const cached = median(40, () => encodeAppState({ ...loaded.data, noteColorIntensity: theme++ % 100 }, loaded.envelope, cache));
  const fresh = median(40, () => encodeAppState({ ...loaded.data, noteColorIntensity: theme++ % 100 }, loaded.envelope));
  const floor = median(40, () => JSON.stringify(loaded.envelope));
  report("appstate encode, cached", cached, floor);
  report("appstate encode, fresh", fresh, floor);
  report("appstate decode", median(20, () => decodeAppState(file)), median(20, () => JSON.parse(file)));
});

it("document metadata save with thousands of tasks", () => {
  const tasks = Array.from({ length: 3000 }, (_, i) => ({ id: `task-${i}`, content: `Task ${i}`, completed: false, createdAt: "2026-01-01T00:00:00.000Z" }));
  const text = `---\n${stringify({ title: "Big", tasks }, { lineWidth: 0 })}---\nBody\n`;
  const doc = decode(text);
  const edited = { ...doc, metadata: { ...doc.metadata, tasks: doc.metadata.tasks.map((t, i) => (i === 10 ? { ...t, completed: true } : t)) } };
  report("document decode", median(10, () => decode(text)), median(10, () => JSON.parse(JSON.stringify(tasks))));
  report("document edit one task", median(10, () => encode(edited)), median(10, () => stringify({ tasks }, { lineWidth: 0 })));
});
