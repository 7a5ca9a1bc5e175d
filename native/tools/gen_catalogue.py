#!/usr/bin/python3
"""Generates the command and event catalogues of the Velmar native core.

Reads catalogue/commands.yaml and catalogue/events.yaml (the single source of
truth), validates them and writes:

  --cpp DIR  command_ids.hpp, command_table.inc, event_names.hpp and
             dispatch_vectors.json (the table-driven decoding test cases);
  --ts DIR   commands.ts and events.ts for the page library.

Without --cpp or --ts it only validates. Any mistake in the YAML stops the
build with a message naming the entry. An output is rewritten only when its
content changes, so that ninja rebuilds nothing after a no-op edit.

Standard library and PyYAML only.
"""

from __future__ import annotations

import argparse
import json
import re
import sys
from pathlib import Path

import yaml

from generated_output import write_if_changed

HERE = Path(__file__).resolve().parent
DEFAULT_COMMANDS = HERE.parent / "catalogue" / "commands.yaml"
DEFAULT_EVENTS = HERE.parent / "catalogue" / "events.yaml"

# The counts the page library and the permission table are built against.
EXPECTED_KINDS = {"main-thread": 47, "task": 39, "pool": 138}
# The commands whose bodies need the window that called them: watches
# answer to it; agent runs, the automation bridge, voice, alarms and the
# answers to access questions, coding workspaces and the question whether a
# native sheet is open, and narration belong to the window `main` alone.
WINDOW_INJECTING = ["watch_paths_v2", "alarm_ring", "answer_service_access", "voice_cancel", "voice_speak",
                    "voice_start", "voice_status", "voice_stop", "ai_cli_cancel", "ai_cli_login", "ai_cli_run",
                    "ai_cli_status", "mcp_claim_request", "mcp_connection", "mcp_request_attention", "mcp_respond",
                    "mcp_set_enabled", "mcp_set_ready", "mcp_status", "coding_workspace_select",
                    "coding_workspace_status", "coding_workspace_review", "coding_workspace_apply",
                    "coding_workspace_read", "coding_workspace_check", "coding_workspace_preview",
                    "coding_workspace_stop", "cloud_device_verification_ui_open",
                    "cloud_account_start", "cloud_account_status", "cloud_account_cancel",
                    "cloud_account_cancel_session_action", "cloud_account_identity_request",
                    "cloud_account_revoke_session", "cloud_account_session_action", "cloud_account_sessions",
                    "company_account_request", "narration_read", "narration_status",
                    "narration_set_key", "narration_clear_key", "narration_set_provider", "narration_generate", "narration_job",
                    "creator_import_image", "creator_read_image", "creator_read_thumbnail",
                    "creator_generate_image", "creator_image_status", "design_artifact_directory",
                    "creator_image_info", "creator_inspect_preview", "creator_export_video"]
EXPECTED_COMMANDS = 224
EXPECTED_CORE_EVENTS = 50
EXPECTED_VIEW_EVENTS = 3
EXPECTED_VIEW_COMMANDS = {"main": 218, "browser-controls": 12}

VIEWS = {"main": "kViewMain", "browser-controls": "kViewControls"}
KINDS = {"main-thread": "MainThread", "task": "Task", "pool": "Pool"}

# YAML type -> (C++ ArgType, TypeScript type, sample value, expected text of
# the decoder, a wrong value with its found text).
TYPES = {
    "text": ("Text", "string", "sample", "a string", (5, "integer `5`")),
    "bool": ("Bool", "boolean", True, "a boolean", ("yes", 'string "yes"')),
    "u16": ("U16", "number", 8080, "u16", ("1", 'string "1"')),
    "u32": ("U32", "number", 1, "u32", (True, "boolean `true`")),
    "u64": ("U64", "number", 7, "u64", (1.5, "floating point `1.5`")),
    "integer": ("Integer", "number", -5, "i64", ("5", 'string "5"')),
    "uuid": ("Uuid", "string", "0f8fad5b-d9cb-469f-a165-70867728950e", "a UUID string", (5, "integer `5`")),
    "text_list": ("TextList", "string[]", ["sample"], "a sequence of strings", ({}, "map")),
    "list": ("List", "Array<Record<string, unknown>>", [{}], "a sequence", ("x", 'string "x"')),
    "record": ("Record", "Record<string, unknown>", {}, "a map", ([], "sequence")),
    # The sample of an enum is its first value.
    "enum": ("Enum", "string", None, "a string", (False, "boolean `false`")),
    "any": ("Any", "unknown", {"sample": 1}, "any value", None),
}
INJECTED = {"calling_window"}
EVENT_TARGETS = {
    "all": "All",
    "main": "Main",
    "controls": "Controls",
    "main-and-controls": "MainAndControls",
    "caller": "Caller",
}

