import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";

import { useServerModels } from "./lib/use-server-models";
import { visibleText } from "./lib/visible-text";
import { MenuDivider } from "./MenuDivider";
import { MenuItem } from "./MenuItem";

interface ServerModelRowsProps {
  open: boolean;
  /** The stored model id, whose row is marked. */
  model: unknown;
  onChoose: (id: string) => void;
}

/** From this many listed ids on, a filter field stands above them. */
const kFilterFrom = 9;
/** Ids up to this length get a hover tip with the whole id; longer ones are no real model's. */
const kLongestTip = 256;
/** Rows drawn at most: a server listing tens of thousands would hold up the list's opening. */
const kMostRows = 1000;

const kTexts = {
  pending: "Asking the server for its models…",
  failed: "The server's models could not be listed: ",
  none: "The server lists no models.",
  noMatch: "No listed model matches.",
  more: (shown: number, all: number) =>
    `${shown} of ${all} shown: type in the filter to find the others.`,
  filter: "Filter the server's models",
} as const;

/** Below the presets: the ids the server lists (filterable, scrolling), or why there are none. */
export function ServerModelRows({
  open,
  model,
  onChoose,
}: ServerModelRowsProps) {
  const models = useServerModels(open);
  const [filter, setFilter] = useState("");
  useEffect(() => {
    if (!open) setFilter("");
  }, [open]);
  if (models === null) return null;

  let body;
  if (models.state === "pending") {
    body = <Note state="pending">{kTexts.pending}</Note>;
  } else if (models.state === "failed") {
    body = (
      <Note state="failed" title={models.reason}>
        {kTexts.failed}
        {models.reason}
      </Note>
    );
  } else if (models.ids.length === 0) {
    body = <Note state="listed">{kTexts.none}</Note>;
  } else {
    const wanted = filter.trim().toLowerCase();
    const shown = wanted
      ? models.ids.filter((id) => id.toLowerCase().includes(wanted))
      : models.ids;
    body = (
      <>
        {models.ids.length >= kFilterFrom && (
          <input
            type="search"
            aria-label={kTexts.filter}
            placeholder={kTexts.filter}
            value={filter}
            onInput={(event) => setFilter(event.currentTarget.value)}
            class="mx-2 my-1 shrink-0 rounded border border-neutral-400/40 bg-transparent px-2 py-1 text-sm outline-none focus:border-[#34d399]"
            data-model-filter
          />
        )}
        <div
          role="menu"
          aria-label="The server's models"
          class="flex min-h-0 flex-col overflow-y-auto"
          data-server-model-rows
        >
          {shown.slice(0, kMostRows).map((id) => (
            <MenuItem
              key={id}
              label={visibleText(id)}
              title={id.length <= kLongestTip ? visibleText(id) : undefined}
              selected={id === model}
              onChoose={() => onChoose(id)}
            />
          ))}
        </div>
        {shown.length === 0 && <Note state="listed">{kTexts.noMatch}</Note>}
        {shown.length > kMostRows && (
          <Note state="listed">{kTexts.more(kMostRows, shown.length)}</Note>
        )}
      </>
    );
  }
  return (
    <div class="flex min-h-0 flex-col" data-server-models={models.state}>
      <MenuDivider />
      {body}
    </div>
  );
}

function Note({
  state,
  title,
  children,
}: {
  state: string;
  title?: string;
  children: ComponentChildren;
}) {
  return (
    <div
      role={state === "pending" ? "status" : undefined}
      title={title}
      class="line-clamp-3 shrink-0 break-words p-2 text-sm text-[#475569] dark:text-neutral-400"
      data-server-models-note={state}
    >
      {children}
    </div>
  );
}
