// Where a key press happened, as the window-level keys need to know it.

/** Fields whose own keys (including Ctrl+Z) belong to them. */
export const TEXT_FIELDS = 'input, textarea, select, [contenteditable=""], [contenteditable="true"], .ProseMirror, .raw-markdown-editor';
const EDITOR = ".ProseMirror, .raw-markdown-editor";
const CHATS = ".community-chat, .ai-chat-panel";
/** Anything open over the page that keeps the window-level keys for itself. */
const OVERLAYS = '[aria-modal="true"], [role="dialog"], [role="alertdialog"], [role="menu"], .popover, .dropdown-menu';

const closest = (target: EventTarget | null, selector: string): Element | null => (target instanceof Element ? target.closest(selector) : null);

export const isTyping = (target: EventTarget | null) => closest(target, TEXT_FIELDS) !== null;
export const isInEditor = (target: EventTarget | null) => closest(target, EDITOR) !== null;
export const isInChat = (target: EventTarget | null) => closest(target, CHATS) !== null;
export const isInDialog = (target: EventTarget | null) => closest(target, OVERLAYS) !== null;
export const overlayOpen = (root: ParentNode = document) => root.querySelector(OVERLAYS) !== null;
/** An approval the AI waits for must be answered, not put away by Escape. */
export const escapeHeld = (root: ParentNode = document) => root.querySelector(`${OVERLAYS}, .ai-chat-approval`) !== null;
