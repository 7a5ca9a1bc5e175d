// The frame's alarms: the store saved as `fileAlarms`, loaded with the rest
// of the app state; the firing loop, which rings through the native
// `alarm_ring`; the ringing sound; and what the file menus need of them.
import { useEffect, useState, useSyncExternalStore } from "react";
import { getCurrentWindow, UserAttentionType } from "../platform/shell";
import { AlarmStore, pageAudio, playSoundOnce, startAlarmRinger, startRingingSound, unlockPageAudio, type FiredAlarm } from "../stores/alarms";
import type { FileAlarms } from "../model/alarms";
import type { AlarmMenuDeps } from "../views/contextMenus";
import type { FrameController } from "./frameController";

export interface FrameAlarms {
  store: AlarmStore;
  menu: AlarmMenuDeps;
  fired: readonly FiredAlarm[];
  /** Every alarm by path, for the sidebar's list. */
  all: FileAlarms["alarms"];
  /** Turns the alarm off and opens its document in the editor. */
  open(path: string): Promise<void>;
}

/** Calls `check` when the window gains focus or the page becomes visible; returns the stop. */
export function wakeOnFocus(check: () => void): () => void {
  const onVisible = () => document.visibilityState === "visible" && check();
  window.addEventListener("focus", check);
  document.addEventListener("visibilitychange", onVisible);
  return () => {
    window.removeEventListener("focus", check);
    document.removeEventListener("visibilitychange", onVisible);
  };
}

function requestAttention(): void {
  (document.activeElement as HTMLElement | null)?.blur?.();
  // Attention is a courtesy: without it the alarm still rings.
  try {
    void getCurrentWindow()
      .requestUserAttention(UserAttentionType.Critical)
      .catch(() => undefined);
  } catch {
    // No window to ask (outside the desktop app).
  }
}

/** Plugs the alarm store into the frame and runs its loop while the frame is mounted. */
export function useFrameAlarms(frame: FrameController, running: boolean): FrameAlarms {
  const [store] = useState(() => new AlarmStore());
  const [menu] = useState<AlarmMenuDeps>(() => ({
    store,
    unlockAudio: unlockPageAudio,
    playSound: (sound) => {
      const audio = pageAudio();
      if (audio) playSoundOnce(audio, sound);
    },
  }));
  useEffect(() => frame.plugStores({ alarms: store }), [frame, store]);
  // The saved alarms arrive with the loaded app state. The settings keep a
  // copy of every change, so that the remaps of moves and renames, which
  // rewrite the settings' paths, reach the store too.
  useEffect(() => {
    let seen: unknown = undefined;
    let loading = false;
    const follow = () => {
      const saved = frame.settings.get().fileAlarms;
      if (saved === seen) return;
      seen = saved;
      if (saved === undefined) return;
      loading = true;
      try {
        store.load(saved);
      } finally {
        loading = false;
      }
    };
    const publish = () => {
      if (loading) return;
      seen = store.fileAlarms();
      frame.updateSettings({ fileAlarms: seen });
    };
    follow();
    const stopSettings = frame.settings.subscribe(follow);
    const stopStore = store.subscribe(publish);
    return () => {
      stopSettings();
      stopStore();
    };
  }, [frame, store]);
  useEffect(() => {
    if (!running) return;
    const stopRinger = startAlarmRinger({
      store,
      now: () => Date.now(),
      setTimeout: (fn, ms) => window.setTimeout(fn, ms),
      clearTimeout: (handle) => window.clearTimeout(handle as number),
      onWake: wakeOnFocus,
      windowFocused: () => document.hasFocus(),
      requestAttention,
      ring: (path, title, body) => frame.client.invoke("alarm_ring", { path, title, body }),
      showError: (text) => frame.showErrorToast(text),
    });
    const stopSound = startRingingSound({
      store,
      now: () => Date.now(),
      audio: pageAudio,
      setInterval: (fn, ms) => window.setInterval(fn, ms),
      clearInterval: (handle) => window.clearInterval(handle as number),
    });
    return () => {
      stopSound();
      stopRinger();
    };
  }, [frame, store, running]);
  const fired = useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => firedOf(store),
  );
  const all = useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.fileAlarms().alarms,
  );
  const [open] = useState(() => async (path: string) => {
    store.clear([path]);
    const result = await frame.documents.requestDocumentActivation({ path, source: "group" });
    if (result.status === "activated") frame.setMode("editor");
  });
  return { store, menu, fired, all, open };
}

// The same list while nothing changed, as React's store hook requires.
const firedCache = new WeakMap<AlarmStore, { source: unknown; fired: FiredAlarm[] }>();
function firedOf(store: AlarmStore): FiredAlarm[] {
  const source = store.fileAlarms();
  const cached = firedCache.get(store);
  if (cached && cached.source === source) return cached.fired;
  const fired = store.fired();
  firedCache.set(store, { source, fired });
  return fired;
}
