// The frame's side of Skool: while the page is ready, not in repair and
// Skool posting is on, the sign-in outcomes are followed and the session is
// read; the native menu item is kept in step with the setting; and the
// connect dialog opens from the menu and closes when posting is switched off.
import type { StopListening } from "../platform/nativeEvents";
import { createStateCell, type StateCell } from "../stores/activation/stateCell";
import type { SkoolConnectionStore } from "../stores/skool";

export interface SkoolFrame {
  /** Whether Skool posting is switched on in the settings. */
  enabled(): boolean;
  /** Ready and not in repair. */
  running(): boolean;
  /** Hears every change of the settings and of the frame's status. */
  subscribe(listener: () => void): () => void;
  setEnabled(enabled: boolean): void;
  setMenuState(enabled: boolean): Promise<unknown>;
  showErrorToast(text: string): void;
}

export class SkoolBinding {
  readonly connectOpen: StateCell<boolean> = createStateCell(false);
  private frame: SkoolFrame | null = null;

  constructor(readonly store: SkoolConnectionStore) {}

  openConnect(): void {
    this.connectOpen.update(() => true);
  }

  closeConnect(): void {
    this.connectOpen.update(() => false);
  }

  /** The menu switched posting on or off; off also closes the connect dialog. */
  menuSwitched(enabled: boolean): void {
    this.frame?.setEnabled(enabled);
    if (!enabled) this.closeConnect();
  }

  start(frame: SkoolFrame): () => void {
    this.frame = frame;
    let following: Promise<StopListening> | null = null;
    let sentMenu: boolean | null = null;
    let stopped = false;
    const sync = () => {
      if (stopped) return;
      const running = frame.running();
      const enabled = frame.enabled();
      if (running && enabled !== sentMenu) {
        sentMenu = enabled;
        frame.setMenuState(enabled).catch((error: unknown) => console.error("Failed to synchronize the Skool menu state:", error));
      }
      if (!enabled) this.closeConnect();
      const follow = running && enabled;
      if (follow && !following) {
        following = this.store.follow((text) => frame.showErrorToast(text));
        void this.store.refresh();
      } else if (!follow && following) {
        const ending = following;
        following = null;
        void ending.then((stop) => stop());
      }
    };
    const unsubscribe = frame.subscribe(sync);
    sync();
    return () => {
      stopped = true;
      this.frame = null;
      unsubscribe();
      void following?.then((stop) => stop());
      following = null;
    };
  }
}
