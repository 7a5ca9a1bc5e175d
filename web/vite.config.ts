/// <reference types="vitest/config" />
import { resolve } from "node:path";
import { defineConfig } from "vite";
import { e2eSlots } from "./e2e/slots.ts";
import { frameControllerAsset } from "./scripts/frame-controller.ts";
import { modulePreloadOrder } from "./scripts/preload-order.ts";
import { staticGraph } from "./scripts/static-graph.ts";

const src = resolve(import.meta.dirname, "src");
// The frame's own modules, which the main page loads and preloads as one: the
// modules it shares with the views it loads later would otherwise each be a
// chunk of their own, every one a request before the frame runs. What the
// frame shares with the main page's entry, and with the other page, are a
// chunk each, so that neither waits for the frame's code.
const scripts = (modules: Set<string>) => new Set([...modules].filter((file) => /\.tsx?$/.test(file)));
const mainEntry = scripts(staticGraph(resolve(src, "main.tsx")).modules);
const otherPage = scripts(staticGraph(resolve(src, "browser-controls.tsx")).modules);
const frameGraph = [...scripts(staticGraph(resolve(src, "app/mainPage.tsx")).modules)];
const frameModules = new Set(frameGraph.filter((file) => !mainEntry.has(file) && !otherPage.has(file)));
const sharedWithEntry = new Set([...mainEntry].filter((file) => !file.endsWith("/main.tsx") && (frameGraph.includes(file) || otherPage.has(file))));
const sharedWithOtherPage = new Set(frameGraph.filter((file) => otherPage.has(file) && !mainEntry.has(file)));

const inNodeModules = (...names: string[]) => new RegExp(`[\\\\/]node_modules[\\\\/](${names.join("|")})[\\\\/]`);

// Named shared modules: the pages preload these, and their names stay stable
// while their content hashes change. A module matching several groups goes to
// the one with the highest priority, so libraries are claimed before the
// interface's own modules pull them in as dependencies.
const chunkGroups = [
  { name: "react", priority: 60, test: inNodeModules("react", "react-dom", "scheduler") },
  { name: "vendor", priority: 50, test: inNodeModules("yaml") },
  // Only the automation tools and the Canvas check with schemas: they load on first use, so this is no preload.
  { name: "schemas", priority: 50, test: inNodeModules("zod") },
  { name: "icons", priority: 50, test: inNodeModules("lucide-react") },
  {
    name: "editor",
    priority: 40,
    test: inNodeModules(
      "@tiptap",
      "prosemirror-[^\\\\/]+",
      "orderedmap",
      "rope-sequence",
      "w3c-keyname",
      "markdown-it",
      "mdurl",
      "uc\\.micro",
      "linkify-it",
      "punycode\\.js",
      "entities",
      "highlight\\.js",
      "lowlight",
      "linkifyjs",
    ),
  },
  { name: "shell", priority: 30, test: /[\\/]src[\\/]platform[\\/]shell[\\/]/ },
  // Vite's module-preload support belongs with the code both pages share. The
  // mounting (app/page.tsx) stays out: it brings React, which the main page's
  // entry must not wait for.
  { name: "combo", priority: 20, test: /[\\/]src[\\/]platform[\\/]nativeEvents\.ts|vite\/(modulepreload-polyfill|preload-helper)/ },
  { name: "platform", priority: 15, test: (id: string) => sharedWithEntry.has(id) },
  { name: "pages", priority: 12, test: (id: string) => sharedWithOtherPage.has(id) },
  { name: "mainPage", priority: 10, test: (id: string) => frameModules.has(id) },
];

// Files that replace a module (vi.mock) run with their own module graph, so
// the replacement never reaches, or misses, another file's imports.
const isolatedUnitTests = ["tests/views/aiChat/AiChatPanel.test.tsx", "tests/model/markdown/markerHtml.test.ts"];

export default defineConfig({
  plugins: [modulePreloadOrder(), frameControllerAsset()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    modulePreload: { polyfill: true },
    rolldownOptions: {
      input: {
        main: resolve(import.meta.dirname, "index.html"),
        "browser-controls": resolve(import.meta.dirname, "browser-controls.html"),
      },
      output: {
        codeSplitting: { groups: chunkGroups },
      },
    },
  },
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: "unit",
          environment: "jsdom",
          include: ["tests/**/*.test.{ts,tsx}"],
          exclude: isolatedUnitTests,
          // Files share their worker's modules and document: a fresh DOM and
          // module graph per file cost seven times the tests themselves. The
          // setup file puts back what a file changes of the shared state.
          isolate: false,
          setupFiles: ["tests/setup/fileBoundary.ts"],
          restoreMocks: true,
          // Generous: the suite shares a loaded machine with the native build and tests.
          testTimeout: 30_000,
        },
      },
      {
        extends: true,
        test: {
          name: "unit-isolated",
          environment: "jsdom",
          include: isolatedUnitTests,
          restoreMocks: true,
          testTimeout: 30_000,
        },
      },
      {
        // Drives the built executable; run through `npm run e2e` after the native build.
        extends: true,
        test: {
          name: "e2e",
          environment: "node",
          include: ["e2e/**/*.e2e.test.ts"],
          // One file per slot that scripts/run-e2e prepared; the next file,
          // longest first by its last run, goes to the first slot free.
          fileParallelism: e2eSlots().length > 1,
          maxWorkers: Math.max(1, e2eSlots().length),
          setupFiles: ["e2e/slot_env.ts"],
          testTimeout: 120_000,
          hookTimeout: 120_000,
          // Xvfb has no GPU: compositing renders through a software GL,
          // which took each app's first 15 s from about 6 to 12 CPU-s on two
          // loaded cores. The checks read the page, not its pixels. No
          // accessibility bus either, as in the whole phase.
          env: { WEBKIT_DISABLE_COMPOSITING_MODE: "1", NO_AT_BRIDGE: "1" },
        },
      },
      {
        // Measurements, never run as tests: `npm run bench` (scripts/run-bench).
        extends: true,
        test: {
          name: "bench",
          environment: "node",
          include: ["bench/**/*.bench.test.ts"],
          fileParallelism: false,
          testTimeout: 600_000,
          hookTimeout: 120_000,
        },
      },
    ],
  },
});