COMMAND_NAME = re.compile(r"^[a-z][a-z0-9]*(_[a-z0-9]+)*$")
ARG_KEY = re.compile(r"^[a-z][a-zA-Z0-9]*$")
PLUGIN_OP = re.compile(r"^plugin:[a-z][a-z0-9-]*\|[a-z][a-z0-9_]*$")
EVENT_NAME = re.compile(r"^(browser://|chat://)?[a-z][a-z0-9]*(-[a-z0-9]+)*$")


class CatalogueError(Exception):
    pass


def fail(message: str) -> None:
    raise CatalogueError(message)


def expect_keys(where: str, entry: object, required: set[str], allowed: set[str]) -> dict:
    if not isinstance(entry, dict):
        fail(f"{where}: expected a mapping, found {entry!r}")
    keys = set(entry)
    if missing := required - keys:
        fail(f"{where}: missing {sorted(missing)}")
    if unknown := keys - allowed:
        fail(f"{where}: unknown keys {sorted(unknown)}")
    return entry


# --------------------------------------------------------------------------
# Loading and validation


class StrictLoader(yaml.SafeLoader):
    """A safe loader that refuses a key repeated in one mapping."""


def _strict_mapping(loader: StrictLoader, node: yaml.MappingNode, deep: bool = False) -> dict:
    keys = set()
    for key_node, _ in node.value:
        key = loader.construct_object(key_node, deep=deep)
        if key in keys:
            raise yaml.constructor.ConstructorError(None, None, f"key {key!r} repeated", key_node.start_mark)
        keys.add(key)
    return yaml.SafeLoader.construct_mapping(loader, node, deep=deep)


StrictLoader.add_constructor(yaml.resolver.BaseResolver.DEFAULT_MAPPING_TAG, _strict_mapping)


def read_yaml(path: Path) -> object:
    return yaml.load(path.read_text(encoding="utf-8"), Loader=StrictLoader)


class Arg:
    def __init__(self, key: str, type_: str, optional: bool, values: list[str]):
        self.key, self.type, self.optional, self.values = key, type_, optional, values

    def sample(self) -> object:
        return self.values[0] if self.type == "enum" else TYPES[self.type][2]


class Command:
    def __init__(self, name: str, area: str, kind: str, args: list[Arg], injects_window: bool, secret: bool,
                 bulk: bool):
        self.name, self.area, self.kind = name, area, kind
        self.args, self.injects_window = args, injects_window
        self.secret, self.bulk = secret, bulk
        self.views: list[str] = []


def load_arg(where: str, raw: object) -> Arg | str:
    if isinstance(raw, str):
        raw = {"key": raw}
    raw = expect_keys(where, raw, set(), {"key", "type", "optional", "inject", "values"})
    if "inject" in raw:
        if set(raw) != {"inject"} or raw["inject"] not in INJECTED:
            fail(f"{where}: an injected argument is exactly {{inject: calling_window}}")
        return raw["inject"]
    if "key" not in raw:
        fail(f"{where}: an argument needs a key")
    key, type_, optional = raw["key"], raw.get("type", "text"), raw.get("optional", False)
    if not isinstance(key, str) or not ARG_KEY.match(key):
        fail(f"{where}: argument key {key!r} is not camelCase")
    if type_ not in TYPES:
        fail(f"{where}: argument {key}: unknown type {type_!r} (known: {', '.join(TYPES)})")
    if not isinstance(optional, bool):
        fail(f"{where}: argument {key}: optional must be true or false")
    values = raw.get("values")
    if (type_ == "enum") != (values is not None):
        fail(f"{where}: argument {key}: an enum, and only an enum, lists its values")
    if values is not None and (not isinstance(values, list) or not values or len(set(values)) != len(values) or
                               not all(isinstance(v, str) and v for v in values)):
        fail(f"{where}: argument {key}: values must be distinct non-empty texts")
    return Arg(key, type_, optional, values or [])


