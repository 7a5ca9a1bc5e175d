// The menu a sidebar row's right-click opens.
import { useMemo } from "react";
import type { MenuActions } from "./actions";
import { EntryMenu, type MenuPoint } from "./EntryMenu";
import type { LibraryFacts } from "./facts";
import { libraryMenu } from "./libraryMenu";
import type { LibraryTarget } from "./targets";

type Props = { target: LibraryTarget; point: MenuPoint; facts: LibraryFacts; actions: MenuActions; onClose: () => void };

/** Opening at another point or for another row starts afresh: submenus closed, fields empty. */
export function LibraryContextMenu({ target, point, facts, actions, onClose }: Props) {
  const model = useMemo(() => libraryMenu(target, facts), [target, facts]);
  return <EntryMenu key={`${JSON.stringify(target)}@${point.x},${point.y}`} model={model} point={point} actions={actions} onClose={onClose} />;
}
