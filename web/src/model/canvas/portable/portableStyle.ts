// The portable file's style sheet: the same light colours as the read-only
// snapshot, whatever theme the application has.
export const PORTABLE_STYLE = [
  ":root{color-scheme:light;--surface-app:#eeefeb;--surface-panel:#f7f7f3;--surface-raised:#fcfcf9;--text-primary:#343934;--text-strong:#222622;--text-muted:#606861;--line-subtle:#c8ccc5;--accent:#1653a3}",
  "*{box-sizing:border-box}",
  "body{margin:0;background:var(--surface-app);color:var(--text-primary);font:13px system-ui,sans-serif}",
  "h1{font-size:22px;color:var(--text-strong)}h2{font-size:15px;margin:0 0 8px}",
  ".portable-canvas{padding:24px;max-width:1200px;margin:auto;overflow-wrap:anywhere}",
  ".portable-surface{position:relative;background:var(--surface-panel);padding:16px;border:1px solid var(--line-subtle);border-radius:8px}",
  ".portable-stack{display:flex;flex-wrap:wrap;gap:12px;min-width:0}",
  ".portable-panel{flex:1;min-width:140px;background:var(--surface-raised);border-radius:6px;padding:12px}",
  ".portable-controls{display:flex;flex-wrap:wrap;gap:8px;align-items:center;margin-top:12px}",
  ".portable-highlight{outline:2px dashed var(--accent);outline-offset:3px}",
  ".portable-cursor{position:absolute;left:16px;top:16px;width:24px;height:24px;font-size:24px;line-height:1;color:var(--accent);pointer-events:none}",
  ".portable-gallery{height:650px;overflow:auto}",
  ".portable-field{display:flex;flex-direction:column;gap:6px}",
  "p{white-space:pre-wrap;line-height:1.5}",
  "button,input,select{font:inherit;color:var(--text-primary);background:var(--surface-raised);border:1px solid var(--line-subtle);border-radius:4px;padding:6px 12px;max-width:100%}",
  "button[aria-pressed=true]{color:var(--accent);border-color:var(--accent)}",
  "figure{margin:12px 0;background:var(--surface-raised);border-radius:6px;padding:12px}",
  "figure img{display:block;max-width:100%;max-height:500px;object-fit:contain;margin:auto}",
  "dialog{max-width:95vw;max-height:90vh}dialog img{display:block;max-width:100%;max-height:80vh;object-fit:contain}",
  "@media(max-width:600px){.portable-canvas{padding:12px}.portable-stack{flex-direction:column!important}}",
].join("");
