// "People & permissions": what sharing will be once cloud accounts exist; nothing here grants access.
import { DialogOverlay } from "../../ui";
import { Avatar } from "./Avatar";
import { platformWords } from "../../platform/platformWords";

const LEVELS = [
  ["Viewer", "Can open and read workspace documents."],
  ["Editor", "Can read and edit workspace documents."],
  ["Owner", "Can manage documents, people, roles, and workspace settings."],
] as const;

export function PeopleDialog({ name, photo, onDone }: { name: string; photo: string | null; onDone(): void }) {
  return (
    <DialogOverlay className="people-dialog" aria-label="People & permissions" onRequestClose={onDone}>
      <h2 className="dialog-title">People & permissions</h2>
      <p className="settings-muted">Workspace access will use invitations and explicit roles once Velmar Cloud accounts are connected.</p>
      <h3 className="settings-section-title">{`Profile on ${platformWords.thisComputer}`}</h3>
      <div className="people-row">
        <Avatar name={name} photo={photo} size={32} />
        <div>
          <div>{name.trim() || "Your profile"}</div>
          <div className="settings-muted">No cloud identity or role</div>
        </div>
        <span className="user-pill">Local only</span>
      </div>
      <h3 className="settings-section-title">Invitations need Velmar Cloud accounts</h3>
      <p className="settings-muted">
        This build does not have the account and ACL service yet. A local member row would not grant access, so invitations stay unavailable until that secure backend exists.
      </p>
      <button type="button" className="dialog-button" disabled>
        Invite people
      </button>
      <h3 className="settings-section-title">Permission levels</h3>
      <ul className="people-levels">
        {LEVELS.map(([level, text]) => (
          <li key={level}>
            <strong>{level}</strong> <span className="settings-muted">{text}</span>
          </li>
        ))}
      </ul>
      <div className="dialog-actions">
        <button type="button" className="dialog-button dialog-button--primary" onClick={onDone}>
          Done
        </button>
      </div>
    </DialogOverlay>
  );
}
