// @vitest-environment node
import { describe, expect, it } from "vitest";
import { EMPTY_COMMAND, parseProjectCommand, SHELL_OPERATORS, UNCLOSED } from "../../../../src/views/aiChat/coding/projectCommand";

describe("project commands without a shell", () => {
  it.each([
    ['npm run "dev server"', "npm", ["run", "dev server"]],
    ["npm test", "npm", ["test"]],
    ["  cargo   test --all  ", "cargo", ["test", "--all"]],
    ["echo 'a $b | c'", "echo", ["a $b | c"]],
    ['echo "say \\"hi\\" \\\\ there"', "echo", ['say "hi" \\ there']],
    ["run '' x", "run", ["", "x"]],
    ["a\\ b c\\;d", "a b", ["c;d"]],
    ["pre'fix'\"ed\"", "prefixed", []],
  ])("%s", (text, program, args) => {
    expect(parseProjectCommand(text)).toEqual({ program, args });
  });

  it.each([
    ["npm test && npm run build", SHELL_OPERATORS],
    ["npm test | tee out", SHELL_OPERATORS],
    ["echo $HOME", SHELL_OPERATORS],
    ["echo `id`", SHELL_OPERATORS],
    ["make > log", SHELL_OPERATORS],
    ["echo 'open", UNCLOSED],
    ['echo "open', UNCLOSED],
    ['echo "trailing\\', UNCLOSED],
    ["echo \\", UNCLOSED],
    ["   ", EMPTY_COMMAND],
    ["", EMPTY_COMMAND],
  ])("refuses %s", (text, message) => {
    expect(() => parseProjectCommand(text)).toThrow(message);
  });
});
