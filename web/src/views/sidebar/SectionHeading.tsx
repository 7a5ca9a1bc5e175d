// A sidebar section's heading: its label, or with section icons on, an icon
// that keeps the label as its name and tooltip.
import type { ReactNode } from "react";
import { Clock, ListTodo, Pin, Star, type LucideIcon } from "lucide-react";
import type { SidebarSectionName } from "../../model/appState";

/** How the sections are drawn: headings as icons, and a divider between sections. */
export interface SectionLook {
  icons: boolean;
  dividers: boolean;
}

export const PLAIN_SECTIONS: SectionLook = { icons: false, dividers: false };

export const sectionLookOf = (settings: Readonly<Record<string, unknown>>): SectionLook => ({
  icons: settings.sidebarSectionIcons === true,
  dividers: settings.sidebarSectionDividers === true,
});

const ICONS: Record<SidebarSectionName, LucideIcon> = { pinned: Pin, favorites: Star, recent: Clock, next: ListTodo };

/** The section element's classes for its look. */
export const sectionClasses = (section: SidebarSectionName, look: SectionLook) =>
  `sidebar-list sidebar-list--${section}${look.dividers ? " sidebar-list--divided" : ""}${look.icons ? " sidebar-list--icons" : ""}`;

export function SectionHeading(props: { section: SidebarSectionName; label: string; look: SectionLook; suffix?: ReactNode }) {
  if (!props.look.icons) {
    return (
      <h3 className="sidebar-list__heading">
        {props.label}
        {props.suffix}
      </h3>
    );
  }
  const Icon = ICONS[props.section];
  return (
    <h3 className="sidebar-list__heading sidebar-list__heading--icon" title={props.label}>
      <Icon size={13} aria-label={props.label} role="img" />
      {props.suffix}
    </h3>
  );
}
