// The application frame: it will own the interface state that several views
// share and compose the views; for now it lays out the two regions.
export function AppFrame() {
  return (
    <div className="app-frame">
      <aside className="app-sidebar" aria-label="Sidebar" />
      <main className="app-main" />
    </div>
  );
}
