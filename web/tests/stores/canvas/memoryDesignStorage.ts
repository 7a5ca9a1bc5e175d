// The native design storage over memory files: a document's designs are the
// Markdown files in the `Designs` folder beside it.
import type { DesignStorage } from "../../../src/stores/canvas";
import type { MemoryFiles } from "../documentStore/memoryFiles";

/** `beforeCreate`, when given, is awaited before a folder is made, so a test can hold a save there. */
export function memoryDesignStorage(files: () => MemoryFiles, beforeCreate?: () => Promise<void>): DesignStorage {
  const folder = (owner: string) => owner.replace(/\.md$/, "");
  return {
    directory: async (owner, create) => {
      if (create && beforeCreate) await beforeCreate();
      const prefix = `${folder(owner)}/Designs/`;
      return { directory: folder(owner), paths: [...files().files.keys()].filter((path) => path.startsWith(prefix) && path.endsWith(".md")).sort() };
    },
    createExclusive: async (path, contents) => void (await files().createExclusive(path, contents)),
  };
}
