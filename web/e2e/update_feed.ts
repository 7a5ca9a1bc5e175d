// A signed update feed on a loopback HTTPS server (the native update tests'
// own server and real minisign signatures), and the file that points the test
// app's updater at it, with a temporary install it may call its own.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { repoRoot } from "./app_session";

export class UpdateFeed {
  private constructor(
    private readonly server: ChildProcess,
    private readonly dir: string,
    private readonly port: number,
  ) {}

  static async start(): Promise<UpdateFeed> {
    const dir = mkdtempSync(join(tmpdir(), "velmar-feed-"));
    for (const sub of ["out", "serve", "keys"]) mkdirSync(join(dir, sub));
    execFileSync("minisign", ["-G", "-W", "-p", join(dir, "keys/key.pub"), "-s", join(dir, "keys/key.sec")], { stdio: "ignore" });
    const server = spawn("/usr/bin/python3", [join(repoRoot, "native/tests/update/feed_server.py"), join(dir, "out"), join(dir, "serve")], {
      stdio: ["pipe", "pipe", "inherit"],
    });
    const port = await new Promise<number>((resolve, reject) => {
      const lines = createInterface({ input: server.stdout! });
      lines.once("line", (line) => resolve(Number(line)));
      server.once("exit", () => reject(new Error("the feed server ended")));
    });
    return new UpdateFeed(server, dir, port);
  }

  private sign(file: string, comment: string): string {
    execFileSync("minisign", ["-S", "-s", join(this.dir, "keys/key.sec"), "-m", file, "-x", `${file}.sig`, "-t", comment], { stdio: "ignore" });
    return readFileSync(`${file}.sig`).toString("base64");
  }

  /** Offers `version` for this platform. */
  serve(version: string): void {
    const archive = join(this.dir, "archive");
    writeFileSync(archive, "not installed by these tests");
    const feed = JSON.stringify({
      version,
      notes: `Notes ${version}`,
      platforms: { "linux-x86_64": { url: `https://127.0.0.1:${this.port}/a.tar.gz`, signature: this.sign(archive, `version:${version}`) } },
    });
    const path = join(this.dir, "serve/latest.json");
    writeFileSync(path, feed);
    writeFileSync(`${path}.sig`, this.sign(path, `timestamp:1\tversion:${version}`));
  }

  /** How many times the feed itself was read. */
  feedReads(): number {
    try {
      return readFileSync(join(this.dir, "serve/requests.log"), "utf8").split("\n").filter((line) => line === "/latest.json").length;
    } catch {
      return 0;
    }
  }

  /** The environment that points a test app at this feed. */
  env(): Record<string, string> {
    const install = join(this.dir, "install/velmar");
    mkdirSync(install, { recursive: true });
    writeFileSync(join(install, "velmar"), "");
    const file = join(this.dir, "feed.json");
    writeFileSync(
      file,
      JSON.stringify({
        settings: {
          updater: {
            endpoints: [`https://127.0.0.1:${this.port}/latest.json`],
            pubkey: readFileSync(join(this.dir, "keys/key.pub")).toString("base64"),
            requireSignedVersion: true,
          },
        },
        executable: join(install, "velmar"),
        caPem: join(this.dir, "out/ca.pem"),
      }),
    );
    return { VELMAR_TEST_UPDATE_FEED: file };
  }

  stop(): void {
    this.server.stdin?.end();
  }
}
