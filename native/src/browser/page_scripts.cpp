/*
 * Builds the JavaScript source for page documents as plain strings; nothing is evaluated here. The
 * Escape and keymap scripts are bodies that a shared wrapper completes with a top-frame check and
 * a reporting function, while the context-link script is whole by itself and leaves its result in
 * a window property. A later keymap reaches a running document through a setter that the keymap
 * script defines.
 */
#include "browser/page_scripts.hpp"

#include "browser/page_messages.hpp"

namespace velmar::browser {

namespace {

// Every script reports through this one function of its world.
std::string post_function() {
  // Messages leave as JSON text. The catch swallows a missing handler or a failed post, so
  // reporting never breaks the listener that does it.
  return "const post = (m) => { try { window.webkit.messageHandlers." + std::string(kPageMessageHandler) +
         ".postMessage(JSON.stringify(m)); } catch (e) {} };\n";
}

// The walk climbs from the clicked node to the nearest A element with an href, so a click on an
// image inside a link still finds the link. A click elsewhere resets the value to null; otherwise
// the previous link would linger.
constexpr const char* kContextLink = R"js((() => {
  if (window !== window.top) return;
  window.__velmarContextLink = null;
  document.addEventListener('contextmenu', (e) => {
    let n = e.target;
    while (n && !(n.nodeType === 1 && n.tagName === 'A' && n.hasAttribute('href'))) n = n.parentNode;
    if (!n) { window.__velmarContextLink = null; return; }
    const text = (n.innerText || '').trim() || (n.title || '').trim();
    window.__velmarContextLink = { href: n.href, text: text };
  }, true);
})();)js";

// Escape is posted only if the page shows no reaction within 120 ms: a change to a watched
// attribute or a removed element counts, an added element does not. An Escape in a field blurs it,
// and if the user was just typing there nothing is posted; the next Escape, with no field focused,
// can be.
constexpr const char* kEscapeBody = R"js(
  let typedIn = null;
  document.addEventListener('input', (e) => { typedIn = e.target; }, true);
  document.addEventListener('focusin', () => { typedIn = null; }, true);
  const fullScreen = () => !!(document.fullscreenElement || document.webkitFullscreenElement);
  const watched = ['open', 'hidden', 'aria-hidden', 'aria-expanded', 'aria-modal'];
  window.addEventListener('keydown', (e) => {
    // The Control key is the primary modifier here (see the keymap below).
    if (!e.isTrusted || e.key !== 'Escape' || e.ctrlKey || e.shiftKey || fullScreen()) return;
    const f = document.activeElement;
    const inField = !!f && f !== document.body &&
      (f.isContentEditable || f.tagName === 'INPUT' || f.tagName === 'TEXTAREA' || f.tagName === 'SELECT');
    const typed = inField && f === typedIn;
    let reacted = false;
    const seen = (list) => {
      for (const m of list) {
        if (m.type === 'attributes') reacted = true;
        else for (const n of m.removedNodes) if (n.nodeType === 1) reacted = true;
      }
    };
    const watch = new MutationObserver(seen);
    watch.observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: watched });
    setTimeout(() => {
      seen(watch.takeRecords());
      watch.disconnect();
      if (reacted || fullScreen()) return;
      if (inField) { f.blur(); if (typed) return; }
      post({ kind: 'escape' });
    }, 120);
  }, true);
})();)js";

// Relies on a `keys` variable declared before it in the same function, which the setter replaces.
// Modifiers are joined in the fixed order Ctrl, Alt, Shift, Cmd, so Control+Shift+K becomes
// "Shift+Cmd+K", and an entry written in another order never matches. A local entry is left to the
// page while a field has focus; other entries are taken from the page even there.
constexpr const char* kKeymapBody = R"js(
  Object.defineProperty(window, '__velmarSetKeys', {
    value: (k) => { if (Array.isArray(k)) keys = k; },
    writable: false, configurable: false, enumerable: false,
  });
  const named = {
    ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down', BracketLeft: '[', BracketRight: ']',
    Comma: ',', Period: '.', Slash: '/', Semicolon: ';', Escape: 'Escape', End: 'End', Quote: "'", Backquote: '`',
    Minus: '-', Equal: '=', Backslash: '\\', Enter: 'Enter', NumpadEnter: 'Enter', Tab: 'Tab', Space: 'Space',
    Backspace: 'Backspace', Delete: 'Delete', Home: 'Home', PageUp: 'PageUp', PageDown: 'PageDown',
  };
  const keyName = (code) => {
    if (/^Key[A-Z]$/.test(code)) return code.slice(3);
    if (/^Digit[0-9]$/.test(code)) return code.slice(5);
    if (/^F([1-9]|1[0-9]|20)$/.test(code)) return code;
    return Object.prototype.hasOwnProperty.call(named, code) ? named[code] : null;
  };
  const editable = (el) => !!el &&
    (el.isContentEditable || el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT');
  window.addEventListener('keydown', (e) => {
    if (!e.isTrusted) return;
    const name = keyName(e.code);
    if (!name) return;
    // Named as the interface names its combinations: "Cmd" is the primary
    // modifier, which is the Control key here, and "Ctrl" is the Super key.
    const parts = [];
    if (e.metaKey) parts.push('Ctrl');
    if (e.altKey) parts.push('Alt');
    if (e.shiftKey) parts.push('Shift');
    if (e.ctrlKey) parts.push('Cmd');
    parts.push(name);
    const combo = parts.join('+');
    const entry = keys.find((k) => k && k.combo === combo);
    if (!entry) return;
    if (entry.local) {
      if (editable(document.activeElement)) return;
      e.preventDefault();
      if (entry.action === 'browser.back') history.back();
      else if (entry.action === 'browser.forward') history.forward();
      return;
    }
    e.preventDefault();
    e.stopImmediatePropagation();
    post({ kind: 'key', action: entry.action });
  }, true);
})();)js";

// Opens the function that the closing `})();` at the end of each body ends, so neither half is
// valid alone.
std::string framed(const std::string& prelude, const char* body) {
  return "(() => {\n  if (window !== window.top) return;\n  " + post_function() + prelude + body;
}

}  // namespace

// The keymap is pasted in as source, not as a quoted string, so it must be a complete array
// expression such as []. The Escape listener is installed before the keymap's, so
// stopImmediatePropagation there cannot hide the key from it.
std::vector<std::string> page_document_scripts(const std::string& keymap) {
  return {kContextLink, framed("", kEscapeBody), framed("let keys = " + keymap + ";\n", kKeymapBody)};
}

// The typeof test makes this do nothing in a document where the keymap script has not run.
std::string set_keys_script(const std::string& keymap) {
  return "if (typeof window.__velmarSetKeys === 'function') window.__velmarSetKeys(" + keymap + ");";
}

}  // namespace velmar::browser
