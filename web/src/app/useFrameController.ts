// One controller per mounted frame, started on mount and stopped on unmount.
import { useEffect, useState, useSyncExternalStore } from "react";
import type { StateCell } from "../stores/activation";
import { FrameController } from "./frameController";

export function useFrameController(): FrameController {
  const [controller] = useState(() => new FrameController());
  useEffect(() => controller.start(), [controller]);
  return controller;
}

export function useCell<T>(cell: StateCell<T>): T {
  return useSyncExternalStore(cell.subscribe, cell.get);
}
