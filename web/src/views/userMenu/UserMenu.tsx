// The user menu at the foot of the left sidebar: the local profile, entries to
// settings, Today and the File Manager, and a pill when an update is offered.
import { memo, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { profileLabel } from "../../model/profile";
import { offeredUpdate, type UpdateStatusStore } from "../../stores/updates";
import { accountMenuLabel, accountStatusText, type CloudAccountStore } from "../../stores/cloudAccount";
import { MenuItem, useDismiss, useMenuKeyboard } from "../../ui";
import { Avatar } from "./Avatar";
import { PeopleDialog } from "./PeopleDialog";
import { ProfileDialog, type Profile } from "./ProfileDialog";
import "./userMenu.css";

/** How long the mouse pointer rests on the trigger before the menu opens by itself. */
export const HOVER_OPEN_MS = 350;

export interface UserMenuProps {
  profile: Profile;
  onProfileChange(profile: Profile): void;
  updates: UpdateStatusStore;
  onOpenSettings(tab?: "general" | "cloud"): void;
  /** The cloud account whose state the "Cloud account" entry shows; the entry is offered only with it. */
  cloudAccount?: CloudAccountStore;
  onToday(): void;
  onFileManager(): void;
}

type Mode = null | "hover" | "keyboard";

export const UserMenu = memo(function UserMenu(props: UserMenuProps) {
  const { profile } = props;
  const [mode, setMode] = useState<Mode>(null);
  const [dialog, setDialog] = useState<null | "profile" | "people">(null);
  const root = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const hoverTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const update = offeredUpdate(
    useSyncExternalStore(
      (listener) => props.updates.subscribe(listener),
      () => props.updates.state,
    ).status,
  );
  const account = useSyncExternalStore(
    (listener) => props.cloudAccount?.subscribe(listener) ?? (() => undefined),
    () => props.cloudAccount?.state ?? null,
  );
  // Opening the menu asks for the account again, as the Cloud tab does.
  const cloud = props.cloudAccount;
  useEffect(() => {
    if (mode === null || !cloud) return;
    void cloud.refresh();
    return cloud.watch();
  }, [mode, cloud]);
  // A hover still counting down when the menu opens or closes otherwise must not open it again later.
  const cancelHover = () => {
    if (hoverTimer.current) clearTimeout(hoverTimer.current);
    hoverTimer.current = null;
  };
  const close = () => {
    cancelHover();
    setMode(null);
  };
  useDismiss([root], close, mode !== null);
  const onMenuKey = useMenuKeyboard(menu, mode !== null, close, { focusInitialItem: mode === "keyboard" });
  useEffect(() => () => void (hoverTimer.current && clearTimeout(hoverTimer.current)), []);

  const pick = (run: () => void) => () => {
    close();
    run();
  };
  const name = profileLabel(profile.displayName);
  return (
    <div
      ref={root}
      className="user-menu"
      onMouseEnter={() => {
        if (mode !== null) return;
        hoverTimer.current = setTimeout(() => setMode((m) => m ?? "hover"), HOVER_OPEN_MS);
      }}
      onMouseLeave={() => {
        cancelHover();
        setMode((m) => (m === "hover" ? null : m));
      }}
    >
      <button
        type="button"
        className="user-menu-trigger"
        aria-label={`Open user menu for ${name}`}
        aria-haspopup="menu"
        aria-expanded={mode !== null}
        onClick={() => {
          cancelHover();
          setMode((m) => (m === "keyboard" ? null : "keyboard"));
        }}
        onKeyDown={(event) => {
          if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
          event.preventDefault();
          cancelHover();
          setMode("keyboard");
        }}
      >
        <Avatar name={profile.displayName} photo={profile.avatarDataUrl} size={24} />
        <span className="user-menu-name">{name}</span>
      </button>
      {update ? (
        <button
          type="button"
          className="user-pill user-pill--update"
          title={`Velmar ${update.version} is available`}
          aria-label={`Update available: Velmar ${update.version}`}
          onClick={() => props.onOpenSettings("general")}
        >
          Update
        </button>
      ) : null}
      {mode !== null ? (
        <div ref={menu} role="menu" aria-label="User menu" className="context-menu user-menu-list" onKeyDown={onMenuKey}>
          {(
            [
              ["Edit profile", () => setDialog("profile")],
              ["People & permissions", () => setDialog("people")],
              ...(account ? [[accountMenuLabel(account.account), () => props.onOpenSettings("cloud"), accountStatusText(account.account)] as const] : []),
              ["Today", props.onToday],
              ["File Manager", props.onFileManager],
              ["Settings", () => props.onOpenSettings()],
            ] as const
          ).map(([label, run, tooltip]: readonly [string, () => void, string?]) => (
            <MenuItem key={label} onSelect={pick(run)}>
              <span title={tooltip}>{label}</span>
            </MenuItem>
          ))}
        </div>
      ) : null}
      {dialog === "profile" ? (
        <ProfileDialog
          profile={profile}
          onCancel={() => setDialog(null)}
          onSave={(next) => {
            props.onProfileChange(next);
            setDialog(null);
          }}
        />
      ) : null}
      {dialog === "people" ? <PeopleDialog name={profile.displayName} photo={profile.avatarDataUrl} onDone={() => setDialog(null)} /> : null}
    </div>
  );
});
