import { act, memo } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { countComponentRenders } from "./componentRenders";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Whatever file of the worker loaded react-dom first, the count sees this file's draws.
const drawn = countComponentRenders();

function Label({ text }: { text: string }) {
  return <span>{text}</span>;
}
const Fixed = memo(function Fixed({ text }: { text: string }) {
  return <em>{text}</em>;
});
function Card({ title, note }: { title: string; note: string }) {
  return (
    <p>
      <Label text={title} />
      <Fixed text={note} />
    </p>
  );
}

describe("counting the components React draws", () => {
  let root: ReturnType<typeof createRoot> | null = null;
  afterEach(async () => {
    await act(async () => root?.unmount());
    root = null;
  });

  it.each<[string, { title: string; note: string }, Record<string, number>]>([
    ["the same card again", { title: "a", note: "n" }, { Card: 1, Label: 1, Fixed: 0 }],
    ["a new title", { title: "b", note: "n" }, { Card: 1, Label: 1, Fixed: 0 }],
    ["a new note", { title: "a", note: "m" }, { Card: 1, Label: 1, Fixed: 1 }],
  ])("counts what a redraw did: %s", async (_name, next, expected) => {
    const host = document.body.appendChild(document.createElement("div"));
    root = createRoot(host);
    await act(async () => root!.render(<Card title="a" note="n" />));
    drawn.start();
    await act(async () => root!.render(<Card {...next} />));
    const counts = drawn.stop();
    expect(Object.fromEntries(Object.keys(expected).map((name) => [name, counts.get(name) ?? 0]))).toEqual(expected);
  });

  it("counts the first draw of every component", async () => {
    drawn.start();
    root = createRoot(document.body.appendChild(document.createElement("div")));
    await act(async () => root!.render(<Card title="a" note="n" />));
    expect(Object.fromEntries(drawn.stop())).toEqual({ Card: 1, Label: 1, Fixed: 1 });
  });
});
