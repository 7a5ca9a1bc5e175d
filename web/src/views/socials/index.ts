// The Socials composer, mounted by the frame in the right panel's Socials tab.
export { postCopyName, SocialsPanel, type SocialsPanelProps } from "./SocialsPanel";
export { SocialsWorkspace, type SocialsWorkspaceProps, type WorkspaceSync } from "./SocialsWorkspace";
export { LOCKED_FILE_TEXT, SocialsButton, socialsDot, type SocialsButtonProps } from "./SocialsPopover";
export { REAL_TIMERS, RemoteChecks, type CheckTimers } from "./useRemoteCheck";
