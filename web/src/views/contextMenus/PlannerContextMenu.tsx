// The planner's menus: a day, a planned file, or planning a Project or Folder.
import { useCallback, useMemo, useState } from "react";
import type { MenuActions } from "./actions";
import { EntryMenu, type MenuPoint } from "./EntryMenu";
import type { LibraryFacts } from "./facts";
import { addToPlannerMenu, boardFileMenu, NO_FILTERS, plannerDayMenu, plannerFileMenu, type DayFilters } from "./plannerMenus";
import type { PlannerTarget } from "./targets";

type Props = { target: PlannerTarget; point: MenuPoint; facts: LibraryFacts; actions: MenuActions; onClose: () => void };

export function PlannerContextMenu(props: Props) {
  return <PlannerMenu key={`${JSON.stringify(props.target)}@${props.point.x},${props.point.y}`} {...props} />;
}

function PlannerMenu({ target, point, facts, actions, onClose }: Props) {
  const [filters, setFilters] = useState<DayFilters>(NO_FILTERS);
  const onFilter = useCallback((name: string, text: string) => setFilters((current) => ({ ...current, [name]: text })), []);
  const model = useMemo(() => {
    switch (target.kind) {
      case "day":
        return plannerDayMenu(target.day, target.label, facts, filters);
      case "plannerFile":
        return plannerFileMenu(target.path, target.day, facts);
      case "boardFile":
        return boardFileMenu(target.path, target.done, facts);
      case "addToPlanner":
        return addToPlannerMenu(target.collection, target.id, target.label, facts);
    }
  }, [target, facts, filters]);
  return <EntryMenu model={model} point={point} actions={actions} onClose={onClose} onFilter={onFilter} />;
}
