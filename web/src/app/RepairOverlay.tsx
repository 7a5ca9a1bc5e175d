// The workspace is frozen while folder markers disagree with the saved
// layout; only a restart ends this, so every key press is swallowed while
// the overlay is on the page.
import { useEffect, useRef } from "react";
import { platformWords } from "../platform/platformWords";

export function RepairOverlay() {
  const overlay = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const swallow = (event: KeyboardEvent) => {
      // A page being replaced (a reload) can still run this effect once the
      // new page is in place, and `window` then names the new page's window:
      // only keys of the page that shows this overlay are swallowed.
      const target = event.target as Node | null;
      const page = target?.ownerDocument ?? target;
      if (!overlay.current || page !== overlay.current.getRootNode()) return;
      event.preventDefault();
      event.stopPropagation();
    };
    window.addEventListener("keydown", swallow, true);
    return () => window.removeEventListener("keydown", swallow, true);
  }, []);
  return (
    <div ref={overlay} className="dialog-overlay project-layout-repair-overlay">
      <div className="dialog project-layout-repair-dialog" role="alertdialog" aria-modal="true" aria-label="Project folders need repair">
        <h2>Project folders need repair</h2>
        <p>
          Velmar found conflicting Project or Folder markers and paused the workspace to protect your files. Nothing was changed. Resolve the
          duplicate, missing, or invalid marked folders in the {platformWords.fileManager}, then restart Velmar.
        </p>
        <p className="project-layout-repair-note">Saving, backups, and automatic file updates remain paused until restart.</p>
      </div>
    </div>
  );
}
