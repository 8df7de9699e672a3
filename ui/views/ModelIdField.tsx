import { useEffect, useState } from "preact/hooks";

import { MenuDivider } from "./MenuDivider";

interface ModelIdFieldProps {
  open: boolean;
  onTake: (id: string) => void;
  onLeave: () => void;
}

/** Longer than any model id a server names, short enough to stay one line in a request. */
const kMaxIdLength = 256;

/** The model list's last row: any model id, typed by hand; Enter takes it, Escape leaves. */
export function ModelIdField({ open, onTake, onLeave }: ModelIdFieldProps) {
  const [text, setText] = useState("");
  useEffect(() => {
    if (!open) setText("");
  }, [open]);

  const onKeyDown = (event: KeyboardEvent) => {
    const field = event.currentTarget as HTMLInputElement;
    if (event.key === "Escape") {
      event.preventDefault();
      field.blur();
      onLeave();
    } else if (event.key === "Enter") {
      event.preventDefault();
      const id = text.trim();
      if (id === "") return;
      field.blur();
      onTake(id);
    }
  };
  return (
    <>
      <MenuDivider />
      <input
        type="text"
        aria-label="Model id"
        placeholder="Type a model id…"
        maxLength={kMaxIdLength}
        spellcheck={false}
        autocomplete="off"
        value={text}
        onInput={(event) => setText(event.currentTarget.value)}
        onKeyDown={onKeyDown}
        class="mx-2 mb-2 mt-1 shrink-0 rounded border border-neutral-400/40 bg-transparent px-2 py-1 text-base text-[#475569] outline-none focus:border-[#34d399] dark:text-neutral-300"
        data-model-id-field
      />
    </>
  );
}