def load_commands(path: Path) -> tuple[list[Command], dict[str, int]]:
    doc = read_yaml(path)
    expect_keys(str(path), doc, {"areas", "permissions"}, {"areas", "permissions"})
    commands: list[Command] = []
    by_name: dict[str, Command] = {}
    seen_areas: set[str] = set()
    for i, group in enumerate(doc["areas"]):
        expect_keys(f"areas[{i}]", group, {"area", "title", "commands"}, {"area", "title", "commands"})
        area = group["area"]
        if not isinstance(area, str) or not COMMAND_NAME.match(area):
            fail(f"areas[{i}]: area {area!r} is not snake_case")
        if area in seen_areas:
            fail(f"area {area} is listed twice")
        seen_areas.add(area)
        for j, raw in enumerate(group["commands"]):
            where = f"area {area}, command {j}"
            expect_keys(where, raw, {"name", "kind"}, {"name", "kind", "args", "secret", "bulk"})
            name = raw["name"]
            if not isinstance(name, str) or not COMMAND_NAME.match(name):
                fail(f"{where}: name {name!r} is not snake_case")
            where = f"command {name}"
            if name in by_name:
                fail(f"{where}: listed twice")
            if raw["kind"] not in KINDS:
                fail(f"{where}: unknown kind {raw['kind']!r} (known: {', '.join(KINDS)})")
            args: list[Arg] = []
            injects = False
            for k, raw_arg in enumerate(raw.get("args") or []):
                arg = load_arg(f"{where}, argument {k}", raw_arg)
                if isinstance(arg, str):
                    if injects:
                        fail(f"{where}: the calling window is injected twice")
                    injects = True
                    continue
                if any(a.key == arg.key for a in args):
                    fail(f"{where}: key {arg.key} is declared twice")
                args.append(arg)
            secret = raw.get("secret", False)
            if not isinstance(secret, bool):
                fail(f"{where}: secret must be true or false")
            bulk = raw.get("bulk", False)
            if not isinstance(bulk, bool):
                fail(f"{where}: bulk must be true or false")
            if bulk and raw["kind"] != "main-thread":
                fail(f"{where}: only a main-thread command is bulk (the others parse on a worker anyway)")
            cmd = Command(name, area, raw["kind"], args, injects, secret, bulk)
            commands.append(cmd)
            by_name[name] = cmd

    if len(commands) != EXPECTED_COMMANDS:
        fail(f"the catalogue has {len(commands)} commands, expected {EXPECTED_COMMANDS}")
    for kind, want in EXPECTED_KINDS.items():
        got = sum(1 for c in commands if c.kind == kind)
        if got != want:
            fail(f"{got} commands are {kind}, expected {want}")
    injecting = sorted(c.name for c in commands if c.injects_window)
    if injecting != sorted(WINDOW_INJECTING):
        fail(f"only {sorted(WINDOW_INJECTING)} inject the calling window, found {injecting}")

    plugins = load_permissions(doc["permissions"], by_name)
    return commands, plugins


def load_permissions(raw: object, by_name: dict[str, Command]) -> dict[str, int]:
    expect_keys("permissions", raw, set(VIEWS), set(VIEWS))
    plugins: dict[str, list[str]] = {}
    for view in VIEWS:
        where = f"permissions.{view}"
        entry = expect_keys(where, raw[view], {"commands"}, {"commands", "except", "plugins"})
        granted = entry["commands"]
        excepted = entry.get("except") or []
        if granted == "all":
            names = [n for n in by_name if n not in excepted]
        else:
            if excepted:
                fail(f"{where}: `except` goes only with `commands: all`")
            names = granted
        if not isinstance(names, list) or len(set(names)) != len(names):
            fail(f"{where}: commands must be `all` or a list without repeats")
        for name in list(names) + list(excepted):
            if name not in by_name:
                fail(f"{where}: {name!r} is not a catalogue command")
        for name in names:
            by_name[name].views.append(view)
        ops = entry.get("plugins") or []
        if len(set(ops)) != len(ops):
            fail(f"{where}: a plugin operation is listed twice")
        for op in ops:
            if not isinstance(op, str) or not PLUGIN_OP.match(op):
                fail(f"{where}: {op!r} is not of the form plugin:<plugin>|<op>")
            plugins.setdefault(op, []).append(view)
        got = len(names)
        if got != EXPECTED_VIEW_COMMANDS[view]:
            fail(f"{where}: grants {got} commands, expected {EXPECTED_VIEW_COMMANDS[view]}")
    for cmd in by_name.values():
        if not cmd.views:
            fail(f"command {cmd.name}: no web view may call it")
    return {op: views_mask(views) for op, views in plugins.items()}


