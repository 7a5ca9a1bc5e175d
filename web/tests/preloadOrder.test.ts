// @vitest-environment node
import { describe, expect, it } from "vitest";
import { orderModulePreloads } from "../scripts/preload-order.ts";

const link = (chunk: string) => `    <link rel="modulepreload" crossorigin href="/assets/${chunk}.js">\n`;

describe("orderModulePreloads", () => {
  it("puts the shared modules in their fixed order, other preloads after them, and leaves the rest alone", () => {
    const head = `<head>\n    <script type="module" crossorigin src="/assets/main-C1N0EQAl.js"></script>\n`;
    const tail = `    <link rel="stylesheet" crossorigin href="/assets/main-Cnnx0Mqr.css">\n</head>\n`;
    const built = head + link("combo-D57ILqGP") + link("useCloudAccount-Ab_-12cd") + link("react-BeQ1AAEB") + link("icons-x1y2z3w4") + link("shell-C4nkRiPI") + tail;
    expect(orderModulePreloads(built)).toBe(
      head + link("shell-C4nkRiPI") + link("combo-D57ILqGP") + link("react-BeQ1AAEB") + link("icons-x1y2z3w4") + link("useCloudAccount-Ab_-12cd") + tail,
    );
  });
});
