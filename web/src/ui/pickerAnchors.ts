// Attributes that mark the control a floating picker hangs from: a press there
// toggles the picker itself, so the picker's press-outside rule passes it over.
export const BOARD_PICKER_ANCHOR = "data-board-picker-anchor";
