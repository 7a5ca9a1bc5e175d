// A press on a sidebar tab: another tab closes the Projects picker and
// becomes current; the current tab opens the picker under its left edge, or
// closes it when it is open.

/** How far below a pressed tab the Projects picker opens. */
const TAB_PICKER_GAP = 4;

export interface TabPicker {
  isOpen(): boolean;
  openAt(at: { x: number; y: number }): void;
  close(): void;
}

export function pressSidebarTab(
  key: string,
  currentKey: string,
  tabBox: { left: number; bottom: number },
  picker: TabPicker | undefined,
  selectTab: (key: string) => void,
): void {
  if (key !== currentKey) {
    picker?.close();
    selectTab(key);
  } else if (picker?.isOpen()) picker.close();
  else picker?.openAt({ x: tabBox.left, y: tabBox.bottom + TAB_PICKER_GAP });
}
