// Note text helpers: subtitle cues shown as blocks, and the height of a note editor.

const CUE = /(\d+)\s+(\d{2}:\d{2}:\d{2},\d{3})\s*-->\s*(\d{2}:\d{2}:\d{2},\d{3})/g;

export function formatSubtitleNote(text: string): string {
  const cues = [...text.matchAll(CUE)];
  if (cues.length < 2) return text;
  return cues
    .map((cue, i) => {
      const body = text.slice(cue.index + cue[0].length, cues[i + 1]?.index ?? text.length).trim();
      return [cue[1], `${cue[2]} --> ${cue[3]}`, ...(body ? [body] : [])].join("\n");
    })
    .join("\n\n");
}

const EMPTY_HEIGHT = 320;
const BASE_HEIGHT = 96;
const LINE_HEIGHT = 27;
const LINE_CHARACTERS = 90;
const MAX_HEIGHT = 20_000;

export function noteEditorHeight(text: string): number {
  if (text === "") return EMPTY_HEIGHT;
  const lines = text.split("\n").reduce((sum, line) => sum + Math.max(1, Math.ceil(line.length / LINE_CHARACTERS)), 0);
  return Math.min(BASE_HEIGHT + LINE_HEIGHT * lines, MAX_HEIGHT);
}
