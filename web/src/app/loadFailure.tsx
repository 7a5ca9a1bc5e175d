// A part of the frame whose module could not be fetched when it was first
// used (a file gone since the window opened, a lost development server): the
// part says so and offers to load again, and the rest of the window goes on.
// Any other failure is the page's error boundary's.
import { Component, useEffect, useState, type ReactNode } from "react";
import { ModuleLoadFailure } from "../ui";

interface Props {
  children: ReactNode;
  /** What stands in the part's place; `retry` loads it again. */
  fallback(retry: () => void): ReactNode;
}

export class LoadFailureBoundary extends Component<Props, { failure: unknown }> {
  override state: { failure: unknown } = { failure: null };

  readonly #retry = () => this.setState({ failure: null });

  static getDerivedStateFromError(failure: unknown) {
    return { failure };
  }

  override render() {
    const { failure } = this.state;
    if (failure === null) return this.props.children;
    if (!(failure instanceof ModuleLoadFailure)) throw failure;
    return this.props.fallback(this.#retry);
  }
}

/** The usual stand-in: what could not be loaded, and a button to try again. */
export function LoadFailed({ what, retry, className }: { what: string; retry: () => void; className?: string }) {
  return (
    <div className={className} role="alert">
      <p>{what} could not be loaded.</p>
      <button type="button" className="dialog-button" onClick={retry}>
        Try again
      </button>
    </div>
  );
}

/** In the place of a part that closes when it cannot be loaded: runs `onShown` (a notice, the closing) once. */
export function ClosedUnavailable({ onShown }: { onShown(): void }) {
  const [shown] = useState(() => onShown);
  useEffect(shown, [shown]);
  return null;
}
