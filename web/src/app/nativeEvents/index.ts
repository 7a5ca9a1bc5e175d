// The native events the frame handles: opened paths, menu and app events,
// file drops from the system, and which sender each event is taken from.
export { startOpenedPaths, droppedOpenRequestsText, OPEN_PATHS_EVENT, OPEN_REQUEST_FAILED, type OpenedPathsDeps } from "./openedPaths";
export {
  frameEventSubscriptions, startFrameEvents, BROWSER_SHORTCUTS, LATER_EVENTS, OPEN_LINK_FAILED, QUIT_HOLD_HINT,
  type EditHistoryDirection, type FrameEventActions, type FrameMode, type LaterEvent, type SidebarSide,
} from "./frameEvents";
export { subscribeEvents, type EventSubscription, type Listen } from "./subscription";
export { CORE_ONLY_EVENTS, CORE_SENDER, isFromCore, senderAllowed } from "./sender";
export { withTrustedApp } from "./trustedApps";
export {
  ACTIVE_DROP_TARGET_CLASS, createDropTracker, cssPosition, DROP_TARGET_ATTRIBUTE, DROP_TARGETS, fallbackTarget, markedTargetAt,
  type DropTarget, type DropTrackerDeps, type ShownRegions,
} from "./dropTarget";
export { startFileDrops, DROPS_UNAVAILABLE, type FileDropsDeps } from "./fileDrops";
export { createFrameResourceDrops, type FrameResourceDrops, type ResourceDropFrame } from "./frameResourceDrops";
export {
  attachedText, createResourceDrop, DROP_ALL_DUPLICATES, DROP_DESTINATION_CHANGED, DROP_DOCUMENT_CLOSED, DROP_IN_PROGRESS, DROP_NOTHING_ADDED,
  type DropAction, type DropDefault, type ResourceDropDeps,
} from "./resourceDrop";
