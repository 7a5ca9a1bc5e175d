import { CalendarDays, FileText, Globe, MessageCircle, Palette, SquareKanban, type LucideIcon } from "lucide-react";
import type { AppMode } from "./layoutSettings";

export const MODE_ICONS: Record<AppMode, LucideIcon> = {
  editor: FileText,
  planner: CalendarDays,
  board: SquareKanban,
  browser: Globe,
  creator: Palette,
  chat: MessageCircle,
};
