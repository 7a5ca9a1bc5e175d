// Start-up shared by both pages.
import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";

// The pages carry no inline script or handler attribute (the content policy
// refuses them), so the browser's own context menu is cancelled from here.
export function cancelContextMenu(): void {
  document.body.addEventListener("contextmenu", (event) => event.preventDefault());
}

export function mountPage(page: ReactNode): void {
  const root = document.getElementById("root");
  if (!root) throw new Error("The page has no #root element to mount into.");
  createRoot(root).render(<StrictMode>{page}</StrictMode>);
}
