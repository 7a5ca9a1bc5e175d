// Find on page inside the strip: searches shortly after typing stops, steps
// through the matches and shows the count of the latest answer only.
import { useEffect, useRef, useState } from "react";
import { browserClient, type FindResult } from "../../platform/native/browserClient";
import { displayCombination } from "../../stores/shortcuts";

export const FIND_DELAY_MS = 120;

/** What the strip asks of an open find bar; each new `nonce` is one request. */
export interface FindRequest {
  kind: "focus" | "next" | "previous";
  nonce: number;
}

export interface FindBarProps {
  request: FindRequest;
  url: string;
  loading: boolean;
  onClose: () => void;
  onError: (error: unknown) => void;
}

export function findCountText(result: FindResult): string {
  return result.total === 0 ? "No matches" : `${result.current} of ${result.total}${result.capped ? "+" : ""}`;
}

export function FindBar(props: FindBarProps) {
  const { request, url, loading, onError } = props;
  const input = useRef<HTMLInputElement>(null);
  const [query, setQuery] = useState("");
  const [count, setCount] = useState<string | null>(null);
  const latest = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const queryRef = useRef(query);
  queryRef.current = query;

  const search = (action: "search" | "next" | "previous") => {
    clearTimeout(timer.current);
    const text = queryRef.current;
    const asked = ++latest.current;
    if (text === "") {
      setCount(null);
      browserClient.clearFind(false).catch(onError);
      return;
    }
    browserClient.find(text, action).then(
      (result) => asked === latest.current && setCount(findCountText(result)),
      (error: unknown) => asked === latest.current && onError(error),
    );
  };
  const searchRef = useRef(search);
  searchRef.current = search;

  useEffect(() => {
    if (request.kind === "focus") {
      input.current?.focus();
      input.current?.select();
    } else searchRef.current(request.kind);
  }, [request]);

  // A new page, or the end of a load, changes what there is to find.
  const loaded = !loading;
  useEffect(() => {
    if (loaded && queryRef.current !== "") searchRef.current("search");
  }, [url, loaded]);

  useEffect(() => () => clearTimeout(timer.current), []);

  const close = () => {
    clearTimeout(timer.current);
    latest.current++;
    browserClient.clearFind(true).catch(onError);
    props.onClose();
  };

  return (
    <div className="browser-find">
      <input
        ref={input}
        className="browser-find-field"
        type="text"
        spellCheck={false}
        placeholder="Find on page"
        aria-label="Find on page"
        value={query}
        onChange={(event) => {
          const text = event.target.value;
          setQuery(text);
          queryRef.current = text;
          clearTimeout(timer.current);
          if (text === "") searchRef.current("search");
          else timer.current = setTimeout(() => searchRef.current("search"), FIND_DELAY_MS);
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            search(event.shiftKey ? "previous" : "next");
          } else if (event.key === "Escape") {
            event.preventDefault();
            close();
          }
        }}
      />
      {count !== null ? <span className="browser-find-count">{count}</span> : null}
      <button type="button" className="browser-controls-button" aria-label="Previous match" title={`Previous match (${displayCombination("Shift+Cmd+G")})`} onClick={() => search("previous")}>
        ⌃
      </button>
      <button type="button" className="browser-controls-button" aria-label="Next match" title={`Next match (${displayCombination("Cmd+G")})`} onClick={() => search("next")}>
        ⌄
      </button>
      <button type="button" className="browser-controls-button" aria-label="Close find" title="Done (Esc)" onClick={close}>
        Done
      </button>
    </div>
  );
}