def views_mask(views: list[str]) -> int:
    return sum(1 << list(VIEWS).index(v) for v in views)


class Event:
    def __init__(self, name, target=None, payload="", also_from=None, source=None, to=None):
        self.name, self.target, self.payload = name, target, payload
        self.also_from, self.source, self.to = also_from, source, to


def load_events(path: Path) -> tuple[list[Event], list[Event]]:
    doc = read_yaml(path)
    expect_keys(str(path), doc, {"core_events", "view_events"}, {"core_events", "view_events"})
    seen: set[str] = set()
    idents: set[str] = set()

    def check_name(where: str, name: object) -> str:
        if not isinstance(name, str) or not EVENT_NAME.match(name):
            fail(f"{where}: event name {name!r} is not kebab-case")
        if name in seen:
            fail(f"event {name}: listed twice")
        ident = event_ident(name)
        if ident in idents:
            fail(f"event {name}: its C++ name {ident} is taken")
        seen.add(name)
        idents.add(ident)
        return name

    def check_text(where: str, entry: dict, key: str) -> str:
        if not isinstance(entry[key], str) or not entry[key]:
            fail(f"{where}: {key} must be a non-empty text")
        return entry[key]

    core = []
    for i, raw in enumerate(doc["core_events"]):
        where = f"core_events[{i}]"
        expect_keys(where, raw, {"name", "target", "payload"}, {"name", "target", "payload", "also_from"})
        name = check_name(where, raw["name"])
        if raw["target"] not in EVENT_TARGETS:
            fail(f"event {name}: unknown target {raw['target']!r} (known: {', '.join(EVENT_TARGETS)})")
        also = raw.get("also_from")
        if also is not None and also not in VIEWS:
            fail(f"event {name}: also_from must name a web view")
        core.append(Event(name, raw["target"], check_text(name, raw, "payload"), also_from=also))
    view = []
    for i, raw in enumerate(doc["view_events"]):
        where = f"view_events[{i}]"
        expect_keys(where, raw, {"name", "from", "to", "payload"}, {"name", "from", "to", "payload"})
        name = check_name(where, raw["name"])
        if raw["from"] not in VIEWS or raw["to"] not in VIEWS or raw["from"] == raw["to"]:
            fail(f"event {name}: from and to must be the two different web views")
        view.append(Event(name, payload=check_text(name, raw, "payload"), source=raw["from"], to=raw["to"]))
    if len(core) != EXPECTED_CORE_EVENTS:
        fail(f"{len(core)} core events, expected {EXPECTED_CORE_EVENTS}")
    if len(view) != EXPECTED_VIEW_EVENTS:
        fail(f"{len(view)} view-to-view events, expected {EXPECTED_VIEW_EVENTS}")
    return core, view


def event_ident(name: str) -> str:
    words = re.split(r"[-:/]+", name)
    return "k" + "".join(w[:1].upper() + w[1:] for w in words if w)


# --------------------------------------------------------------------------
# Texts of the decoder; the C++ decoder must produce the same.


def invalid_args(cmd: Command, key: str, inner: str) -> str:
    return f"invalid args `{key}` for command `{cmd.name}`: {inner}"


def missing_key(cmd: Command, key: str) -> str:
    return invalid_args(cmd, key, f"command {cmd.name} missing required key {key}")


