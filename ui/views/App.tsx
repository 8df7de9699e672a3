/** The top-level view, drawn once into the document's root element. */
export function App() {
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
