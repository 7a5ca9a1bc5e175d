// The page side of find, evaluated as one expression in the page's script
// world: its state and the highlights live in the document and go with it.
namespace velmar::browser {

// A const at namespace scope has internal linkage by default, so without this declaration other
// files that declare the name could not link to it. The text is plain data to the compiler: a
// mistake in it shows only when a page evaluates it, and a syntax error there is not caught by the
// function's own try block. Its line breaks must stay, because the // comment inside would
// otherwise swallow the code after it. Evaluated alone, the text only defines velmarFind and finds
// nothing.
extern const char* const kFindFunction;

// Matches are sought in one folded string whose index i belongs to nodes[i] and offsets[i], so
// fold must keep the length. Whitespace runs become one space and block edges a line break, which
// the normalised query cannot contain, so no match crosses blocks. A search, a changed query or a
// lost match collects the page anew and picks the first match at or after the old one, or without
// one the first not above the viewport. Otherwise the index wraps: of 3 matches, index 2 steps on
// to 0, and 0 back to 2. The flag capped means another text match followed 1000 visible ones.
const char* const kFindFunction = R"js(function velmarFind(query, action, pillTop) {
  const LIMIT = 1000, CLEARANCE = 80;
  const SKIP = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'HEAD', 'TITLE', 'TEXTAREA', 'SELECT', 'INPUT',
    'IFRAME', 'OBJECT', 'EMBED', 'CANVAS', 'VIDEO', 'AUDIO']);
  const INLINE = new Set(['A', 'ABBR', 'B', 'BDI', 'BDO', 'CITE', 'CODE', 'DATA', 'DEL', 'DFN', 'EM', 'FONT', 'I',
    'INS', 'KBD', 'LABEL', 'MARK', 'Q', 'RUBY', 'RB', 'RP', 'RT', 'S', 'SAMP', 'SMALL', 'SPAN', 'STRONG', 'SUB',
    'SUP', 'TIME', 'TT', 'U', 'VAR', 'WBR', 'TSPAN']);
  const BREAKS = new Set(['BR', 'HR', 'IMG']);
  const COLOURS = '::highlight(velmar-find){background-color:rgba(255,214,0,0.45);}' +
    '::highlight(velmar-find-current){background-color:#ff9632;color:black;}';
  let st = window.__velmarFind;
  if (!st) {
    st = { query: '', ranges: [], index: -1, capped: false, sheet: null, style: null };
    try {
      Object.defineProperty(window, '__velmarFind', { value: st, configurable: true, enumerable: false, writable: true });
    } catch (e) { window.__velmarFind = st; }
  }
  const answer = () => JSON.stringify({ current: st.index + 1, total: st.ranges.length, capped: st.capped });
  try {
    const registry = (typeof CSS !== 'undefined' && CSS.highlights && typeof Highlight === 'function') ? CSS.highlights : null;
    const clear = () => {
      if (registry) { registry.delete('velmar-find'); registry.delete('velmar-find-current'); }
      st.query = ''; st.ranges = []; st.index = -1; st.capped = false;
      return answer();
    };
    if (action === 'clear') return clear();
    // One code unit in, one out: positions in the folded text are positions in the page.
    const fold = (t) => {
      let low = t.toLowerCase();
      if (low.length !== t.length) {
        low = '';
        for (let i = 0; i < t.length; i++) { const l = t[i].toLowerCase(); low += l.length === 1 ? l : t[i]; }
      }
      if (!/[\u0080-\uffff]/.test(low)) return low;
      let out = '';
      for (let i = 0; i < low.length; i++) {
        const c = low[i];
        if (c.charCodeAt(0) <= 0x7f) { out += c; continue; }
        const d = c.normalize('NFD');
        out += (d.length > 1 && /^[\u0300-\u036f]+$/.test(d.slice(1))) ? d[0] : c;
      }
      return out;
    };
    const folded = fold(String(query).replace(/[\s\u00a0]+/g, ' '));
    if (folded.trim() === '') return clear();

    const collect = () => {
      const chars = [], nodes = [], offsets = [];
      const last = () => chars.length ? chars[chars.length - 1] : '\n';
      const lineBreak = () => { if (last() !== '\n') { chars.push('\n'); nodes.push(null); offsets.push(0); } };
      const blockOf = (node) => {
        let e = node.parentElement;
        while (e && INLINE.has(e.tagName.toUpperCase())) e = e.parentElement;
        return e;
      };
      const root = document.body || document.documentElement;
      if (!root) return { text: '', nodes, offsets };
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
        acceptNode: (n) => (n.nodeType === 1 && SKIP.has(n.tagName.toUpperCase())) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT,
      });
      let block;
      for (let n = walker.currentNode; n; n = walker.nextNode()) {
        if (n.nodeType === 1) { if (BREAKS.has(n.tagName.toUpperCase())) lineBreak(); continue; }
        const b = blockOf(n);
        if (b !== block) { lineBreak(); block = b; }
        const data = n.data;
        for (let i = 0; i < data.length; i++) {
          const c = data[i];
          if (c === ' ' || c === '\t' || c === '\n' || c === '\v' || c === '\f' || c === '\r' || c === '\u00a0') {
            const l = last();
            if (l === ' ' || l === '\n') continue;
            chars.push(' ');
          } else chars.push(c);
          nodes.push(n); offsets.push(i);
        }
      }
      return { text: fold(chars.join('')), nodes, offsets };
    };
    const visible = (r) => {
      const el = r.startContainer.parentElement;
      if (!el) return false;
      if (el.tagName === 'DETAILS' && !el.open) return false;
      if (r.getClientRects().length === 0) return false;
      let v = el;
      while (v && getComputedStyle(v).display === 'contents') v = v.parentElement;
      if (!v) return false;
      if (typeof v.checkVisibility === 'function') return v.checkVisibility({ visibilityProperty: true, checkVisibilityCSS: true });
      return getComputedStyle(v).visibility !== 'hidden';
    };
    const search = () => {
      const page = collect();
      const ranges = [];
      let capped = false, from = 0, at;
      while ((at = page.text.indexOf(folded, from)) !== -1) {
        from = at + folded.length;
        if (ranges.length === LIMIT) { capped = true; break; }
        let s = at, e = at + folded.length - 1;
        while (s <= e && page.nodes[s] === null) s++;
        while (e >= s && page.nodes[e] === null) e--;
        if (s > e) continue;
        const r = document.createRange();
        r.setStart(page.nodes[s], page.offsets[s]);
        r.setEnd(page.nodes[e], page.offsets[e] + 1);
        if (visible(r)) ranges.push(r);
      }
      return { ranges, capped };
    };

    const held = st.index >= 0 ? st.ranges[st.index] : null;
    const previous = (held && !held.collapsed && document.contains(held.startContainer)) ? held : null;
    const changed = !previous || st.ranges.some((r) => r.collapsed);
    if (action === 'search' || folded !== st.query || changed) {
      const found = search();
      st.ranges = found.ranges; st.capped = found.capped; st.query = folded;
      let k = -1;
      if (previous) k = st.ranges.findIndex((r) => r.compareBoundaryPoints(Range.START_TO_START, previous) >= 0);
      else k = st.ranges.findIndex((r) => r.getBoundingClientRect().bottom >= 0);
      st.index = st.ranges.length === 0 ? -1 : Math.max(k, 0);
    } else if (st.ranges.length) {
      const n = st.ranges.length;
      st.index = action === 'previous' ? (st.index - 1 + n) % n : (st.index + 1) % n;
    }

    const current = st.index >= 0 ? st.ranges[st.index] : null;
    if (registry) {
      const adopted = st.sheet && document.adoptedStyleSheets && document.adoptedStyleSheets.includes(st.sheet);
      if (!adopted && !(st.style && st.style.isConnected)) {
        try {
          const sheet = new CSSStyleSheet();
          sheet.replaceSync(COLOURS);
          document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
          st.sheet = sheet;
        } catch (e) {
          const el = document.createElement('style');
          el.textContent = COLOURS;
          (document.head || document.documentElement).appendChild(el);
          st.style = el;
        }
      }
      registry.set('velmar-find', new Highlight(...st.ranges.filter((r) => r !== current)));
      if (current) { const h = new Highlight(current); h.priority = 1; registry.set('velmar-find-current', h); }
      else registry.delete('velmar-find-current');
    } else if (current) {
      const sel = window.getSelection();
      sel.removeAllRanges();
      sel.addRange(current.cloneRange());
    }
    if (current) {
      const top = pillTop ? CLEARANCE : 0, bottom = innerHeight - (pillTop ? 0 : CLEARANCE);
      const box = current.getBoundingClientRect();
      if (!(box.top >= top && box.bottom <= bottom && box.left >= 0 && box.right <= innerWidth)) {
        const el = current.startContainer.parentElement;
        if (el) el.scrollIntoView({ block: 'center', inline: 'nearest' });
        const again = current.getBoundingClientRect();
        if (again.top < top || again.bottom > bottom) window.scrollBy(0, again.top - innerHeight / 2);
      }
    }
    return answer();
  } catch (e) {
    return JSON.stringify({ current: 0, total: 0, capped: false });
  }
})js";

}  // namespace velmar::browser
