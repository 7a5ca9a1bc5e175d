// A render failure anywhere below the frame replaces the page with a recovery
// screen; the files on disk are untouched by a drawing error.
import { Component, type ErrorInfo, type ReactNode } from "react";

const LOST_DEV_SERVER = /importing a module script failed|failed to fetch dynamically imported module/i;

export function RecoveryScreen({ error, onReload }: { error: Error; onReload: () => void }) {
  const lostServer = LOST_DEV_SERVER.test(error.message);
  return (
    <main className="app-recovery" role="alert">
      <section className="app-recovery-card">
        <h1>{lostServer ? "Velmar lost its development server" : "Velmar hit an unexpected error"}</h1>
        <p>
          {lostServer
            ? "The current window can no longer load part of the app. Reload after the development server is running again."
            : "Your files are unchanged. Reload the window to start the interface again."}
        </p>
        <button type="button" className="dialog-button" onClick={onReload}>
          Reload Velmar
        </button>
        <details>
          <summary>Error details</summary>
          <pre>{error.message}</pre>
        </details>
      </section>
    </main>
  );
}

interface Props {
  children: ReactNode;
  onReload?: () => void;
}

export class ErrorBoundary extends Component<Props, { error: Error | null }> {
  override state: { error: Error | null } = { error: null };

  static getDerivedStateFromError(error: unknown) {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("Velmar render failed:", error, info.componentStack);
  }

  override render() {
    if (this.state.error) return <RecoveryScreen error={this.state.error} onReload={this.props.onReload ?? (() => window.location.reload())} />;
    return this.props.children;
  }
}
