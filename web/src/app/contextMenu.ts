// The pages carry no inline script or handler attribute (the content policy
// refuses them), so the browser's own context menu is cancelled from here.
// Kept apart from the mounting so that an entry can call it before React loads.
export function cancelContextMenu(): void {
  document.body.addEventListener("contextmenu", (event) => event.preventDefault());
}
