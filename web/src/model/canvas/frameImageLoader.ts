// The script a preview frame runs to show its Canvas images on demand: the
// parent page holds the images and answers each request on the frame's
// channel, so the frame itself never reaches any storage or network.
export const IMAGE_LOADING = "Loading image…";
export const IMAGE_FAILED = "Image could not load. Click to retry.";
/** Images this far outside the visible area are fetched ahead of scrolling. */
const AHEAD_PX = 500;
const WIDE_PX = 1_000;

function loader(channel: string, loading: string, failed: string, ahead: number, wide: number): void {
  const safeData = /^data:image\/(?:png|jpeg|webp);base64,[A-Za-z0-9+/]+=*$/;
  const cache = new Map<string, string>();
  const requested = new Set<string>();
  const shown = new WeakMap<HTMLImageElement, { alt: string | null; title: string | null; full: boolean | null; failed: boolean }>();
  const keyOf = (id: string, full: boolean) => `${full ? "full" : "preview"}:${id}`;
  const images = () => [...document.querySelectorAll<HTMLImageElement>("img[data-velmar-image]")];
  const wantsFull = (img: HTMLImageElement) =>
    img.closest("dialog") !== null ||
    img.getBoundingClientRect().width > wide ||
    getComputedStyle(img).position === "fixed" ||
    (img.closest("figure")?.querySelector("input.zoom:checked") ?? null) !== null;
  const near = (img: HTMLImageElement) => {
    const r = img.getBoundingClientRect();
    return r.bottom >= -ahead && r.top <= innerHeight + ahead && r.right >= -ahead && r.left <= innerWidth + ahead;
  };
  const sizes = new ResizeObserver(() => evaluate());

  function prepare(img: HTMLImageElement) {
    let entry = shown.get(img);
    if (entry) return entry;
    entry = { alt: img.getAttribute("alt"), title: img.getAttribute("title"), full: null, failed: false };
    shown.set(img, entry);
    img.alt = loading;
    img.addEventListener("click", () => {
      const current = shown.get(img)!;
      if (!current.failed) return;
      current.failed = false;
      img.alt = loading;
      img.removeAttribute("title");
      request(img, true);
    });
    sizes.observe(img);
    return entry;
  }

  function restore(img: HTMLImageElement, attribute: "alt" | "title", value: string | null) {
    if (value === null) img.removeAttribute(attribute);
    else img.setAttribute(attribute, value);
  }

  function show(img: HTMLImageElement, full: boolean, data: string) {
    const entry = prepare(img);
    entry.full = full;
    entry.failed = false;
    restore(img, "alt", entry.alt);
    restore(img, "title", entry.title);
    img.loading = "eager";
    img.decoding = "async";
    img.src = data;
    img.removeAttribute("aria-busy");
  }

  function request(img: HTMLImageElement, again: boolean) {
    const id = img.dataset.velmarImage ?? "";
    const full = wantsFull(img);
    const key = keyOf(id, full);
    const cached = cache.get(key);
    if (cached !== undefined) return show(img, full, cached);
    if (requested.has(key) && !again) return;
    requested.add(key);
    parent.postMessage({ type: "canvas-image", channel, imageId: id, full }, "*");
  }

  function evaluate() {
    for (const img of images()) {
      const entry = prepare(img);
      if (entry.failed || !near(img)) continue;
      // A full image serves any view; a preview is replaced once a full one is needed.
      if (entry.full === true || (entry.full === false && !wantsFull(img))) continue;
      request(img, false);
    }
  }

  addEventListener("message", (event: MessageEvent) => {
    const message = event.data as { type?: unknown; channel?: unknown; imageId?: unknown; full?: unknown; data?: unknown } | null;
    if (event.source !== parent || !message || message.channel !== channel || message.type !== "canvas-image-result") return;
    if (typeof message.imageId !== "string") return;
    const full = message.full === true;
    const key = keyOf(message.imageId, full);
    const targets = images().filter((img) => img.dataset.velmarImage === message.imageId);
    if (typeof message.data === "string" && safeData.test(message.data)) {
      cache.set(key, message.data);
      for (const img of targets) if (wantsFull(img) === full || shown.get(img)?.full !== true) show(img, full, message.data);
      return;
    }
    requested.delete(key);
    for (const img of targets) {
      const entry = prepare(img);
      if (entry.full !== null) continue;
      entry.failed = true;
      img.alt = failed;
      img.title = failed;
    }
  });
  addEventListener("scroll", () => evaluate(), { passive: true, capture: true });
  addEventListener("resize", () => evaluate());
  document.addEventListener("change", () => evaluate(), true);
  evaluate();
}

/** The loader as a function of its channel alone. */
export function imageLoaderSource(): string {
  const args = [IMAGE_LOADING, IMAGE_FAILED, AHEAD_PX, WIDE_PX].map((value) => JSON.stringify(value)).join(",");
  return `(channel) => (${loader.toString()})(channel, ${args})`;
}

/** The loader as script text for the frame, bound to its channel. */
export function frameImageLoader(channel: string): string {
  const args = [channel, IMAGE_LOADING, IMAGE_FAILED, AHEAD_PX, WIDE_PX].map((value) => JSON.stringify(value).replace(/</g, "\\u003c")).join(",");
  return `(${loader.toString()})(${args});`;
}
