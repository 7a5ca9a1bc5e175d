// The user menu at the foot of the left sidebar, with the profile and people dialogs.
export { UserMenu, type UserMenuProps } from "./UserMenu";
export type { Profile } from "./ProfileDialog";
