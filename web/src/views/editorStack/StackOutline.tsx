// The stack's outline: every file and its headings, read from the bodies in
// the store (loaded four at a time) and read again shortly after they change.
import { useEffect, useState } from "react";
import { blockName } from "./StackBlock";
import { markdownHeadings, type MarkdownHeading } from "../outline";
import type { StackRepository } from "./types";

export const OUTLINE_LOADS_AT_ONCE = 4;
export const OUTLINE_REREAD_MS = 400;

export interface StackOutlineProps {
  paths: readonly string[];
  activePath: string | null;
  repository: StackRepository;
  onChooseFile(path: string): void;
  onChooseHeading(path: string, index: number): void;
  onClose(): void;
}

function bodyOf(repository: StackRepository, path: string): string | undefined {
  const id = repository.findIdByPath(path);
  return id === undefined ? undefined : repository.getState(id)?.body;
}

function useStackHeadings(repository: StackRepository, paths: readonly string[]): ReadonlyMap<string, MarkdownHeading[]> {
  const [headings, setHeadings] = useState<ReadonlyMap<string, MarkdownHeading[]>>(() => new Map());
  // Hosts rebuild the list on every render; only a different list reads again.
  const listKey = paths.join("\n");

  useEffect(() => {
    let current = true;
    const read = (list: readonly string[]) =>
      setHeadings((previous) => {
        const next = new Map(previous);
        for (const path of list) {
          const body = bodyOf(repository, path);
          if (body !== undefined) next.set(path, markdownHeadings(body));
        }
        return next;
      });
    read(paths);
    const missing = paths.filter((path) => bodyOf(repository, path) === undefined);
    const loadNext = async () => {
      for (let path = missing.shift(); path !== undefined && current; path = missing.shift()) {
        try {
          await repository.load(path);
          if (current) read([path]);
        } catch {
          // A file that cannot be read has no headings to list.
        }
      }
    };
    for (let i = 0; i < OUTLINE_LOADS_AT_ONCE; i++) void loadNext();

    let timer: ReturnType<typeof setTimeout> | undefined;
    const changed = new Set<string>();
    const listed = new Set(paths);
    const unsubscribe = repository.subscribe(({ documentIds }) => {
      for (const id of documentIds) {
        const path = repository.getState(id)?.path;
        if (path && listed.has(path)) changed.add(path);
      }
      if (!changed.size || timer !== undefined) return;
      timer = setTimeout(() => {
        timer = undefined;
        const list = [...changed];
        changed.clear();
        if (current) read(list);
      }, OUTLINE_REREAD_MS);
    });
    return () => {
      current = false;
      clearTimeout(timer);
      unsubscribe();
    };
  }, [repository, listKey]);

  return headings;
}

export function StackOutline({ paths, activePath, repository, onChooseFile, onChooseHeading, onClose }: StackOutlineProps) {
  const headings = useStackHeadings(repository, paths);
  return (
    <nav className="editor-stack-outline" aria-label="Outline">
      <button type="button" className="editor-stack-outline__close" onClick={onClose}>
        Close outline
      </button>
      <ul>
        {paths.map((path) => (
          <li key={path}>
            <button
              type="button"
              title={path}
              className={`editor-stack-outline__file${path === activePath ? " editor-stack-outline__file--active" : ""}`}
              aria-current={path === activePath ? "true" : undefined}
              onClick={() => onChooseFile(path)}
            >
              {blockName(path)}
            </button>
            {(headings.get(path) ?? []).map((heading, index) => (
              <button
                key={index}
                type="button"
                className="editor-stack-outline__heading"
                style={{ paddingLeft: 12 + 8 * heading.level }}
                onClick={() => onChooseHeading(path, index)}
              >
                <span className="editor-stack-outline__level">H{heading.level}</span> {heading.text || "Untitled"}
              </button>
            ))}
          </li>
        ))}
      </ul>
    </nav>
  );
}
