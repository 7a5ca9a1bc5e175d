// Names for the copy kept when a save finds the file changed on disk.

const EXTENSION = /\.(md|markdown|mdlock)$/i;
const pad = (n: number) => String(n).padStart(2, "0");

/** Local date and time as 2026-03-04 09-05-03. */
export function conflictStamp(time: Date): string {
  const date = `${time.getFullYear()}-${pad(time.getMonth() + 1)}-${pad(time.getDate())}`;
  return `${date} ${pad(time.getHours())}-${pad(time.getMinutes())}-${pad(time.getSeconds())}`;
}

export function conflictCopyPath(path: string, time: Date, attempt: number): string {
  const slash = path.lastIndexOf("/");
  const folder = path.slice(0, slash + 1);
  const name = path.slice(slash + 1) || "Document.md";
  const match = EXTENSION.exec(name);
  const stem = match ? name.slice(0, match.index) : name;
  const extension = match ? match[0] : ".md";
  const counter = attempt > 1 ? ` ${attempt}` : "";
  return `${folder}${stem} (Velmar conflict ${conflictStamp(time)}${counter})${extension}`;
}

export interface ReserveConflictCopy {
  path: string;
  contents: string;
  createExclusive: (path: string, contents: string) => Promise<unknown>;
  isAlreadyExists: (error: unknown) => boolean;
  now?: Date;
  maxAttempts?: number;
}

/** Creates the first free conflict-copy name and returns it. */
export async function reserveConflictCopy({ path, contents, createExclusive, isAlreadyExists, now = new Date(), maxAttempts = 100 }: ReserveConflictCopy): Promise<string> {
  for (let attempt = 1; attempt <= maxAttempts; attempt += 1) {
    const candidate = conflictCopyPath(path, now, attempt);
    try {
      await createExclusive(candidate, contents);
      return candidate;
    } catch (error) {
      if (!isAlreadyExists(error)) throw error;
    }
  }
  throw new Error("Could not reserve a unique conflict-copy filename.");
}

export interface TreeNode {
  name: string;
  path: string;
  type: string;
  children?: TreeNode[];
  [member: string]: unknown;
}

/** The tree with the copy listed under its folder; the same tree when it is already there or the folder is not shown. */
export function addConflictCopyToTree<T extends TreeNode>(tree: T[], copyPath: string): T[] {
  const parent = copyPath.slice(0, copyPath.lastIndexOf("/"));
  const node = { name: copyPath.slice(copyPath.lastIndexOf("/") + 1), path: copyPath, type: "file" } as T;
  const visit = (nodes: T[]): T[] => {
    let changed = false;
    const next = nodes.map((n) => {
      if (n.type === "folder" && n.path === parent) {
        const children = (n.children ?? []) as T[];
        if (children.some((c) => c.path === copyPath)) return n;
        changed = true;
        return { ...n, children: [...children, node] };
      }
      if (!n.children) return n;
      const children = visit(n.children as T[]);
      if (children === n.children) return n;
      changed = true;
      return { ...n, children };
    });
    return changed ? next : nodes;
  };
  return visit(tree);
}
