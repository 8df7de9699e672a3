// Opens links meant for a new window (target "_blank") in the user's default application
// instead of navigating the interface's own web view. Injected after the command bridge.
(() => {
  "use strict";
  const bridge = window.__QUILLET__;
  if (!bridge) return;

  const kOpenablePrefixes = ["http://", "https://", "mailto:", "tel:"];
  const kNewWindowTarget = "_blank";

  function onClick(event) {
    const start = event.target instanceof Element ? event.target : null;
    const anchor = start && start.closest("a");
    if (!(anchor instanceof HTMLAnchorElement)) return;
    const address = anchor.href;
    if (!address || !kOpenablePrefixes.some((prefix) => address.startsWith(prefix))) return;
    if (anchor.target !== kNewWindowTarget) return;
    event.preventDefault();
    // Not waited for: an address the host refuses simply opens nothing.
    bridge.invoke("link.open", { path: address }).catch(() => {});
  }

  function install() {
    if (document.body) document.body.addEventListener("click", onClick);
  }

  if (document.readyState === "interactive" || document.readyState === "complete") {
    install();
  } else {
    document.addEventListener("DOMContentLoaded", install, { once: true });
  }
})();
