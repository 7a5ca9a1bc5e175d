// The results for a query: recent files without terms; ranked files,
// Projects, Folders and commands with them.
import type { FocusKind } from "./activationId";
import { dataMatches, type Snippet } from "./dataMatch";
import { filePlace, type QuickSearchLibrary } from "./library";
import { displayName } from "./terms";

export interface ResultItem {
  id: string;
  title: string;
  subtitle?: string;
  symbol: string;
  focus?: FocusKind;
}

export interface ResultSection {
  title: string;
  items: ResultItem[];
}

export const CONNECTED_ONLY_OPTION = "connected-only";
export const NO_RESULTS = "No results";

export interface QuickSearchResults {
  seq: number;
  sections: ResultSection[];
  empty?: string;
  option: { id: typeof CONNECTED_ONLY_OPTION; title: "Connected files only"; checked: boolean };
}

/** What the contents search found in one file: for each term, in order, the kinds of place holding it. */
export interface ContentsHit {
  path: string;
  hits: readonly (readonly string[])[];
  snippet?: Snippet;
}

const RECENT_SHOWN = 8;
const RECENT_BONUS_DEPTH = 50;
const MAX_FILES = 30;
const MAX_PLACES = 10;
const MAX_COMMANDS = 5;
const ALL_TERMS_IN_NAME_BONUS = 10;
const WEIGHTS: Readonly<Record<string, number>> = { name: 8, project: 4, folder: 4, resources: 3, notes: 3, tasks: 3, content: 2 };
const FOCUS_LABELS: Readonly<Record<FocusKind, string>> = { notes: "Note", tasks: "Task", resources: "Resource" };
const isFocusKind = (kind: string): kind is FocusKind => Object.hasOwn(FOCUS_LABELS, kind);

const collator = new Intl.Collator();
const byTitle = (a: { title: string }, b: { title: string }) => collator.compare(a.title, b.title);

function recentSection(library: QuickSearchLibrary): ResultSection[] {
  const inLibrary = new Set(library.files);
  const items = library.recentFiles
    .filter((path) => inLibrary.has(path))
    .slice(0, RECENT_SHOWN)
    .map((path): ResultItem => {
      const place = filePlace(library, path).text;
      return { id: `file:${path}`, title: displayName(path), ...(place ? { subtitle: place } : {}), symbol: "clock" };
    });
  return items.length ? [{ title: "Recent", items }] : [];
}

interface ScoredFile {
  item: ResultItem;
  score: number;
}

function scoreFile(library: QuickSearchLibrary, path: string, terms: readonly string[], contents: ContentsHit | undefined, recent: readonly string[]): ScoredFile | null {
  const title = displayName(path);
  const name = title.toLowerCase();
  const place = filePlace(library, path);
  const data = library.fileData[path];
  let score = 0;
  let ownMatch = false;
  let snippet: Snippet | undefined;
  for (const [i, term] of terms.entries()) {
    const kinds = new Set<string>();
    if (name.includes(term)) kinds.add("name");
    for (const kind of contents?.hits[i] ?? []) kinds.add(kind);
    for (const match of dataMatches(data, term)) {
      kinds.add(match.kind);
      snippet ??= match.snippet;
    }
    if (place.projects.some((project) => project.name.toLowerCase().includes(term))) kinds.add("project");
    if (place.folders.some((folder) => folder.name.toLowerCase().includes(term))) kinds.add("folder");
    if (kinds.size === 0) return null;
    if ([...kinds].some((kind) => kind !== "project" && kind !== "folder")) ownMatch = true;
    score += Math.max(...[...kinds].map((kind) => WEIGHTS[kind] ?? 0));
  }
  if (!ownMatch) return null;
  if (terms.every((term) => name.includes(term))) score += ALL_TERMS_IN_NAME_BONUS;
  const position = recent.indexOf(path);
  if (position >= 0 && position < RECENT_BONUS_DEPTH) score += (RECENT_BONUS_DEPTH - position) / 10;
  snippet ??= contents?.snippet;
  const snippetText = snippet ? (isFocusKind(snippet.kind) ? `${FOCUS_LABELS[snippet.kind]}: ${snippet.text}` : snippet.text) : "";
  const subtitle = [place.text, snippetText].filter((part) => part !== "").join(" · ");
  const focus = snippet && isFocusKind(snippet.kind) ? snippet.kind : undefined;
  return { score, item: { id: `file:${path}`, title, ...(subtitle ? { subtitle } : {}), symbol: "doc.text", ...(focus ? { focus } : {}) } };
}

