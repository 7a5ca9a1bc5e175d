// Escape closes a floating sidebar panel (File Manager, Today) unless a
// document is being dragged (Escape cancels the drag), the planner's drop
// prompt is asking how often to repeat (Escape dismisses the prompt), or the
// key belongs to another dialog or menu.
export function escapeClosesPanel(event: KeyboardEvent, panel: Element | null, dragging: boolean): boolean {
  if (event.key !== "Escape" || event.metaKey || event.ctrlKey || event.altKey || event.shiftKey) return false;
  if (dragging || event.defaultPrevented) return false;
  if (document.querySelector(".planner-drop-prompt")) return false;
  const other = event.target instanceof Element ? event.target.closest("[role='dialog'], [role='alertdialog'], [role='menu']") : null;
  return other === null || other === panel;
}
