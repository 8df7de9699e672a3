import { useRef } from "preact/hooks";

import { DEFAULT_BASE_URL } from "../client/limits";
import { openLink } from "../host/link";
import { useSetting } from "../store";
import { Card } from "./Card";
import { useCredentialStoreFailing } from "./lib/use-credential-store";
import { kInputClass, SettingField } from "./SettingField";
import { Switch } from "./Switch";

const kApiKeysPage = "https://platform.openai.com/api-keys";
/** Said beside the key field while the system's keyring cannot keep the key. */
export const KEY_NOT_KEPT =
  "No keyring: the key is kept only until Quillet closes.";
const kKeyNotKeptDetail =
  "The Secret Service (GNOME Keyring, KeePassXC, …) did not answer, so the key is not stored.";
const kDefaultPrompt = "You are a helpful assistant.";

function GetKeyLink() {
  return (
    <a
      href={kApiKeysPage}
      target="_blank"
      class="cursor-pointer text-sm text-emerald-700 hover:text-emerald-600 dark:text-emerald-500 dark:hover:text-emerald-400"
      onClick={(event) => {
        // The host opens it in the user's browser; the web view itself never navigates.
        event.preventDefault();
        // The host's own new-window handler would open it a second time.
        event.stopPropagation();
        openLink(kApiKeysPage).catch((error) =>
          console.warn("Could not open the API key page:", error),
        );
      }}
    >
      Get from OpenAI
    </a>
  );
}

function OpenAISection() {
  const [token, setToken] = useSetting("_token", "");
  const keyNotKept = useCredentialStoreFailing();
  const [org, setOrg] = useSetting("_org", "");
  const [baseUrl, setBaseUrl] = useSetting("openai_base_url", DEFAULT_BASE_URL);
  return (
    <>
      <SettingField label="API Key" aside={<GetKeyLink />}>
        <input
          type="password"
          class={kInputClass}
          value={token ?? ""}
          onInput={(event) => setToken(event.currentTarget.value)}
          data-setting="_token"
        />
        {keyNotKept && (
          <span
            class="truncate text-xs text-amber-700 dark:text-amber-400"
            title={kKeyNotKeptDetail}
            role="status"
            data-key-not-kept
          >
            {KEY_NOT_KEPT}
          </span>
        )}
      </SettingField>
      <SettingField label="Organization (Optional)">
        <input
          type="text"
          class={kInputClass}
          value={org ?? ""}
          onInput={(event) => setOrg(event.currentTarget.value)}
          data-setting="_org"
        />
      </SettingField>
      <SettingField label="API Base URL (Optional)">
        <input
          type="url"
          class={kInputClass}
          value={baseUrl ?? ""}
          onInput={(event) => setBaseUrl(event.currentTarget.value)}
          data-setting="openai_base_url"
        />
      </SettingField>
    </>
  );
}

function PreferencesSection() {
  const [prompt, setPrompt] = useSetting("system_prompt", kDefaultPrompt);
  const [shiftKey, setShiftKey] = useSetting("useShiftKey", false);
  return (
    <>
      <SettingField label="System Prompt">
        <textarea
          rows={3}
          class={`${kInputClass} resize-none`}
          value={prompt ?? ""}
          onInput={(event) => setPrompt(event.currentTarget.value)}
          data-setting="system_prompt"
        />
      </SettingField>
      <div class="flex items-center justify-between gap-4 py-2">
        <span class="text-sm text-gray-900 dark:text-white">
          Shift + Enter to send
        </span>
        <Switch
          label="Shift + Enter to send"
          checked={shiftKey === true}
          onChange={setShiftKey}
        />
      </div>
    </>
  );
}

const kSections = [
  { title: "OpenAI", Body: OpenAISection },
  { title: "Preferences", Body: PreferencesSection },
] as const;

/** The settings dialog's content: links to the sections, and the sections. Every edit is stored at once. */
export function SettingCard() {
  const column = useRef<HTMLDivElement>(null);
  const sections = useRef<Record<string, HTMLElement | null>>({});
  // Only the sections column scrolls: the window itself must never move.
  const showSection = (title: string) => {
    const section = sections.current[title];
    if (section) column.current?.scrollTo({ top: section.offsetTop });
  };
  return (
    <div class="flex text-[#141414] dark:text-white" data-setting-card>
      <nav class="flex flex-col gap-2 border-e border-gray-200 dark:border-gray-700">
        {kSections.map(({ title }) => (
          <a
            key={title}
            href={`#${title}`}
            class="whitespace-nowrap border-e-2 border-transparent py-1 pe-4 text-sm text-gray-500 hover:text-green-600 dark:text-gray-300"
            onClick={(event) => {
              event.preventDefault();
              showSection(title);
            }}
          >
            {title}
          </a>
        ))}
      </nav>
      <div
        ref={column}
        class="relative ms-3 flex max-h-[80vh] flex-col gap-8 overflow-y-auto scroll-smooth"
      >
        {kSections.map(({ title, Body }) => (
          <section
            key={title}
            ref={(element) => {
              sections.current[title] = element;
            }}
            class="p-1"
          >
            <h2>{title}</h2>
            <Card class="w-96 p-4">
              <Body />
            </Card>
          </section>
        ))}
      </div>
    </div>
  );
}
