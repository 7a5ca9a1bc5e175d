// Locked documents live beside plain ones under the .mdlock extension.

export const AUTO_LOCK_CHOICES: readonly { minutes: number; label: string }[] = [
  { minutes: 1, label: "1 minute" },
  { minutes: 5, label: "5 minutes" },
  { minutes: 15, label: "15 minutes" },
  { minutes: 60, label: "1 hour" },
  { minutes: 0, label: "Until Velmar quits" },
];

export const PIN_MIN_DIGITS = 4;
export const PIN_MAX_DIGITS = 8;

export function isLockedPath(path: string): boolean {
  return /\.mdlock$/i.test(path);
}

export function lockedName(path: string): string {
  return /\.(md|markdown)$/i.test(path) ? path.replace(/\.(md|markdown)$/i, ".mdlock") : `${path}.mdlock`;
}

export function plainName(path: string): string {
  return path.replace(/\.mdlock$/i, ".md");
}
