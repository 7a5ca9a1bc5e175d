// A menu model at a point: chosen entries close the menu (unless they keep it
// open) before their command runs, so a dialog a command opens is not covered.
import { useMemo } from "react";
import { ContextMenu } from "../../ui";
import { runCall, type MenuActions } from "./actions";
import type { MenuModel } from "./entries";
import { MenuEntries, type EntryRunner } from "./MenuEntries";
import "./contextMenus.css";

export type MenuPoint = { x: number; y: number };

type Props = {
  model: MenuModel;
  point: MenuPoint;
  actions: MenuActions;
  onClose: () => void;
  onFilter?: (name: string, text: string) => void;
};

export function EntryMenu({ model, point, actions, onClose, onFilter }: Props) {
  const runner = useMemo<EntryRunner>(
    () => ({
      choose(call, keepOpen, text) {
        if (!keepOpen) onClose();
        void runCall(actions, call, text);
      },
      filter: (name, text) => onFilter?.(name, text),
    }),
    [actions, onClose, onFilter],
  );
  return (
    <ContextMenu x={point.x} y={point.y} label={model.label} className="library-context-menu" focusInitialItem={false} onClose={onClose}>
      <MenuEntries entries={model.entries} runner={runner} />
    </ContextMenu>
  );
}
