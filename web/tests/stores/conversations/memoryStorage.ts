// The native conversation folder listing, over the memory files.
import type { ConversationStorage } from "../../../src/stores/conversations";
import type { MemoryFiles } from "../documentStore/memoryFiles";

export function memoryConversationStorage(files: MemoryFiles, calls: { ownerPath: string; create: boolean }[] = []): ConversationStorage {
  return {
    async directory(ownerPath, create) {
      calls.push({ ownerPath, create });
      const directory = ownerPath.replace(/\.(md|markdown)$/i, "");
      const present = [...files.files.keys()].filter((path) => path.startsWith(`${directory}/Conversations/`));
      if (present.length === 0 && !create && !files.files.has(`${directory}/.velmar-resources`)) return { directory: null, paths: [] };
      files.files.set(`${directory}/.velmar-resources`, { text: "velmar-resource-folder/v1\n", revision: "marker" });
      const paths = present.filter((path) => /\/[0-9a-f-]{36}\.md$/.test(path)).sort();
      return { directory, paths, revisions: Object.fromEntries(paths.map((path) => [path, files.files.get(path)!.revision])) };
    },
    createExclusive: (path, contents) => files.createExclusive(path, contents),
  };
}
