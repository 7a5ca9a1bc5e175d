// A window of another program that offers one file for dragging, as a file
// manager does; built from source for the test with the system's GTK.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { until } from "./app_session";

const DRAG_SOURCE_C = `
#include <gtk/gtk.h>
static char* uri;
static void on_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info, guint time, gpointer u) {
  char* uris[] = {uri, NULL};
  gtk_selection_data_set_uris(data, uris);
}
int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  uri = g_filename_to_uri(argv[1], NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "velmar drag source");
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(box);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_get), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}`;

let built: string | null = null;

function program(): string {
  if (built) return built;
  const folder = mkdtempSync(join(tmpdir(), "velmar-drag-source-"));
  writeFileSync(join(folder, "drag_source.c"), DRAG_SOURCE_C);
  const flags = spawnSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0"], { encoding: "utf8" }).stdout.trim().split(/\s+/);
  const compiled = spawnSync("cc", [join(folder, "drag_source.c"), "-o", join(folder, "drag_source"), ...flags], { encoding: "utf8" });
  if (compiled.status !== 0) throw new Error(`the drag source did not build: ${compiled.stderr}`);
  built = join(folder, "drag_source");
  return built;
}

export interface DragSource {
  /** The X window id of the source, as xdotool names it. */
  window: string;
  stop(): void;
}

/** Shows the source window offering `path` and waits until it is on the display. */
export async function startDragSource(path: string): Promise<DragSource> {
  const child: ChildProcess = spawn(program(), [path], { stdio: "ignore" });
  try {
    const window = await until(
      () => spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^velmar drag source$"], { encoding: "utf8" }).stdout.trim().split("\n")[0],
      "the drag source window",
      30000,
    );
    return { window, stop: () => void child.kill() };
  } catch (error) {
    child.kill();
    throw error;
  }
}
