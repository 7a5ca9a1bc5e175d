// Building blocks every view uses: dialogs, menus, popovers, placement and reorderable strips.
import "./ui.css";
export { FOCUSABLE_SELECTOR, focusableElements } from "./focusable";
export { ModalDialog, type ModalDialogProps } from "./ModalDialog";
export { DialogOverlay, type DialogOverlayProps } from "./DialogOverlay";
export { ConfirmDialog, type ConfirmDialogProps } from "./ConfirmDialog";
export { useMenuKeyboard, type MenuKeyboardOptions } from "./useMenuKeyboard";
export { MENU_ITEM, MENU_SEPARATOR, SUBMENU, SUBMENU_OPENER, SUBMENU_WRAPPER } from "./menuStructure";
export { ContextMenu, MenuItem, MenuSeparator, type ContextMenuProps, type MenuItemProps } from "./ContextMenu";
export { Popover, type PopoverProps } from "./Popover";
export { useDismiss } from "./useDismiss";
export { clampPoint, fitBelowClippingParent, keepTopInside, placeAtPoint, placeFlyout, placeSubmenu, PLACEMENT_MARGIN, type Point } from "./placement";
export { ReorderableToolbarAreas, type ReorderableToolbarAreasProps } from "./ReorderableToolbarAreas";
export { SidebarTabStrip, type SidebarTabStripProps, type TabAddButton, type TabAddMenuItem } from "./SidebarTabStrip";
export { followPointer, moveInOrder, swallowNextClick, type DragListeners } from "./dragSupport";
export { lazyWithPreload, type PreloadableComponent, type ViewModule } from "./lazyWithPreload";
export { compactHistory, type CompactedHistory } from "./compactHistory";
