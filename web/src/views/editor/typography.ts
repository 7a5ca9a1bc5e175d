// Typographic replacements while typing: quotes, dashes, ellipsis, arrows, symbols.
import { Extension, textInputRule } from "@tiptap/core";

const RULES: [RegExp, string][] = [
  [/--$/, "—"],
  [/\.\.\.$/, "…"],
  [/(?:^|[\s{[(<'"\u2018\u201C])(")$/, "“"],
  [/"$/, "”"],
  [/(?:^|[\s{[(<'"\u2018\u201C])(')$/, "‘"],
  [/'$/, "’"],
  [/<-$/, "←"],
  [/->$/, "→"],
  [/\(c\)$/, "©"],
  [/\(tm\)$/, "™"],
  [/\(sm\)$/, "℠"],
  [/\(r\)$/, "®"],
  [/(?:^|\s)(1\/2)\s$/, "½"],
  [/(?:^|\s)(1\/4)\s$/, "¼"],
  [/(?:^|\s)(3\/4)\s$/, "¾"],
  [/\+\/-$/, "±"],
  [/!=$/, "≠"],
  [/<<$/, "«"],
  [/>>$/, "»"],
  [/\d+\s?([*x])\s?\d+$/, "×"],
  [/\^2$/, "²"],
  [/\^3$/, "³"],
];

export const Typography = Extension.create({
  name: "typography",
  addInputRules() {
    return RULES.map(([find, replace]) => textInputRule({ find, replace }));
  },
});
