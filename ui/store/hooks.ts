// Bindings as Preact hooks: a value that follows its key, and for the read-write kind a setter.

import { useCallback, useEffect, useRef, useState } from "preact/hooks";

import type { SettingKey } from "./keys";
import {
  readSetting,
  storeReadFailure,
  subscribe,
  subscribeStoreReadFailure,
  writeSetting,
} from "./store";

/**
 * A read-write binding: the value of `key`, `defaultValue` when absent or unparseable, and
 * undefined only for the stored text "undefined"; the setter stores and notifies every binding.
 */
export function useSetting<T>(
  key: SettingKey,
  defaultValue: T,
): [T | undefined, (value: T) => void] {
  const value = useBinding<T>(key, defaultValue);
  const write = useCallback((next: T) => void writeSetting(key, next), [key]);
  return [value as T | undefined, write];
}

/** A read-only binding: the value of `key`, null when absent or unparseable. */
export function useReadOnlySetting<T>(key: SettingKey): T | null | undefined {
  return useBinding<T>(key, null);
}

function useBinding<T>(
  key: SettingKey,
  absent: T | null,
): T | null | undefined {
  const absentRef = useRef(absent);
  absentRef.current = absent;
  const [value, setValue] = useState(() => readSetting<T>(key, absent));
  useEffect(() => {
    // A function value would be taken for an updater, so the value is always wrapped.
    const reread = () => setValue(() => readSetting<T>(key, absentRef.current));
    const stop = subscribe(key, reread);
    // A binding reads its key once more right after it was created.
    reread();
    return stop;
  }, [key]);
  return value;
}

/** Why the stored values could not be read, while they have not been; null once they are. */
export function useStoreReadFailure(): unknown {
  const [failure, setFailure] = useState<unknown>(() => storeReadFailure());
  useEffect(() => {
    const reread = () => setFailure(() => storeReadFailure());
    const stop = subscribeStoreReadFailure(reread);
    reread();
    return stop;
  }, []);
  return failure;
}
