/** Every key the program stores, exactly as stored. */
export const settingKeys = [
  "_token",
  "_org",
  "openai_base_url",
  "system_prompt",
  "model",
  "temperature",
  "useShiftKey",
  "stats",
  "messages",
] as const;

export type SettingKey = (typeof settingKeys)[number];

/** The key whose value lives in the system's credential store, not among the value texts. */
export const CREDENTIAL_KEY = "_token";

/** The key of the conversation, kept by the host one row per entry. */
export const MESSAGES_KEY = "messages";

/** Whether `key` is one of the program's keys. */
export function isSettingKey(key: string): key is SettingKey {
  return (settingKeys as readonly string[]).includes(key);
}
