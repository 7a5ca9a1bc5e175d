// The page's one audio context. Browsers start audio only after a user
// action, so setting an alarm (a click) creates or resumes it; the ringing
// sound later plays through it.
let context: AudioContext | null = null;

export function unlockPageAudio(): void {
  const Audio = (globalThis as { AudioContext?: typeof AudioContext }).AudioContext;
  if (!Audio) return;
  context ??= new Audio();
  if (context.state === "suspended") void context.resume().catch(() => undefined);
}

export function pageAudio(): AudioContext | null {
  return context;
}
