// The colour menu of a note or a task section: Neutral and the palette's colours.
import type { ItemColor } from "../../model/documents";
import { paletteColors } from "../../model/theme/palettes";
import { paletteDotColor } from "../../model/theme/colorVariables";
import { useState } from "react";
import { ContextMenu, MenuItem } from "../../ui";

export function ColorMenu({ label, at, palette, onPick, onClose }: { label: string; at: { x: number; y: number }; palette: string; onPick: (color: ItemColor) => void; onClose: () => void }) {
  const choose = (color: ItemColor) => {
    onPick(color);
    onClose();
  };
  return (
    <ContextMenu x={at.x} y={at.y} label={label} onClose={onClose}>
      <MenuItem onSelect={() => choose("neutral")}>Neutral</MenuItem>
      {paletteColors(palette).map(({ slot, label: name, hue }) => (
        <MenuItem key={slot} onSelect={() => choose(slot)}>
          <span className="panel-color-dot" style={{ background: paletteDotColor(hue) }} aria-hidden />
          {name}
        </MenuItem>
      ))}
    </ContextMenu>
  );
}

/** The "◐" button that opens the colour menu below itself. */
export function ColorMenuButton({ title, menuLabel, palette, onPick }: { title: string; menuLabel: string; palette: string; onPick: (color: ItemColor) => void }) {
  const [at, setAt] = useState<{ x: number; y: number } | null>(null);
  return (
    <>
      <button
        type="button"
        className="panel-item-action"
        aria-label={title}
        title={title}
        onClick={(event) => {
          const box = event.currentTarget.getBoundingClientRect();
          setAt({ x: box.left, y: box.bottom });
        }}
      >
        ◐
      </button>
      {at && <ColorMenu label={menuLabel} at={at} palette={palette} onPick={onPick} onClose={() => setAt(null)} />}
    </>
  );
}
