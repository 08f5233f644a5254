// Where a drop-down list opens: below its button unless there is less room below than it needs
// and more above; 6 px from the button, 8 px inside the viewport, 176..available px wide and at
// most 240 px high.

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Placement {
  left: number;
  top: number;
  width: number;
  maxHeight: number;
  above: boolean;
}

export const POPUP_INSET = 8;
export const POPUP_GAP = 6;
export const POPUP_MIN_WIDTH = 176;
export const POPUP_MAX_HEIGHT = 240;

export function placePopup(anchor: Rect, viewport: { width: number; height: number }, contentHeight: number): Placement {
  const available = Math.max(0, viewport.width - 2 * POPUP_INSET);
  const width = Math.min(Math.max(anchor.width, POPUP_MIN_WIDTH), available);
  const left = Math.min(Math.max(anchor.left, POPUP_INSET), viewport.width - POPUP_INSET - width);
  const needed = Math.min(contentHeight, POPUP_MAX_HEIGHT);
  const below = viewport.height - POPUP_INSET - (anchor.top + anchor.height + POPUP_GAP);
  const aboveRoom = anchor.top - POPUP_GAP - POPUP_INSET;
  const above = below < needed && aboveRoom > below;
  const room = Math.max(0, above ? aboveRoom : below);
  const maxHeight = Math.min(POPUP_MAX_HEIGHT, room);
  const height = Math.min(needed, maxHeight);
  const top = above ? anchor.top - POPUP_GAP - height : anchor.top + anchor.height + POPUP_GAP;
  return { left: Math.max(POPUP_INSET, left), top, width, maxHeight, above };
}
