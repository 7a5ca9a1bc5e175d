// The letters shown in place of a profile photo.

export function profileInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "ME";
  const letters = words.length === 1 ? [...words[0]!].slice(0, 2).join("") : [...words[0]!][0]! + [...words.at(-1)!][0]!;
  return letters.toUpperCase();
}

export const PROFILE_NAME_MAX = 80;

/** The name shown for the profile: "Your profile" while it is blank. */
export function profileLabel(name: string): string {
  return name.trim() === "" ? "Your profile" : name.trim();
}