def expected_one_of(values: list[str]) -> str:
    """How the decoder names the accepted values of an enum."""
    quoted = [f"`{v}`" for v in values]
    if len(quoted) == 1:
        return f"expected {quoted[0]}"
    if len(quoted) == 2:
        return f"expected {quoted[0]} or {quoted[1]}"
    return "expected one of " + ", ".join(quoted)


def bytes_payload(cmd: Command) -> str | None:
    if not cmd.args:
        return None
    key = cmd.args[0].key
    return invalid_args(cmd, key, f"command {cmd.name} expected a value for key {key} but the IPC call used a bytes payload")


def dispatch_vectors(commands: list[Command]) -> dict:
    out = []
    for cmd in commands:
        valid = {a.key: a.sample() for a in cmd.args if not a.optional}
        optional_null = {a.key: (a.sample() if not a.optional else None) for a in cmd.args}
        missing = []
        for a in cmd.args:
            if a.optional:
                continue
            payload = {k: v for k, v in valid.items() if k != a.key}
            missing.append({"key": a.key, "payload": payload, "error": missing_key(cmd, a.key)})
        wrong = []
        for a in cmd.args:
            _, _, _, expected, bad = TYPES[a.type]
            cases = []
            if bad is not None:
                cases.append(bad)
            if not a.optional and a.type != "any":
                cases.append((None, "null"))
            inners = [(value, f"invalid type: {found}, expected {expected}") for value, found in cases]
            if a.type == "enum":
                unknown = a.values[0].upper()
                inners.append((unknown, f"unknown variant `{unknown}`, {expected_one_of(a.values)}"))
                inners.append(({unknown: None}, f"unknown variant `{unknown}`, {expected_one_of(a.values)}"))
                inners.append(({a.values[0]: 1}, f"invalid type: map, expected {expected}"))
            for value, inner in inners:
                payload = dict(valid)
                payload[a.key] = value
                wrong.append({"key": a.key, "payload": payload, "error": invalid_args(cmd, a.key, inner)})
        out.append({
            "name": cmd.name,
            "area": cmd.area,
            "kind": cmd.kind,
            "views": cmd.views,
            "injects_calling_window": cmd.injects_window,
            "valid": valid,
            "optional_null": optional_null,
            "missing": missing,
            "wrong_type": wrong,
            "bytes_error": bytes_payload(cmd),
        })
    return {"command_count": len(commands), "commands": out}


# --------------------------------------------------------------------------
# C++ output

BANNER = "// Generated by native/tools/gen_catalogue.py from native/catalogue/{}. Do not edit.\n"


def cpp_string(s: str) -> str:
    return json.dumps(s, ensure_ascii=True)


def lookup_key(name: str) -> tuple[int, bytes]:
    b = name.encode("utf-8")
    return (len(b), b)


def command_ids_hpp(commands: list[Command]) -> str:
    lines = [BANNER.format("commands.yaml"), "#pragma once\n", "#include <cstddef>", "#include <cstdint>\n",
             "namespace velmar::catalogue {\n",
             "// One enumerator per command, named as the command, in catalogue order.",
             "enum class CommandId : std::uint16_t {"]
    for cmd in commands:
        lines.append(f"  {cmd.name},  // {cmd.area}, {cmd.kind}")
    lines += ["};\n", f"inline constexpr std::size_t kCommandCount = {len(commands)};", "",
              "}  // namespace velmar::catalogue", ""]
    return "\n".join(lines)


