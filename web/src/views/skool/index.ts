export { SkoolConnectDialog, type SkoolConnectDialogProps } from "./SkoolConnectDialog";
export { COMMUNITY_PLACEHOLDER, SkoolAddCommunity, SkoolCommunityChoice, SkoolError, skoolHost, useSkoolConnection } from "./SkoolCommunities";
export { SkoolSection, type SkoolSectionFile, type SkoolSectionProps } from "./SkoolSection";
