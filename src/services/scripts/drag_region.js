// Lets elements marked with `data-drag-region` move the frameless window, as a system title
// bar would. Injected after the command bridge, before the document's own scripts.
(() => {
  "use strict";
  const bridge = window.__QUILLET__;
  if (!bridge) return;

  const kMarker = "data-drag-region";
  const kPrimaryButton = 0;

  document.addEventListener("mousedown", (event) => {
    const target = event.target;
    // Only the marked element itself: the window buttons inside the title bar must stay
    // clickable. Only the first press of a click, so a double-click reaches the document's
    // own handler (which toggles maximise) without starting a move.
    if (!(target instanceof Element) || !target.hasAttribute(kMarker)) return;
    if (event.button !== kPrimaryButton || event.detail !== 1) return;
    event.preventDefault();
    event.stopPropagation();
    // The host refuses when the button was already released; nothing to show for that.
    bridge.invoke("window.startDrag").catch(() => {});
  });
})();
