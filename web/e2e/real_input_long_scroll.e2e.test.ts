// Scrolling a long document with the mouse wheel and typing where the
// scrolling leads, with real input (xdotool, under a window manager): the
// groups of blocks far from the screen are drawn as the scrolling brings them
// near or while the page is idle (the wheel may meet either), and a click on
// a line far down puts the caret on that line; the keys
// typed there, and at the very end, land in the file at those places and
// nowhere else. Ctrl+End shows the end, though the groups before it take
// their own heights as they are drawn, and it stays where it is while those
// groups are drawn in idle time.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, it } from "vitest";
import { AppSession, until } from "./app_session";
import { readIfThere, seedLibrary, type Library } from "./layout_library";
import { RealWindow, xdotool } from "./real_input";

const VISUAL = ".markdown-visual";
const BLOCKS = Array.from({ length: 4000 }, (_, i) => (i % 40 === 0 ? `## Part ${i / 40}` : `Line ${i} of the long plan, with *emphasis* and words enough to fill a line.`));
const LONG = `${BLOCKS.join("\n\n")}\n\nthe plan ends`;
// The groups of the document's children, by place (counted from 1).
const GROUPS = `return [...document.querySelector(arguments[0]).children].flatMap((child, index) => child.classList.contains("block-group") ? [index + 1] : []);`;
// The line nearest the middle of the editor's visible area (the middle itself may fall on a heading or between two
// lines): its group's place, its own place in it and its text; null while none there is drawn.
const LINE_IN_VIEW = `const area = document.querySelector(".markdown-editor-scroll").getBoundingClientRect();
  let line = null;
  for (let step = 0; !line && step < 40; step++) {
    const y = area.top + area.height / 2 + (step % 2 ? 1 : -1) * Math.ceil(step / 2) * 6;
    line = document.elementFromPoint(area.left + area.width / 2, y)?.closest(arguments[0] + " > .block-group > p") ?? null;
  }
  if (!line) return null;
  const group = line.parentElement;
  return [[...group.parentElement.children].indexOf(group) + 1, [...group.children].indexOf(line) + 1, line.textContent];`;
// Whether the document's last block lies inside the editor's visible area, on this frame and the next five.
const END_SHOWN = `const done = arguments[arguments.length - 1];
  const area = document.querySelector(".markdown-editor-scroll");
  const shown = () => { const box = area.getBoundingClientRect(); const end = document.querySelector(arguments[0]).lastElementChild.getBoundingClientRect();
    return end.height > 0 && end.top >= box.top && end.bottom <= box.bottom; };
  let frames = 0;
  const look = () => (!shown() ? done(false) : ++frames > 5 ? done(true) : requestAnimationFrame(look));
  requestAnimationFrame(look);`;
// What the page holds around the end, for a failure to say what it saw: the last block's and the area's rectangles,
// the area's scrolling, the groups left undrawn and where the caret is.
const END_STATE = `const area = document.querySelector(".markdown-editor-scroll");
  const editor = document.querySelector(arguments[0]);
  const rect = (element) => { const box = element.getBoundingClientRect(); return { top: box.top, bottom: box.bottom, height: box.height }; };
  const groups = [...editor.children].filter((child) => child.classList.contains("block-group"));
  const selection = document.getSelection();
  const caret = selection?.focusNode ? { text: (selection.focusNode.textContent ?? "").slice(-30), offset: selection.focusOffset, inLast: editor.lastElementChild.contains(selection.focusNode) } : null;
  return { end: rect(editor.lastElementChild), area: rect(area), scrollTop: area.scrollTop, scrollHeight: area.scrollHeight, clientHeight: area.clientHeight,
    groups: groups.length, undrawn: groups.flatMap((group, index) => (group.childElementCount === 0 ? [index + 1] : [])), caret };`;

