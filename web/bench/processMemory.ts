import { readFileSync, readdirSync } from "node:fs";

// The program and every process below it (the web and network processes), from /proc.
function processTree(root: number): number[] {
  const parents = new Map<number, number>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  return tree;
}

// A field of a /proc file in KiB, 0 once the process is gone.
function kibOf(pid: number, file: string, field: string): number {
  try {
    const match = new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(readFileSync(`/proc/${pid}/${file}`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// Resident memory of the app and every process below it.
export function memoryMiB(root: number): number {
  return processTree(root).reduce((kib, pid) => kib + kibOf(pid, "status", "VmRSS"), 0) / 1024;
}

/** Proportional set size of each process of the tree by its name, their total, and their anonymous memory, in MiB. */
export interface PssFigure {
  total: number;
  byProcess: Record<string, number>;
  /** Memory backed by no file (heaps, code the engine compiled): where what a page keeps shows. */
  anonymous: number;
  /** The same by process: the core's own heap apart from the page's. */
  anonymousByProcess: Record<string, number>;
}

// PSS counts shared pages once across the processes that map them, so the
// total is what the program costs the machine, and a second program of the
// same engine is charged fairly for the libraries both map. Library pages
// move with what other programs map, so anonymous memory is given apart.
export function pssMiB(root: number): PssFigure {
  const figure: PssFigure = { total: 0, byProcess: {}, anonymous: 0, anonymousByProcess: {} };
  for (const pid of processTree(root)) {
    const mib = kibOf(pid, "smaps_rollup", "Pss") / 1024;
    if (mib === 0) continue;
    let name = String(pid);
    try {
      name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    } catch {
      // gone
    }
    figure.byProcess[name] = (figure.byProcess[name] ?? 0) + mib;
    figure.total += mib;
    const anonymous = kibOf(pid, "smaps_rollup", "Anonymous") / 1024;
    figure.anonymousByProcess[name] = (figure.anonymousByProcess[name] ?? 0) + anonymous;
    figure.anonymous += anonymous;
  }
  return figure;
}
