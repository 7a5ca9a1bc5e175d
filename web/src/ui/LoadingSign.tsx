// Says that what the user asked for is on its way. An answer that comes
// within the same frame replaces it before it is drawn.
export const OPENING_TEXT = "Opening…";

export function LoadingSign({ label = OPENING_TEXT }: { label?: string }) {
  return (
    <div className="loading-sign" role="status">
      {label}
    </div>
  );
}
