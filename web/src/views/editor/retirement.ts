// Which editors a host keeps in the page, retired, once their document is let
// go: a text this long holds thousands of blocks, and taking them out of the
// page at once held the window for most of a second. Small, so a host's
// bundle takes it without the editor.

const RETIRE_IN_PLACE_CHARS = 256 * 1024;

export const retiresInPlace = (text: string): boolean => text.length > RETIRE_IN_PLACE_CHARS;
