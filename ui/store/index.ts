// The settings store: JSON values under the program's keys, read and written synchronously
// from an in-memory copy that the host keeps durable.
//
//     await openStore();                        // once, before the first draw
//     await whenCredentialRead();               // before the API key is read for a send
//     const [model, setModel] = useSetting("model", "gpt-3.5-turbo-1106");
//     const token = useReadOnlySetting<string>("_token");
//     writeSetting("stats", { token: 9, cost: 0.000009 });

export {
  openStore,
  flushStore,
  readSetting,
  writeSetting,
  writeConversationEntry,
  subscribe,
  whenCredentialRead,
  isCredentialRead,
  storeReadFailure,
} from "./store";
export { useSetting, useReadOnlySetting, useStoreReadFailure } from "./hooks";
export { settingKeys, type SettingKey } from "./keys";
export { LOCAL_STORAGE_EVENT } from "./settings-store";
