// The page side of the portable canvas file: draws the scene, the controls
// and the cursor, and plays the walkthrough with the browser's own voice. It
// runs inside the exported file with no application around it, so, like the
// player it drives, it reaches nothing outside its own body.
import type { CanvasDefinition, CanvasNode, GalleryItem } from "../types";
import type { Narrator, PlayerSnapshot, walkthroughRuntime } from "../walkthroughRuntime";

export function mountPortableCanvas(definition: CanvasDefinition, images: Record<string, string>, root: HTMLElement, runtime: ReturnType<typeof walkthroughRuntime>): () => void {
  const doc = root.ownerDocument;
  const view = doc.defaultView!;
  const SVG = "http://www.w3.org/2000/svg";
  const IMAGE_URL = /^data:image\/(png|jpeg|webp);base64,[A-Za-z0-9+/]*={0,2}$/;
  const SPEECH_LIMIT_MS = 185_000;
  const GALLERY_WINDOW = 3;
  const collection = definition.presentation === "collection";
  const player = new runtime.WalkthroughPlayer(definition, "portable", null);
  const favourites = new Set<string>();
  const galleries = new Map<string, { query: string; favouritesOnly: boolean; position: number }>();
  let selectedItem: string | null = null;
  let dragSource: { id: string; x: number; y: number } | null = null;

  function el<K extends keyof HTMLElementTagNameMap>(tag: K, attrs: Record<string, string> = {}, ...children: (Node | string)[]): HTMLElementTagNameMap[K] {
    const made = doc.createElement(tag);
    for (const [name, value] of Object.entries(attrs)) made.setAttribute(name, value);
    made.append(...children);
    return made;
  }
  function svg(tag: string, attrs: Record<string, string | number>, text?: string): SVGElement {
    const made = doc.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(attrs)) made.setAttribute(name, String(value));
    if (text !== undefined) made.textContent = text;
    return made;
  }
  function button(label: string, onClick: () => void, attrs: Record<string, string> = {}): HTMLButtonElement {
    const made = el("button", { type: "button", ...attrs }, label);
    made.addEventListener("click", onClick);
    return made;
  }
  const imageUrl = (id: string | undefined) => (id !== undefined && IMAGE_URL.test(images[id] ?? "") ? images[id]! : null);

  // The frame: heading, surface, narration, controls and the error line.
  const section = el("section", { class: "portable-canvas", "aria-label": definition.title }, el("h1", {}, definition.title));
  const surface = el("div", { class: "portable-surface", role: "region" });
  const narration = el("p", { "aria-live": "polite" });
  const alert = el("p", { role: "alert" });
  const cursor = el("div", { class: "portable-cursor", "aria-hidden": "true" }, "↖");
  const speakBox = el("input", { type: "checkbox" });
  const back = button("Back", () => player.seek(player.getSnapshot().stepIndex - 1));
  const playButton = button("Play step", () => {
    const status = player.getSnapshot().status;
    if (status === "playing" || status === "waiting") player.pause();
    else player.play();
  });
  const next = button("Next", () => player.next());
  const replay = button("Replay", () => player.replay());
  const skip = button("Skip step", () => player.next(true));
  const stepSelect = el("select", {});
  definition.steps.forEach((step, index) => {
    stepSelect.append(el("option", { value: String(index) }, `${index + 1} · ${step.mode === "try" ? "Try it" : "Watch"}`));
  });
  stepSelect.addEventListener("change", () => player.seek(Number(stepSelect.value)));
  const controls = el("div", { class: "portable-controls", role: "group", "aria-label": "Walkthrough playback" },
    el("label", {}, speakBox, " Speak steps"), back, playButton, next, replay, skip, el("label", {}, "Walkthrough step ", stepSelect));
  section.append(surface, narration, controls, alert);
  if (collection) {
    controls.hidden = true;
    narration.hidden = true;
  }
  root.append(section);

  const localVoice = () => view.speechSynthesis?.getVoices().find((voice) => voice.localService) ?? null;
  const speech: Narrator = {
    speak: (text, signal, options) => new Promise<void>((resolve, reject) => {
      const synth = view.speechSynthesis;
      const voice = localVoice();
      if (synth === undefined || voice === null) {
        reject(new Error("No installed browser voice is available."));
        return;
      }
      const utterance = new view.SpeechSynthesisUtterance(text);
      utterance.voice = voice;
      let settled = false;
      const settle = (then: () => void) => {
        if (settled) return;
        settled = true;
        view.clearTimeout(timer);
        signal.removeEventListener("abort", stop);
        then();
      };
      const stop = () => settle(() => synth.cancel());
      const timer = view.setTimeout(() => settle(() => {
        synth.cancel();
        reject(new Error("Local speech timed out."));
      }), SPEECH_LIMIT_MS);
      signal.addEventListener("abort", stop);
      utterance.onboundary = (event) => {
        if (event.name === "word") options.onRange(event.charIndex, event.charIndex + Math.max(1, event.charLength || 1));
      };
      utterance.onend = () => settle(resolve);
      utterance.onerror = () => settle(() => reject(new Error("Local browser speech stopped.")));
      synth.cancel();
      synth.speak(utterance);
    }),
  };
  function checkVoices(): void {
    const available = localVoice() !== null;
    speakBox.disabled = !available;
    if (!available && speakBox.checked) {
      speakBox.checked = false;
      player.setNarrator(null);
    }
  }
  speakBox.addEventListener("change", () => player.setNarrator(speakBox.checked ? speech : null));
  view.speechSynthesis?.addEventListener("voiceschanged", checkVoices);
  checkVoices();

  // Nodes, drawn from the scene's tree.
  function figure(label: string, imageId: string, caption: string | undefined): HTMLElement {
    const url = imageUrl(imageId);
    const star = button(favourites.has(imageId) ? "★" : "☆", () => {
      if (favourites.has(imageId)) favourites.delete(imageId);
      else favourites.add(imageId);
      draw(true);
    }, { "aria-label": `Favorite ${label}`, "aria-pressed": String(favourites.has(imageId)) });
    const captionParts: (Node | string)[] = [el("strong", {}, label)];
    if (caption !== undefined && caption !== "") captionParts.push(el("p", {}, caption));
    const enlarge = button("Enlarge image", () => {
      const dialog = el("dialog", { "aria-label": label });
      dialog.append(button("Close", () => dialog.close()), url === null ? el("p", {}, label) : el("img", { src: url, alt: label }));
      dialog.addEventListener("close", () => dialog.remove());
      section.append(dialog);
      dialog.showModal();
    });
    return el("figure", {}, url === null ? el("p", {}, label) : el("img", { src: url, alt: label }), el("figcaption", {}, ...captionParts), star, enlarge);
  }

  function gallery(node: CanvasNode, items: GalleryItem[]): HTMLElement {
    const place = galleries.get(node.id) ?? { query: "", favouritesOnly: false, position: 0 };
    galleries.set(node.id, place);
    const query = place.query.toLowerCase();
    const shown = items.filter((item) => (!place.favouritesOnly || favourites.has(item.imageId))
      && (query === "" || item.title.toLowerCase().includes(query) || (item.caption ?? "").toLowerCase().includes(query)));
    const last = Math.max(0, shown.length - GALLERY_WINDOW);
    place.position = Math.min(place.position, last);
    const search = el("input", { type: "search", "aria-label": `Search ${node.label}`, "data-focus-key": `search:${node.id}` });
    search.value = place.query;
    search.addEventListener("input", () => {
      place.query = search.value;
      place.position = 0;
      draw(true);
    });
    const only = el("input", { type: "checkbox" });
    only.checked = place.favouritesOnly;
    only.addEventListener("change", () => {
      place.favouritesOnly = only.checked;
      place.position = 0;
      draw(true);
    });
    const range = el("input", { type: "range", min: "0", max: String(last), step: "1", "aria-label": `${node.label} position`, "data-focus-key": `range:${node.id}` });
    range.value = String(place.position);
    range.addEventListener("input", () => {
      place.position = Number(range.value);
      draw(true);
    });
    const list = el("div", { class: "portable-gallery" },
      ...shown.slice(place.position, place.position + GALLERY_WINDOW).map((item) => figure(item.title, item.imageId, item.caption)));
    return el("section", { "aria-label": node.label }, el("h2", {}, node.label), search, el("label", {}, only, " Favorites only"),
      el("p", {}, `${shown.length} items · choices stay in this browser session`), range, list);
  }

  function diagram(node: CanvasNode): HTMLElement {
    const graph = node.graph!;
    const drawing = svg("svg", { viewBox: "0 0 600 300", role: "img", "aria-label": node.label });
    const at = new Map(graph.nodes.map((entry) => [entry.id, entry]));
    for (const edge of graph.edges) {
      const from = at.get(edge.from)!;
      const to = at.get(edge.to)!;
      drawing.append(svg("line", { x1: 5 * from.x + 50, y1: 2 * from.y + 50, x2: 5 * to.x + 50, y2: 2 * to.y + 50, stroke: "currentColor" }));
      if (edge.label !== undefined) drawing.append(svg("text", { x: 2.5 * (from.x + to.x) + 50, y: from.y + to.y + 45, "text-anchor": "middle" }, edge.label));
    }
    for (const entry of graph.nodes) {
      drawing.append(svg("rect", { x: 5 * entry.x + 10, y: 2 * entry.y + 30, width: 80, height: 40, rx: 6, fill: "var(--surface-raised)", stroke: "var(--line-subtle)" }));
      drawing.append(svg("text", { x: 5 * entry.x + 50, y: 2 * entry.y + 54, "text-anchor": "middle" }, entry.label));
    }
    return el("figure", {}, drawing, el("figcaption", {}, node.text ?? node.label));
  }

  function drawNode(node: CanvasNode, snapshot: PlayerSnapshot, children: (parent: string) => HTMLElement[]): HTMLElement {
    const state = snapshot.state;
    const selected = node.selectedWhen === undefined ? null : runtime.conditionHolds(state, node.selectedWhen);
    let made: HTMLElement;
    switch (node.kind) {
      case "stack":
        made = el("div", { class: "portable-stack", role: "group", "aria-label": node.label }, ...children(node.id));
        made.style.flexDirection = node.direction ?? "column";
        break;
      case "panel":
        made = el("section", { class: "portable-panel", "aria-label": node.label }, el("h2", {}, node.label), ...children(node.id));
        break;
      case "text":
        made = el("p", {}, node.text ?? node.label);
        break;
      case "button":
        made = button(node.label, () => player.activate(node.id), selected === null ? {} : { "aria-pressed": String(selected) });
        break;
      case "input": {
        const field = el("input", { type: "text", maxlength: "4000", "data-focus-key": `node:${node.id}` });
        const value = state[node.stateKey ?? ""];
        field.value = typeof value === "string" ? value : "";
        field.addEventListener("input", () => player.input(node.id, field.value));
        made = el("label", { class: "portable-field" }, el("span", {}, node.label), field);
        break;
      }
      case "draggable":
        made = button(node.label, () => {
          selectedItem = selectedItem === node.id ? null : node.id;
          draw(true);
        }, { "aria-pressed": String(selectedItem === node.id) });
        made.addEventListener("pointerdown", (event) => {
          dragSource = { id: node.id, x: event.clientX, y: event.clientY };
        });
        break;
      case "dropzone":
        made = button(node.text === undefined ? node.label : `${node.label} · ${node.text}`, () => {
          if (selectedItem !== null && node.accepts?.includes(selectedItem) === true) {
            const source = selectedItem;
            selectedItem = null;
            player.drop(source, node.id);
          }
        });
        break;
      case "image":
        made = figure(node.label, node.imageId!, node.text);
        break;
      case "gallery":
        made = gallery(node, node.items ?? []);
        break;
      case "diagram":
        made = diagram(node);
        break;
    }
    made.dataset.nodeId = node.id;
    if (node.tone === "accent") made.style.color = "var(--accent)";
    if (node.tone === "muted") made.style.color = "var(--text-muted)";
    const step = player.step;
    if (step.highlight.includes(node.id) || snapshot.speechTarget === node.id) made.classList.add("portable-highlight");
    return made;
  }

  // A pointer drag released over an accepting drop zone drops the item there.
  const onPointerUp = (event: PointerEvent) => {
    const source = dragSource;
    dragSource = null;
    if (source === null || Math.hypot(event.clientX - source.x, event.clientY - source.y) < 4) return;
    const target = doc.elementFromPoint(event.clientX, event.clientY)?.closest<HTMLElement>("[data-node-id]");
    const zone = player.scene.nodes.find((node) => node.id === target?.dataset.nodeId);
    if (zone?.kind === "dropzone" && zone.accepts?.includes(source.id) === true) {
      selectedItem = null;
      player.drop(source.id, zone.id);
    }
  };
  doc.addEventListener("pointerup", onPointerUp);

  let drawnKey = "";
  function draw(force = false): void {
    const snapshot = player.getSnapshot();
    const scene = player.scene;
    const key = JSON.stringify([snapshot.stepIndex, snapshot.state, snapshot.speechTarget]);
    if (force || key !== drawnKey) {
      drawnKey = key;
      // A focused field keeps its focus and caret across the redraw.
      const focused = doc.activeElement instanceof view.HTMLInputElement ? doc.activeElement : null;
      const focusKey = focused?.dataset.focusKey;
      const caret = focused !== null && focused.type !== "range" ? [focused.selectionStart, focused.selectionEnd] : null;
      const kids = (parent: string | undefined): HTMLElement[] => scene.nodes
        .filter((node) => node.parentId === parent && runtime.conditionHolds(snapshot.state, node.visibleWhen))
        .map((node) => drawNode(node, snapshot, kids));
      surface.setAttribute("aria-label", `${scene.title} scene`);
      surface.replaceChildren(...kids(undefined), cursor);
      if (focusKey !== undefined) {
        const again = surface.querySelector<HTMLInputElement>(`[data-focus-key="${focusKey}"]`);
        again?.focus();
        if (again !== null && caret !== null && caret[0] !== null) again.setSelectionRange(caret[0], caret[1]);
      }
    }
    const status = snapshot.status;
    const index = snapshot.stepIndex;
    const lastStep = index === definition.steps.length - 1;
    narration.textContent = player.step.narration;
    alert.textContent = snapshot.error ?? "";
    back.disabled = index === 0;
    playButton.textContent = status === "playing" || status === "waiting" ? "Pause" : status === "paused" ? "Resume" : "Play step";
    playButton.disabled = status === "ready" || status === "finished" || status === "error";
    next.disabled = status !== "ready" || lastStep;
    skip.hidden = player.step.mode !== "try";
    skip.disabled = lastStep;
    stepSelect.value = String(index);
    placeCursor(snapshot);
  }

  function placeCursor(snapshot: PlayerSnapshot): void {
    const move = snapshot.cursor;
    cursor.hidden = move === null;
    if (move === null) return;
    const box = surface.getBoundingClientRect();
    const centre = (id: string | null): [number, number] => {
      const target = id === null ? null : surface.querySelector<HTMLElement>(`[data-node-id="${id}"]`);
      if (target === null) return [16, 16];
      const rect = target.getBoundingClientRect();
      return [rect.left - box.left + rect.width / 2, rect.top - box.top + rect.height / 2];
    };
    const reduced = view.matchMedia?.("(prefers-reduced-motion: reduce)").matches === true;
    const progress = reduced ? 1 : Math.min(1, Math.max(0, move.progress));
    const [fromX, fromY] = centre(move.from);
    const [toX, toY] = centre(move.to);
    cursor.style.left = `${fromX + (toX - fromX) * progress}px`;
    cursor.style.top = `${fromY + (toY - fromY) * progress}px`;
  }

  const unsubscribe = player.subscribe(() => draw());
  draw(true);
  function dispose(): void {
    unsubscribe();
    player.dispose();
    doc.removeEventListener("pointerup", onPointerUp);
    view.speechSynthesis?.removeEventListener("voiceschanged", checkVoices);
    view.removeEventListener("pagehide", dispose);
  }
  view.addEventListener("pagehide", dispose);
  return dispose;
}
