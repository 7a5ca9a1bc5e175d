// The workspace is frozen while folder markers disagree with the saved
// layout; only a restart ends this, so every key press is swallowed while
// the overlay is on the page.
import { useEffect, useRef } from "react";

export function RepairOverlay() {
  const overlay = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const swallow = (event: KeyboardEvent) => {
      // A listener that outlived its overlay (a start-up under heavy load
      // was seen to leave one) must not freeze a workspace that is not in repair.
      if (!overlay.current?.isConnected) return;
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
          duplicate, missing, or invalid marked folders in the file manager, then restart Velmar.
        </p>
        <p className="project-layout-repair-note">Saving, backups, and automatic file updates remain paused until restart.</p>
      </div>
    </div>
  );
}
