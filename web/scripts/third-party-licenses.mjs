#!/usr/bin/env node
// Writes /third-party-licenses.json, the licence notices shown in Settings, for
// the npm packages the interface ships: every production package recorded in
// package-lock.json, with the licence and notice files it carries.
//
// usage: node scripts/third-party-licenses.mjs --lock package-lock.json --out dist/third-party-licenses.json
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { parseArgs } from "node:util";

const LICENCE_FILE = /^(licen[cs]e|copying)([-_.].*)?$/i;
const NOTICE_FILE = /^notice([-_.].*)?$/i;

function readText(path) {
  return readFileSync(path, "utf8").replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n").trimEnd();
}

// Licence files first, then notices; each list in name order so the output is stable.
function noticeFiles(dir) {
  const names = readdirSync(dir).sort();
  return [...names.filter((n) => LICENCE_FILE.test(n)), ...names.filter((n) => NOTICE_FILE.test(n))].map((n) => join(dir, n));
}

function declaredLicence(entry, dir) {
  if (typeof entry.license === "string") return entry.license;
  const manifest = JSON.parse(readFileSync(join(dir, "package.json"), "utf8"));
  const licence = manifest.license ?? manifest.licenses;
  if (typeof licence === "string") return licence;
  if (licence?.type) return licence.type;
  if (Array.isArray(licence)) return licence.map((l) => l.type ?? l).join(" OR ");
  return "UNKNOWN";
}

// The lock lists a package under node_modules/…/node_modules/<name>; scoped names keep their scope.
function packageName(key, entry) {
  return entry.name ?? key.slice(key.lastIndexOf("node_modules/") + "node_modules/".length);
}

function collectLicences(lockPath) {
  const root = dirname(lockPath);
  const lock = JSON.parse(readFileSync(lockPath, "utf8"));
  const texts = [];
  const textIndex = new Map();
  const indexOf = (text) => {
    if (!textIndex.has(text)) {
      textIndex.set(text, texts.length);
      texts.push(text);
    }
    return textIndex.get(text);
  };

  const seen = new Set();
  const entries = Object.entries(lock.packages ?? {})
    .filter(([key, entry]) => key.startsWith("node_modules/") && !entry.dev && !entry.devOptional && !entry.link)
    .map(([key, entry]) => ({ key, entry, name: packageName(key, entry) }))
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : a.entry.version.localeCompare(b.entry.version)));

  const packages = [];
  for (const { key, entry, name } of entries) {
    const id = `${name}@${entry.version}`;
    if (seen.has(id)) continue;
    seen.add(id);
    const dir = join(root, key);
    const license = declaredLicence(entry, dir);
    let files = noticeFiles(dir).map(readText).filter((t) => t.length > 0);
    if (files.length === 0) {
      console.warn(`third-party-licenses: ${id} ships no licence file; recording its declared licence only.`);
      files = [`${name} ${entry.version} is licensed under ${license}.`];
    }
    packages.push({
      name,
      version: entry.version,
      ecosystem: "npm",
      license,
      url: `https://www.npmjs.com/package/${name}/v/${entry.version}`,
      texts: [...new Set(files.map(indexOf))],
    });
  }
  return { format: 1, packages, texts };
}

const { values } = parseArgs({ options: { lock: { type: "string" }, out: { type: "string" } } });
if (!values.lock || !values.out) {
  console.error("usage: third-party-licenses.mjs --lock package-lock.json --out dist/third-party-licenses.json");
  process.exit(2);
}
writeFileSync(values.out, JSON.stringify(collectLicences(values.lock)) + "\n");