describe("scrolling through a long document and typing where it leads", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let plan: string;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-long-scroll-");
    plan = join(lib.alpha, "Plan.md");
    writeFileSync(plan, LONG);
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
  }, 120000);
  afterAll(async () => session?.quit());

  async function fileBecomes(expected: string, what: string) {
    await until(() => readIfThere(plan) === expected, what, 30000).catch((error) => {
      const now = readIfThere(plan) ?? "";
      let at = 0;
      while (at < now.length && now[at] === expected[at]) at++;
      throw new Error(`${error.message}; first difference at ${at} of ${now.length} against ${expected.length} characters: ${JSON.stringify(now.slice(at - 40, at + 80))} against ${JSON.stringify(expected.slice(at - 40, at + 80))}`);
    });
  }

  it("draws the lines the wheel brings on screen, types at a line clicked there, and shows and types at the end", async () => {
    await until(() => session.execute("return !!document.querySelector(arguments[0])?.textContent.includes('the plan ends');", VISUAL), "the whole of Plan in the editor", 60000);
    const groups: number[] = await session.execute(GROUPS, VISUAL);
    if (groups.length < 8) throw new Error(`the long document is held in only ${groups.length} groups`);
    // The wheel over the text, a turn at a time, until the view stands in a group far from the first screens.
    await window.hover(`${VISUAL} p`);
    const target = groups[4]!;
    let line: [number, number, string] | null = null;
    for (let turns = 0; turns < 200; turns++) {
      await xdotool("click", "--repeat", "20", "--delay", "5", "5");
      line = (await until(() => session.execute(LINE_IN_VIEW, VISUAL), "a drawn line in the middle of the view after scrolling", 10000)) as [number, number, string];
      if (line[0] >= target) break;
    }
    if (!line || line[0] < target) throw new Error(`the wheel did not reach group ${target}; the view stands at ${JSON.stringify(line)}`);
    const [group, place, text] = line;
    await window.click(`${VISUAL} > .block-group:nth-child(${group}) > p:nth-child(${place})`);
    await window.press("End");
    await window.type(" typed after scrolling");
    // The line as the file holds it, by its number.
    const written = BLOCKS[Number(/^Line (\d+) /.exec(text)?.[1])]!;
    const once = LONG.replace(`\n\n${written}\n\n`, `\n\n${written} typed after scrolling\n\n`);
    if (once === LONG) throw new Error(`the line in view, ${JSON.stringify(text)}, is none of the file's`);
    await fileBecomes(once, `the typing at the end of "${text}"`);
    const before = await session.execute(END_STATE, VISUAL);
    await window.press("ctrl+End");
    // The groups drawn around the end as it comes on screen take their own height: the end stays in view all the same.
    await until(() => session.executeAsync(END_SHOWN, VISUAL), "the document's end in view after Ctrl+End, and staying there", 10000).catch(async (error) => {
      const after = await session.execute(END_STATE, VISUAL);
      throw new Error(`${error.message}; before Ctrl+End ${JSON.stringify(before)}; now ${JSON.stringify(after)}`);
    });
    await window.type(" and at the end");
    await fileBecomes(`${once} and at the end`, "the typing at the end of the document");
  }, 240000);
});

// Per frame from the script's start: the time, the document's last block's top in the editor's visible area, and the
// groups still undrawn; the time Ctrl+End reached the page. Ends once, after it, every group is drawn and ten frames more.
const SAMPLE = `window.__samples = []; window.__pressed = null;
  const start = performance.now();
  const heard = (event) => event.key === "End" && event.ctrlKey && (window.__pressed ??= performance.now() - start);
  document.addEventListener("keydown", heard, { capture: true });
  const area = document.querySelector(".markdown-editor-scroll");
  let after = 0;
  const look = () => {
    const editor = document.querySelector(arguments[0]);
    const undrawn = [...editor.children].filter((child) => child.classList.contains("block-group") && child.childElementCount === 0).length;
    window.__samples.push([performance.now() - start, editor.lastElementChild.getBoundingClientRect().top - area.getBoundingClientRect().top, undrawn]);
    if ((window.__pressed === null || undrawn > 0 || ++after < 10) && window.__samples.length < 6000) return requestAnimationFrame(look);
    document.removeEventListener("keydown", heard, { capture: true });
    window.__sampled = true;
  };
  requestAnimationFrame(look);`;

describe("a long document's groups above the reader drawn while the page is idle", () => {
  let session: AppSession;

  beforeAll(async () => {
    const lib = seedLibrary("velmar-real-long-above-");
    writeFileSync(join(lib.alpha, "Plan.md"), LONG);
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
  }, 120000);
  afterAll(async () => session?.quit());

  it("keeps the end where the reader went while the groups before it are drawn", async () => {
    const window = await RealWindow.of(session);
    await until(() => session.execute("return !!document.querySelector(arguments[0] + ' p');", VISUAL), "the first screen of Plan in the editor", 60000);
    await window.click(`${VISUAL} p`);
    await session.execute(SAMPLE, VISUAL);
    // The user keeps pressing a key while the rest loads and goes to the end at once, so that no group is drawn in
    // idle time before the end is reached (a pause is a second without input).
    let loaded = false;
    for (let presses = 0; presses < 300 && !loaded; presses++) {
      await xdotool("key", "shift");
      loaded = await session.execute("return document.querySelector(arguments[0]).textContent.includes('the plan ends');", VISUAL);
    }
    if (!loaded) throw new Error("Plan did not finish loading while a key was pressed again and again");
    await xdotool("key", "ctrl+End");
    await until(() => session.execute("return window.__sampled === true || null;"), "every group of Plan drawn after Ctrl+End", 30000);
    const [pressed, samples]: [number | null, [number, number, number][]] = await session.execute("return [window.__pressed, window.__samples];");
    if (pressed === null) throw new Error("the page heard no Ctrl+End");
    const before = samples.filter(([at]) => at < pressed).at(-1);
    if (!before || before[2] === 0) throw new Error(`every group was drawn before Ctrl+End, while keys were pressed: ${JSON.stringify(before)}`);
    // Nothing is drawn in idle time until a second after the key: the aim at the end has settled by then.
    const idle = samples.filter(([at]) => at >= pressed + 1000);
    if (idle.length < 2 || idle[0]![2] === idle.at(-1)![2]) throw new Error(`no group was drawn in idle time after Ctrl+End: ${JSON.stringify(samples.slice(-5))}`);
    const [, top] = idle[0]!;
    const moved = idle.find(([, at]) => Math.abs(at - top) > 1);
    if (moved) throw new Error(`the end stood ${top} px below the top, then at ${moved[1]} px ${Math.round(moved[0] - pressed)} ms after Ctrl+End with ${moved[2]} groups undrawn`);
  }, 240000);
});
