// The embedded browser's control strip, shown in its own web view over the
// page: the address field, navigation, find on page and the page's actions.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import {
  asBrowserState,
  asControlsContext,
  BROWSER_EVENTS,
  browserClient,
  EMPTY_BROWSER_STATE,
  type BrowserState,
  type ControlsContext,
} from "../../platform/native/browserClient";
import { asNativeError } from "../../platform/native";
import { combinationFromEvent } from "../../stores/shortcuts";
import { isInsecurePage, isWebAddress } from "../../model/browser/addresses";
import { AddressField } from "./AddressField";
import { FindBar, type FindRequest } from "./FindBar";
import { stripButtonTitles } from "./stripTexts";
import { useStripHold } from "./useStripHold";

export const NOTICE_MS = 2_200;

export const NOT_SECURE_TIP =
  "Not Secure: this page isn't encrypted, so others on the network can see or change it. Don't enter passwords or card details.";

type FindDirection = "next" | "previous";

export function BrowserControlsStrip() {
  const [state, setState] = useState<BrowserState>(EMPTY_BROWSER_STATE);
  const [context, setContext] = useState<ControlsContext | null>(null);
  const [notice, setNotice] = useState<{ text: string; at: number } | null>(null);
  const [findOpen, setFindOpen] = useState(false);
  const [findRequest, setFindRequest] = useState<FindRequest>({ kind: "focus", nonce: 0 });
  const [addressFocus, setAddressFocus] = useState(0);
  const [editing, setEditing] = useState(false);
  const [pointerOver, setPointerOver] = useState(false);
  const findOpenRef = useRef(false);
  findOpenRef.current = findOpen;

  useStripHold(pointerOver || editing || notice !== null || findOpen);

  const showNotice = useCallback((text: string) => setNotice({ text, at: Date.now() }), []);
  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(null), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  // A command the user asked for that fails says why on the strip itself.
  const run = useCallback(
    (label: string, step: () => Promise<unknown>) => {
      step().catch((error: unknown) => {
        const mapped = asNativeError(error, label);
        console.error(`Browser ${label}:`, mapped);
        showNotice(mapped.message);
      });
    },
    [showNotice],
  );

  const openFind = useCallback(() => {
    setFindOpen(true);
    setFindRequest((r) => ({ kind: "focus", nonce: r.nonce + 1 }));
  }, []);
  const step = useCallback(
    (direction: FindDirection) => {
      if (!findOpenRef.current) return openFind();
      setFindRequest((r) => ({ kind: direction, nonce: r.nonce + 1 }));
    },
    [openFind],
  );

  useEffect(() => {
    let stopped = false;
    const stops: (() => void)[] = [];
    const subscribe = <T,>(event: string, handler: (payload: T) => void) =>
      browserClient.listen<T>(event, handler).then(
        (stop) => (stopped ? stop() : stops.push(stop)),
        (error: unknown) => console.error(`Browser controls: couldn't listen to ${event}.`, error),
      );
    void Promise.all([
      subscribe<unknown>(BROWSER_EVENTS.state, (payload) => {
        const next = asBrowserState(payload);
        if (next) setState(next);
        else console.error("Browser controls: a page state that was not understood.", payload);
      }),
      subscribe<unknown>(BROWSER_EVENTS.controlsContext, (payload) => {
        const next = asControlsContext(payload);
        if (next) setContext(next);
        else console.error("Browser controls: a context that was not understood.", payload);
      }),
      subscribe<unknown>(BROWSER_EVENTS.notice, (payload) => {
        if (typeof payload === "string") showNotice(payload);
      }),
      subscribe<unknown>(BROWSER_EVENTS.focusAddress, () => {
        if (findOpenRef.current) {
          setFindOpen(false);
          run("find", () => browserClient.clearFind(false));
        }
        setAddressFocus((n) => n + 1);
      }),
      subscribe<unknown>(BROWSER_EVENTS.find, (payload) => {
        if (payload === "open") openFind();
        else if (payload === "next" || payload === "previous") step(payload);
      }),
    ]).then(() => {
      if (stopped) return;
      browserClient.state().then(
        (answer) => !stopped && setState(answer),
        (error: unknown) => console.error("Browser controls: couldn't read the page state.", error),
      );
      if (document.hasFocus()) setAddressFocus((n) => n + 1);
      browserClient.sendToMain(BROWSER_EVENTS.controlsReady).catch((error: unknown) => console.error("Browser controls: couldn't reach the main window.", error));
    });
    return () => {
      stopped = true;
      stops.forEach((stop) => stop());
    };
  }, [openFind, run, showNotice, step]);

  useEffect(() => {
    const root = document.documentElement;
    root.dataset.theme = context?.theme === "light" ? "light" : "dark";
    if (context?.accent) root.style.setProperty("--accent", context.accent);
  }, [context?.theme, context?.accent]);

  const onKeyDown = (event: ReactKeyboardEvent) => {
    const combo = combinationFromEvent(event);
    const action = combo ? context?.keys.find((entry) => entry.combo === combo)?.action : undefined;
    if (action) {
      event.preventDefault();
      if (action === "browser.find") openFind();
      else if (action === "browser.findNext") step("next");
      else if (action === "browser.findPrevious") step("previous");
      else run("shortcut", () => browserClient.sendToMain(BROWSER_EVENTS.shortcut, action));
      return;
    }
    if (event.key === "Escape" && !event.ctrlKey && !event.shiftKey && !event.defaultPrevented) {
      run("escape", () => browserClient.sendToMain(BROWSER_EVENTS.escape));
    }
  };

  const web = isWebAddress(state.url);
  const saved = context?.savedUrls;
  const titles = stripButtonTitles({ state, savedUrls: saved, reloadShortcut: context?.reloadShortcut ?? "" });
  const insecure = !editing && notice === null && isInsecurePage(state.url);

  return (
    <div
      className="browser-controls"
      role="toolbar"
      aria-label="Browser controls"
      onKeyDown={onKeyDown}
      onPointerEnter={() => setPointerOver(true)}
      onPointerLeave={() => setPointerOver(false)}
    >
      <button type="button" className="browser-controls-button" aria-label="Back" title="Back" disabled={!state.canGoBack} onClick={() => run("back", browserClient.back)}>
        ‹
      </button>
      <button type="button" className="browser-controls-button" aria-label="Forward" title="Forward" disabled={!state.canGoForward} onClick={() => run("forward", browserClient.forward)}>
        ›
      </button>
      {state.loading ? (
        <button type="button" className="browser-controls-button" aria-label="Stop loading" title="Stop loading" onClick={() => run("stop", browserClient.stop)}>
          ×
        </button>
      ) : (
        <button type="button" className="browser-controls-button" aria-label="Reload" title={titles.reload} onClick={() => run("reload", browserClient.reload)}>
          ↻
        </button>
      )}
      {findOpen ? (
        <FindBar
          request={findRequest}
          url={state.url}
          loading={state.loading}
          onClose={() => setFindOpen(false)}
          onError={(error) => showNotice(asNativeError(error, "find").message)}
        />
      ) : (
        <>
          {insecure ? (
            <span className="browser-controls-insecure" title={NOT_SECURE_TIP}>
              <span aria-hidden="true">⚠</span>
              <span className="browser-controls-insecure-label">Not Secure</span>
            </span>
          ) : null}
          <AddressField
            url={state.url}
            notice={notice?.text ?? null}
            focusRequest={addressFocus}
            onEditingChange={setEditing}
            onNoticeClick={() => {
              setNotice(null);
              setAddressFocus((n) => n + 1);
            }}
            onNavigate={(url) => run("navigate", () => browserClient.navigate(url))}
          />
        </>
      )}
      {web ? (
        <button type="button" className="browser-controls-button" aria-label={titles.mute} title={titles.mute} onClick={() => run("mute", () => browserClient.setMuted(!state.muted))}>
          {state.muted ? "🔇" : "🔊"}
        </button>
      ) : null}
      {findOpen ? null : (
        <>
          <button
            type="button"
            className="browser-controls-button"
            aria-label={titles.add}
            title={titles.add}
            disabled={saved === undefined || state.url === "" || titles.alreadySaved}
            onClick={() => run("add", browserClient.addResource)}
          >
            +
          </button>
          <button type="button" className="browser-controls-button" aria-label="Open in default browser" title="Open in default browser" disabled={state.url === ""} onClick={() => run("open outside", browserClient.openExternal)}>
            ↗
          </button>
          <button type="button" className="browser-controls-button" aria-label="Browser settings" title="Browser settings" onClick={() => run("settings", () => browserClient.sendToMain(BROWSER_EVENTS.settings))}>
            ⋯
          </button>
        </>
      )}
    </div>
  );
}
