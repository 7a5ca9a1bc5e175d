#!/usr/bin/env python3
"""Generates the automation tool list from catalogue/automation_tools.yaml.

Writes automation/tool_list.inc: the compact JSON text that `tools/list`
hands out (keys in byte order, as every output object of the stdio server)
and the tool names that the socket server admits. With --json, also writes
the JSON text alone, for the tests of the outside client. A description's
${kName} is the word kName of the one table of desktop words (--words).
"""
import argparse
import json
import re
import sys
from pathlib import Path

import yaml

sys.path.insert(0, str(Path(__file__).parent))
from generated_output import write_if_changed  # noqa: E402

HINTS = {"R": "readOnlyHint", "D": "destructiveHint", "I": "idempotentHint", "O": "openWorldHint"}


class Expander:
    def __init__(self, doc):
        self.named = dict(doc["kinds"])
        self.named["canvas_definition"] = doc["canvas_definition"]
        self.named["voices"] = {"type": "string", "enum": doc["voices"]}

    def schema(self, spec):
        if isinstance(spec, str):
            return self.shorthand(spec)
        if not isinstance(spec, dict):
            raise ValueError(f"bad schema {spec!r}")
        if "object" in spec:
            props = {k: self.schema(v) for k, v in spec["object"].items()}
            out = {"type": "object", "additionalProperties": False, "properties": props}
            if spec.get("required"):
                out["required"] = list(spec["required"])
            return out
        if "list" in spec:
            out = {"type": "array", "items": self.schema(spec["list"])}
            if "min" in spec:
                out["minItems"] = spec["min"]
            if "max" in spec:
                out["maxItems"] = spec["max"]
            if "default" in spec:
                out["default"] = spec["default"]
            return out
        if "describe" in spec:
            return {**self.schema(spec["schema"]), "description": spec["describe"]}
        # A literal schema: expand what it nests.
        out = {}
        for k, v in spec.items():
            if k == "properties":
                out[k] = {pk: self.schema(pv) for pk, pv in v.items()}
            elif k in ("items", "additionalProperties", "propertyNames") and not isinstance(v, bool):
                out[k] = self.schema(v)
            elif k == "oneOf":
                out[k] = [self.schema(x) for x in v]
            else:
                out[k] = v
        return out

    def shorthand(self, text):
        default = None
        if " = " in text:
            text, raw = text.split(" = ", 1)
            default = json.loads(raw)
        if text in self.named:
            out = self.schema(self.named[text])
        else:
            kind, _, rest = text.partition(":")
            if kind in ("text", "int", "number"):
                low, _, high = rest.partition(":")
                names = ("minLength", "maxLength") if kind == "text" else ("minimum", "maximum")
                out = {"type": {"text": "string", "int": "integer", "number": "number"}[kind]}
                if low:
                    out[names[0]] = int(low)
                if high:
                    out[names[1]] = int(high)
            elif kind == "enum":
                out = {"type": "string", "enum": rest.split("|")}
            elif kind == "const":
                out = {"const": json.loads(rest)}
            elif kind == "bool":
                out = {"type": "boolean"}
            elif kind == "any":
                out = {}
            else:
                raise ValueError(f"unknown shorthand {text!r}")
        if default is not None:
            out = {**out, "default": default}
        return out


def platform_words(header):
    """The table's words: `inline const std::string kName = "lit" + kOther ...;`."""
    words = {}
    for name, expr in re.findall(r"inline const std::string (k\w+) = ([^;]+);", header):
        parts = [part.strip() for part in expr.split("+")]
        words[name] = "".join(json.loads(part) if part.startswith('"') else words[part] for part in parts)
    return words


def with_words(text, words):
    def word(match):
        if match.group(1) not in words:
            raise ValueError(f"no desktop word {match.group(1)!r} in the table")
        return words[match.group(1)]
    return re.sub(r"\$\{(\w+)\}", word, text)


def tool_list(doc, words):
    expand = Expander(doc)
    tools = []
    for tool in doc["tools"]:
        props = {}
        required = list((tool.get("required") or {}).keys())
        for group in ("required", "optional"):
            for key, spec in (tool.get(group) or {}).items():
                props[key] = expand.schema(spec)
        schema = {"type": "object", "additionalProperties": False, "properties": props}
        if required:
            schema["required"] = required
        hints = tool["hints"]
        tools.append({
            "name": tool["name"],
            "description": with_words(tool["description"], words),
            "inputSchema": schema,
            "annotations": {name: letter in hints for letter, name in HINTS.items()},
        })
    names = [t["name"] for t in tools]
    if len(set(names)) != len(names):
        raise ValueError("duplicate tool name")
    return tools


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--yaml", required=True)
    parser.add_argument("--words", required=True, help="support/platform_words.hpp")
    parser.add_argument("--cpp", required=True, help="folder for tool_list.inc")
    parser.add_argument("--json", help="also write the JSON text here")
    args = parser.parse_args()
    words = platform_words(Path(args.words).read_text(encoding="utf-8"))
    tools = tool_list(yaml.safe_load(Path(args.yaml).read_text(encoding="utf-8")), words)
    text = json.dumps(tools, ensure_ascii=False, sort_keys=True, separators=(",", ":"))
    # Raw string pieces stay under the compilers' literal limits.
    chunks = [text[i:i + 8000] for i in range(0, len(text), 8000)]
    inc = ["// Generated by tools/gen_automation_tools.py; do not edit.",
           "inline constexpr std::string_view kToolNames[] = {"]
    inc += [f'    "{t["name"]}",' for t in tools]
    inc += ["};", "inline const std::string kToolListJson = std::string()"]
    inc += [f'    + R"velmar({c})velmar"' for c in chunks]
    inc += [";", ""]
    write_if_changed(Path(args.cpp) / "tool_list.inc", "\n".join(inc))
    if args.json:
        write_if_changed(Path(args.json), text)


if __name__ == "__main__":
    main()
