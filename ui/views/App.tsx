import { useEffect } from "preact/hooks";

import { startUpdateFlowOnce } from "../update/start";

/** The top-level view, drawn once into the document's root element. */
export function App() {
  // The update check runs in the background; nothing waits for it.
  useEffect(() => startUpdateFlowOnce(), []);

  return (
    <main class="app">
      <header class="app-title-bar" data-drag-region>
        <span class="app-title" data-drag-region>
          Quillet
        </span>
      </header>
      <section class="app-body">
        <p class="app-greeting">Hello! How can I assist you?</p>
      </section>
    </main>
  );
}