function rankedFiles(library: QuickSearchLibrary, terms: readonly string[], contents: readonly ContentsHit[]): ResultItem[] {
  const inLibrary = new Set(library.files);
  const byPath = new Map(contents.filter((hit) => inLibrary.has(hit.path)).map((hit) => [hit.path, hit]));
  const candidates = library.files.filter((path) => {
    if (byPath.has(path)) return true;
    const name = displayName(path).toLowerCase();
    return terms.some((term) => name.includes(term) || dataMatches(library.fileData[path], term).length > 0);
  });
  const recent = library.recentFiles.slice(0, RECENT_BONUS_DEPTH);
  return candidates
    .map((path) => scoreFile(library, path, terms, byPath.get(path), recent))
    .filter((scored): scored is ScoredFile => scored !== null)
    .sort((a, b) => b.score - a.score || byTitle(a.item, b.item))
    .slice(0, MAX_FILES)
    .map((scored) => scored.item);
}

function nameScore(name: string, terms: readonly string[]): number {
  if (name === terms.join(" ")) return 3;
  return name.startsWith(terms[0]!) ? 2 : 1;
}

function rankedPlaces(library: QuickSearchLibrary, terms: readonly string[]): { items: ResultItem[]; exact: boolean } {
  const scored: { item: ResultItem; score: number }[] = [];
  for (const project of library.projects) {
    const name = project.name.toLowerCase();
    if (!terms.every((term) => name.includes(term))) continue;
    scored.push({ score: nameScore(name, terms), item: { id: `project:${project.id}`, title: project.name, subtitle: "Project", symbol: "square.stack" } });
  }
  for (const folder of library.folders) {
    const own = folder.name.toLowerCase();
    const project = folder.projectId ? library.projects.find((candidate) => candidate.id === folder.projectId) : undefined;
    const joined = project ? `${own}\n${project.name.toLowerCase()}` : own;
    if (!terms.every((term) => joined.includes(term)) || !terms.some((term) => own.includes(term))) continue;
    const subtitle = project ? `Folder in ${project.name}` : "Folder";
    scored.push({ score: nameScore(own, terms), item: { id: `folder:${folder.id}`, title: folder.name, subtitle, symbol: "folder" } });
  }
  scored.sort((a, b) => b.score - a.score || byTitle(a.item, b.item));
  return { items: scored.slice(0, MAX_PLACES).map((entry) => entry.item), exact: scored.some((entry) => entry.score === 3) };
}

function matchingCommands(library: QuickSearchLibrary, terms: readonly string[]): ResultItem[] {
  return library.commands
    .filter((command) => {
      const words = `${command.title} ${command.keywords}`.toLowerCase().split(/\s+/);
      return terms.every((term) => words.some((word) => word.startsWith(term)));
    })
    .slice(0, MAX_COMMANDS)
    .map((command) => ({ id: `command:${command.id}`, title: command.title, symbol: command.symbol }));
}

/** The sections for `terms` (already made from the query), with the contents hits found so far. */
export function resultSections(library: QuickSearchLibrary, terms: readonly string[], contents: readonly ContentsHit[] = []): ResultSection[] {
  if (terms.length === 0) return recentSection(library);
  const files = rankedFiles(library, terms, contents);
  const places = rankedPlaces(library, terms);
  const filesSection = { title: "Files", items: files };
  const placesSection = { title: "Projects & Folders", items: places.items };
  const ordered = places.exact || files.length === 0 ? [placesSection, filesSection] : [filesSection, placesSection];
  return [...ordered, { title: "Commands", items: matchingCommands(library, terms) }].filter((section) => section.items.length > 0);
}
