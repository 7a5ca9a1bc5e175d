// @vitest-environment node
// What the frame's code brings with it when it loads: the page fetches and
// parses all of it before the frame first renders, on every start and on the
// reload after bulk work. The editor (its view and libraries, most of the
// interface's code) must stay out of it, loaded when a document is first shown;
// so must what only some users meet and the frame reaches through a handle:
// the Socials composer, the Canvas's stores and records, the automation tools
// and the schema library they check with, the Projects picker.
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { staticGraph } from "../../scripts/static-graph";

const SRC = resolve(import.meta.dirname, "../../src");
const EDITOR_LIBRARIES = /^(@tiptap|prosemirror-|markdown-it|highlight\.js|lowlight|linkifyjs)/;
// Each with the one way in the frame has to it, which loads it with `import()`.
const ON_FIRST_USE = [
  { name: "the Socials composer and its stores", modules: ["app/socials/SocialsArea.tsx", "views/socials/index.ts", "stores/socials/index.ts", "views/skool/index.ts"], loader: "app/socials/socialsOnFirstUse.tsx" },
  { name: "the Canvas's stores and records", modules: ["app/canvas/canvasServices.ts", "stores/canvas/index.ts", "model/canvas/index.ts", "model/canvas/shape.ts"], loader: "app/canvas/canvasLoading.ts" },
  { name: "the automation tools", modules: ["app/automation/workspaceTools.ts", "app/automation/workspaceService.ts", "stores/automation/executor.ts", "stores/automation/toolSchemas.ts"], loader: "app/automation/serving.ts" },
  { name: "the Projects picker", modules: ["views/projectsPicker/index.ts"], loader: "app/layoutOperations/ProjectsPickerHost.tsx" },
  { name: "the Settings services", modules: ["views/settings/nativeServices.ts"], loader: "app/SettingsHost.tsx" },
];
const LATE_LIBRARIES = /^zod$/;

describe("the frame's code at start-up", () => {
  const { modules, packages } = staticGraph(join(SRC, "app/mainPage.tsx"));

  it("reaches the editor's pane, which loads the editor itself only when a document is shown", () => {
    const pane = join(SRC, "app/EditorPane.tsx");
    expect(modules).toContain(pane);
    expect(readFileSync(pane, "utf8")).toMatch(/import\("\.\.\/views\/editor"\)/);
  });

  it("holds neither the editor's view nor its libraries", () => {
    expect([...modules].filter((file) => file === join(SRC, "views/editor/index.ts") || file.includes("MarkdownEditor"))).toEqual([]);
    expect([...packages].filter((name) => EDITOR_LIBRARIES.test(name))).toEqual([]);
    // The walk itself reads the libraries the frame does need.
    expect(packages).toContain("react");
  });

  it.each(ON_FIRST_USE)("leaves out $name, which its handle loads when first used", ({ modules: late, loader }) => {
    expect([...modules].filter((file) => late.some((module) => file === join(SRC, module)))).toEqual([]);
    // The walk reaches the handle, and the handle loads the first module by name.
    expect(modules).toContain(join(SRC, loader));
    const target = late[0]!.replace(/\.tsx?$/, "").replace(/\/index$/, "");
    const importsOf = [...readFileSync(join(SRC, loader), "utf8").matchAll(/import\("([^"]+)"\)/g)].map(([, spec]) => resolve(dirname(join(SRC, loader)), spec!));
    expect(importsOf).toContain(join(SRC, target));
  });

  it("holds no schema library: only the tools and the Canvas check with it", () => {
    expect([...packages].filter((name) => LATE_LIBRARIES.test(name))).toEqual([]);
  });
});
