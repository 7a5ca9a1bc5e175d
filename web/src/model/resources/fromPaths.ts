// Resources made from dropped or picked paths.
import type { ResourceItem, ResourceType } from "./itemTypes";
import { isLookupResource } from "./kinds";
import { applicationName } from "./webAddress";

export interface PathSelection {
  path: string;
  kind: "file" | "directory";
}

let dropCounter = 0;

function defaultResourceId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return `resource-${crypto.randomUUID()}`;
  return `resource-drop-${Date.now()}-${dropCounter++}`;
}

/**
 * What a picked or dropped path is as a resource: an application (a desktop
 * entry, or a directory that is itself an .app bundle), a file or a folder.
 * A folder inside a bundle is a folder.
 */
export function pathResourceKind(selection: PathSelection): ResourceType {
  if (selection.kind === "file") return /\.desktop$/i.test(selection.path) ? "app" : "file";
  return /\.app\/*$/i.test(selection.path) ? "app" : "folder";
}

export function resourcesFromPaths<T extends ResourceItem>(
  resources: readonly T[],
  selections: readonly PathSelection[],
  options: { createdAt: Date; createId?: () => string },
): { resources: (T | ResourceItem)[]; added: ResourceItem[]; duplicateCount: number } {
  const used = new Set(resources.filter(isLookupResource).map((resource) => resource.url));
  const added: ResourceItem[] = [];
  let duplicateCount = 0;
  for (const selection of selections) {
    if (selection.path.trim() === "") continue;
    if (used.has(selection.path)) {
      duplicateCount++;
      continue;
    }
    used.add(selection.path);
    const type = pathResourceKind(selection);
    const last = selection.path.replace(/\/+$/, "").split("/").pop() ?? "";
    added.push({
      id: options.createId?.() ?? defaultResourceId(),
      type,
      title: type === "app" ? applicationName(selection.path) : last,
      url: selection.path,
      createdAt: new Date(options.createdAt),
    });
  }
  return { resources: [...resources, ...added], added, duplicateCount };
}
