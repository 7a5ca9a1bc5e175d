// The embedded browser's control strip, shown in its own web view above the page.
export function BrowserControlsStrip() {
  return <div className="browser-controls" role="toolbar" aria-label="Browser controls" />;
}
