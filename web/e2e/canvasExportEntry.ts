// Built on its own, minified as the application's bundle is, so the exported
// pages come from the same kind of code the application ships: a structured
// Canvas saved through the design store and exported both ways.
import { canvasLimits } from "../src/model/canvas";
import { documentCodec } from "../src/model/documents";
import { DesignStore, type DesignStorage } from "../src/stores/canvas";
import { DocumentStore } from "../src/stores/documentStore";
import { MemoryFiles } from "../tests/stores/documentStore/memoryFiles";
import type { CanvasDefinition } from "../src/model/canvas";

const OWNER = "/lib/notes.md";
const FOLDER = "/lib/notes";

export async function exportCanvas(definition: CanvasDefinition, png: string): Promise<{ interactive: string; snapshot: string }> {
  const files = new MemoryFiles();
  files.put(OWNER, "# Notes\n");
  const storage: DesignStorage = {
    directory: async () => ({ directory: FOLDER, paths: [...files.files.keys()].filter((path) => path.startsWith(`${FOLDER}/Designs/`) && path.endsWith(".md")).sort() }),
    readImage: async () => ({ mimeType: "image/png", data: png }),
    readDisplayPreview: async () => ({ mimeType: "image/png", data: png }),
    createExclusive: async (path, contents) => void (await files.createExclusive(path, contents)),
  };
  const store = new DesignStore(new DocumentStore(files, documentCodec), storage, { limits: () => canvasLimits({}), checkRecording: () => undefined });
  const saved = await store.save(OWNER, { title: definition.title, html: "", css: "", sourcePaths: [OWNER], structured: definition });
  const interactive = await store.exportPreview(saved, undefined, "interactive");
  const snapshot = await store.exportPreview(store.current(saved), undefined, "snapshot");
  return { interactive: files.text(interactive)!, snapshot: files.text(snapshot)! };
}
