import { IconCoin, IconGauge } from "@tabler/icons-preact";

import type { ChatMessage } from "../core/chat-message";
import { formatMessageCost, formatTokenCount } from "../core/usage";
import { formatTimeOfDay } from "./lib/format";

interface MessageFooterProps {
  entry: ChatMessage;
  /** Only the time, as error entries show. */
  timeOnly: boolean;
}

/** An entry's time, and its token count and cost where they are present and not zero. */
export function MessageFooter({ entry, timeOnly }: MessageFooterProps) {
  const { tokenCount, tokenCost } = entry;
  return (
    <div class="flex items-center gap-4 px-2 text-xs text-neutral-700 dark:text-neutral-400">
      <span data-footer="time">{formatTimeOfDay(entry.created)}</span>
      {!timeOnly && tokenCount ? (
        <span class="flex items-center gap-1" data-footer="token">
          <IconGauge class="h-4 w-4" />
          {formatTokenCount(tokenCount)}
        </span>
      ) : null}
      {!timeOnly && tokenCost ? (
        <span class="flex items-center gap-1" data-footer="cost">
          <IconCoin class="h-4 w-4" />
          {formatMessageCost(tokenCost)}
        </span>
      ) : null}
    </div>
  );
}
