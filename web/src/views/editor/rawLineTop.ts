// Where a line of the raw text area starts, from the top of its content. Long
// lines wrap, so counting line breaks put a heading far down a document of
// long paragraphs many screens above where it shows: the text before the
// line is laid out again in a hidden copy with the area's width and font.

const COPIED = [
  "paddingTop",
  "paddingRight",
  "paddingBottom",
  "paddingLeft",
  "fontFamily",
  "fontSize",
  "fontWeight",
  "fontStyle",
  "letterSpacing",
  "lineHeight",
  "tabSize",
  "whiteSpace",
  "overflowWrap",
  "wordBreak",
] as const;

/** The top of the line holding `offset`, in the area's scrolled content (its top padding included). */
export function rawLineTop(area: HTMLTextAreaElement, offset: number): number {
  const style = getComputedStyle(area);
  const copy = document.createElement("div");
  for (const name of COPIED) copy.style[name] = style[name];
  // The width the text wraps in: the area's own, less any scroll bar, its padding included.
  Object.assign(copy.style, { position: "absolute", visibility: "hidden", top: "0", left: "0", border: "0", height: "auto", boxSizing: "border-box", width: `${area.clientWidth}px` });
  const lineStart = offset > 0 ? area.value.lastIndexOf("\n", offset - 1) + 1 : 0;
  const mark = document.createElement("span");
  mark.textContent = "\u200b";
  copy.append(area.value.slice(0, lineStart), mark);
  (area.parentElement ?? document.body).append(copy);
  try {
    return mark.offsetTop;
  } finally {
    copy.remove();
  }
}
