// Says that what the user asked for is on its way. It is in the page at once
// and shows after a moment, so a quick answer replaces it before it is seen.
export const OPENING_TEXT = "Opening…";

export function LoadingSign({ label = OPENING_TEXT }: { label?: string }) {
  return (
    <div className="loading-sign" role="status">
      {label}
    </div>
  );
}
