// Minimal stand-in for the structured canvas definition check, so code that
// imports it compiles on this branch; the full check replaces this file.
export type CanvasDefinition = { version: 1; id: string; title: string; scenes: unknown[]; steps: unknown[] } & Record<string, unknown>;

export function checkCanvasDefinition(value: unknown): { ok: true; definition: CanvasDefinition } | { ok: false; message: string } {
  const v = value as Partial<CanvasDefinition> | null;
  if (typeof v !== "object" || v === null || v.version !== 1 || typeof v.id !== "string" || typeof v.title !== "string" || !Array.isArray(v.scenes) || !Array.isArray(v.steps)) {
    return { ok: false, message: "Invalid canvas: definition shape" };
  }
  return { ok: true, definition: v as CanvasDefinition };
}
