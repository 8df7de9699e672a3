import { IconCoin, IconGauge, IconSettings2 } from "@tabler/icons-preact";
import { useCallback, useState } from "preact/hooks";

import { modelLabel } from "../core/presets";
import {
  formatTokenCount,
  formatTotalCost,
  type UsageStats,
} from "../core/usage";
import { useReadOnlySetting, useSetting } from "../store";
import { Composer } from "./Composer";
import { IconSliders } from "./icons";
import { Modal } from "./Modal";
import { Popover } from "./Popover";
import { Popup } from "./Popup";
import { SettingCard } from "./SettingCard";
import { Slider } from "./Slider";
import { ToolTip } from "./ToolTip";

interface EnterBoxProps {
  onSend: (text: string) => void;
  /** The user typed in the composer. */
  onTyping: () => void;
  stats: UsageStats;
}

// No preset has this id: with nothing stored the menu reads "Unknown model".
const kComposerModelDefault = "gpt-3.5-turbo-1106";

/**
 * The two bottom rows: the status strip (model menu, totals, temperature, settings) and the
 * composer; also the settings dialog, which the strip's gear opens.
 */
export function EnterBox({ onSend, onTyping, stats }: EnterBoxProps) {
  const useShiftKey = useReadOnlySetting<boolean>("useShiftKey");
  const [model, setModel] = useSetting("model", kComposerModelDefault);
  // The label tells a stored id from the default, which names no model.
  const storedModel = useReadOnlySetting<unknown>("model");
  const [temperature, setTemperature] = useSetting("temperature", 1);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const closeSettings = useCallback(() => setSettingsOpen(false), []);

  return (
    <>
      <div class="flex items-center justify-between border-t border-neutral-400/20 dark:border-neutral-950/40">
        <div class="flex items-center gap-4 px-4">
          <Popup
            model={model}
            label={modelLabel(storedModel)}
            onChoose={setModel}
          />
          <ToolTip text="Total token consumption">
            <span class="flex items-center gap-0.5 text-xs">
              <IconGauge class="h-4 w-4" />
              <span data-total="token">{formatTokenCount(stats.token)}</span>
            </span>
          </ToolTip>
          <ToolTip text="Total cost estimate">
            <span class="flex items-center gap-0.5 text-xs">
              <IconCoin class="h-4 w-4" />
              <span data-total="cost">{formatTotalCost(stats.cost)}</span>
            </span>
          </ToolTip>
        </div>
        <div class="flex items-center justify-end gap-6 px-4">
          <Popover
            label="Temperature"
            trigger={<IconSliders class="h-4 w-4" />}
          >
            <div class="flex w-56 flex-col gap-2">
              <span>Temperature</span>
              <Slider value={temperature ?? 1} onChange={setTemperature} />
            </div>
          </Popover>
          <button
            type="button"
            aria-label="Settings"
            class="flex"
            onClick={() => setSettingsOpen(true)}
            data-open-settings
          >
            <IconSettings2 class="h-4 w-4" />
          </button>
        </div>
      </div>
      <Composer
        onSend={onSend}
        onTyping={onTyping}
        shiftSends={useShiftKey === true}
      />
      <Modal open={settingsOpen} label="Settings" onClose={closeSettings}>
        <SettingCard />
      </Modal>
    </>
  );
}