def command_table_inc(commands: list[Command], plugins: dict[str, int]) -> str:
    def mask_expr(mask: int) -> str:
        names = [VIEWS[v] for i, v in enumerate(VIEWS) if mask & (1 << i)]
        return f"std::uint8_t({' | '.join(names)})"

    lines = [BANNER.format("commands.yaml"),
             "// Included once, by catalogue.cpp. Needs catalogue/command_entry.hpp and",
             "// catalogue/command_ids.hpp.\n",
             "namespace velmar::catalogue::generated {\n",
             "// Arguments of each command in declared order (JSON arguments only).",
             ]
    def row(cmd: Command, a: Arg) -> str:
        values = f", kValues_{cmd.name}_{a.key}" if a.values else ""
        return f"{{{cpp_string(a.key)}, ArgType::{TYPES[a.type][0]}, {str(a.optional).lower()}{values}}}"

    for cmd in commands:
        if not cmd.args:
            continue
        for a in cmd.args:
            if a.values:
                names = ", ".join(cpp_string(v) for v in a.values)
                lines.append(f"inline constexpr std::string_view kValues_{cmd.name}_{a.key}[] = {{{names}}};")
        rows = ", ".join(row(cmd, a) for a in cmd.args)
        lines.append(f"inline constexpr ArgEntry kArgs_{cmd.name}[] = {{{rows}}};")
    lines += ["", "// All commands, indexed by CommandId.",
              "inline constexpr std::array<CommandEntry, kCommandCount> kCommands = {{"]
    for cmd in commands:
        args = f"kArgs_{cmd.name}" if cmd.args else "{}"
        lines.append(f"    {{{cpp_string(cmd.name)}, ExecKind::{KINDS[cmd.kind]}, {args}, "
                     f"{str(cmd.injects_window).lower()}, {mask_expr(views_mask(cmd.views))}, "
                     f"{str(cmd.secret).lower()}, {str(cmd.bulk).lower()}}},")
    lines += ["}};", ""]
    order = sorted(commands, key=lambda c: lookup_key(c.name))
    lines += ["// Commands sorted by (name length, name bytes) for the binary search of",
              "// find_command.",
              "inline constexpr std::array<CommandId, kCommandCount> kLookupIndex = {{"]
    lines += [f"    CommandId::{c.name}," for c in order]
    lines += ["}};", ""]
    ops = sorted(plugins, key=lookup_key)
    lines += ["// Plugin operations the web views may call, sorted like kLookupIndex.",
              f"inline constexpr std::array<PluginPermission, {len(ops)}> kPluginPermissions = {{{{"]
    lines += [f"    {{{cpp_string(op)}, {mask_expr(plugins[op])}}}," for op in ops]
    lines += ["}};", "", "}  // namespace velmar::catalogue::generated", ""]
    return "\n".join(lines)


def event_names_hpp(core: list[Event], view: list[Event]) -> str:
    lines = [BANNER.format("events.yaml"), "#pragma once\n", "#include <array>", "#include <cstdint>",
             "#include <string_view>\n", "namespace velmar::catalogue {\n",
             "// Where a core event goes.",
             "enum class EventAudience : std::uint8_t { All, Main, Controls, MainAndControls, Caller };\n",
             "struct EventEntry {", "  std::string_view name;", "  EventAudience target;",
             "  std::string_view also_from;  // a web view that may send it too; empty for none", "};\n",
             "// An event that only the web views send each other.",
             "struct ViewEventEntry {", "  std::string_view name;", "  std::string_view from;",
             "  std::string_view to;", "};\n",
             "namespace events {\n"]
    for e in core:
        note = f"; also sent by {e.also_from}" if e.also_from else ""
        lines.append(f"// {e.target}: {e.payload}{note}")
        lines.append(f"inline constexpr std::string_view {event_ident(e.name)} = {cpp_string(e.name)};")
    lines.append("")
    for e in view:
        lines.append(f"// {e.source} to {e.to}: {e.payload}")
        lines.append(f"inline constexpr std::string_view {event_ident(e.name)} = {cpp_string(e.name)};")
    lines += ["", "}  // namespace events\n",
              f"inline constexpr std::array<EventEntry, {len(core)}> kCoreEvents = {{{{"]
    lines += [f"    {{events::{event_ident(e.name)}, EventAudience::{EVENT_TARGETS[e.target]}, "
              f"{cpp_string(e.also_from or '')}}}," for e in core]
    lines += ["}};\n", f"inline constexpr std::array<ViewEventEntry, {len(view)}> kViewEvents = {{{{"]
    lines += [f"    {{events::{event_ident(e.name)}, {cpp_string(e.source)}, {cpp_string(e.to)}}}," for e in view]
    lines += ["}};\n", "}  // namespace velmar::catalogue", ""]
    return "\n".join(lines)


# --------------------------------------------------------------------------
# TypeScript output

TS_BANNER = "// Generated by native/tools/gen_catalogue.py from native/catalogue/{}. Do not edit.\n"


def ts_string(s: str) -> str:
    return json.dumps(s, ensure_ascii=False)


