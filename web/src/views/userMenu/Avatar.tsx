import { profileInitials } from "../../model/profile";

export function Avatar({ name, photo, size }: { name: string; photo: string | null; size: number }) {
  return photo ? (
    <img className="user-avatar" src={photo} alt="" width={size} height={size} />
  ) : (
    <span className="user-avatar user-avatar--initials" style={{ width: size, height: size, fontSize: size * 0.4 }} aria-hidden="true">
      {profileInitials(name)}
    </span>
  );
}
