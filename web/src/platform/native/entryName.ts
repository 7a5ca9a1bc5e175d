/** Why a name the user typed for a file, Folder or Project can't be used; null when it can (or is empty). */
export function entryNameProblem(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === "") return null;
  if (trimmed === "." || trimmed === "..") return `"${trimmed}" isn't a valid name.`;
  const bad = [...trimmed].find((c) => c === "/" || c === "\\" || c === ":");
  return bad ? `Names can't contain "${bad}".` : null;
}