def commands_ts(commands: list[Command]) -> str:
    lines = [TS_BANNER.format("commands.yaml"),
             'export type CommandKind = "main-thread" | "task" | "pool";\n',
             "export type CommandName ="]
    lines += [f"  | {ts_string(c.name)}" for c in commands]
    lines[-1] += ";"
    lines += ["", "// The argument object of each command. Optional keys may be",
              "// left out or be null; the native side ignores keys it does not declare.",
              "export interface CommandArgs {"]
    for cmd in commands:
        if not cmd.args:
            lines.append(f"  {cmd.name}: Record<string, never>;")
            continue
        fields = []
        for a in cmd.args:
            t = " | ".join(ts_string(v) for v in a.values) if a.values else TYPES[a.type][1]
            fields.append(f"{a.key}?: {t} | null" if a.optional else f"{a.key}: {t}")
        one = f"  {cmd.name}: {{ {'; '.join(fields)} }};"
        if len(one) <= 100:
            lines.append(one)
        else:
            lines.append(f"  {cmd.name}: {{")
            lines += [f"    {f};" for f in fields]
            lines.append("  };")
    lines += ["}", "", "export const COMMAND_KINDS = {"]
    lines += [f"  {c.name}: {ts_string(c.kind)}," for c in commands]
    lines += ["} as const satisfies Record<CommandName, CommandKind>;", "",
              "export const COMMAND_NAMES = Object.keys(COMMAND_KINDS) as readonly CommandName[];", ""]
    return "\n".join(lines)


def events_ts(core: list[Event], view: list[Event]) -> str:
    lines = [TS_BANNER.format("events.yaml"), "export const CORE_EVENTS = ["]
    lines += [f"  {ts_string(e.name)}," for e in core]
    lines += ["] as const;", "", "export const VIEW_EVENTS = ["]
    lines += [f"  {ts_string(e.name)}," for e in view]
    lines += ["] as const;", "",
              "export type CoreEventName = (typeof CORE_EVENTS)[number];",
              "export type ViewEventName = (typeof VIEW_EVENTS)[number];",
              "export type EventName = CoreEventName | ViewEventName;", "",
              "export const EVENT_NAMES: readonly EventName[] = [...CORE_EVENTS, ...VIEW_EVENTS];", "",
              "// Where each core event goes: all, main, controls, main-and-controls or caller.",
              "export const CORE_EVENT_TARGETS = {"]
    lines += [f"  {ts_string(e.name)}: {ts_string(e.target)}," for e in core]
    lines += ["} as const satisfies Record<CoreEventName, string>;", ""]
    return "\n".join(lines)


# --------------------------------------------------------------------------


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--commands", type=Path, default=DEFAULT_COMMANDS)
    parser.add_argument("--events", type=Path, default=DEFAULT_EVENTS)
    parser.add_argument("--cpp", type=Path, metavar="DIR", help="write the C++ outputs and test vectors here")
    parser.add_argument("--ts", type=Path, metavar="DIR", help="write commands.ts and events.ts here")
    args = parser.parse_args(argv)
    try:
        commands, plugins = load_commands(args.commands)
        core, view = load_events(args.events)
    except CatalogueError as e:
        print(f"gen_catalogue: {e}", file=sys.stderr)
        return 1
    except (OSError, yaml.YAMLError) as e:
        print(f"gen_catalogue: cannot read the catalogue: {e}", file=sys.stderr)
        return 1
    if args.cpp:
        write_if_changed(args.cpp / "command_ids.hpp", command_ids_hpp(commands))
        write_if_changed(args.cpp / "command_table.inc", command_table_inc(commands, plugins))
        write_if_changed(args.cpp / "event_names.hpp", event_names_hpp(core, view))
        vectors = dispatch_vectors(commands)
        rows = ",\n".join(json.dumps(c, ensure_ascii=False) for c in vectors["commands"])
        text = f'{{"command_count": {vectors["command_count"]}, "commands": [\n{rows}\n]}}\n'
        write_if_changed(args.cpp / "dispatch_vectors.json", text)
    if args.ts:
        write_if_changed(args.ts / "commands.ts", commands_ts(commands))
        write_if_changed(args.ts / "events.ts", events_ts(core, view))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
