// Start-up shared by both pages.
import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";

export function mountPage(page: ReactNode): void {
  const root = document.getElementById("root");
  if (!root) throw new Error("The page has no #root element to mount into.");
  createRoot(root).render(<StrictMode>{page}</StrictMode>);
}
