// The twelve persisted settings as one reactive object. Every change goes through `set`, which
// saves at once, or after a pause for values that a drag changes many times a second.
import { reactive } from 'vue'
import { invoke } from '../native'
import { defaultSettings, type Settings } from '../lib/appShell'

const SAVE_DELAY_MS = 200

export type SaveWhen = 'now' | 'later'

export function useSettings() {
  const settings = reactive<Settings>(defaultSettings())
  let saveTimer: ReturnType<typeof setTimeout> | undefined

  function save(): void {
    invoke('save_state', { state: { ...settings } }).catch(() => {
      // the next save sends every setting again
    })
  }

  function saveLater(): void {
    if (saveTimer !== undefined) clearTimeout(saveTimer)
    saveTimer = setTimeout(() => {
      saveTimer = undefined
      save()
    }, SAVE_DELAY_MS)
  }

  function set<K extends keyof Settings>(key: K, value: Settings[K], when: SaveWhen = 'now'): void {
    settings[key] = value
    if (when === 'now') save()
    else saveLater()
  }

  // Takes restored values without saving them.
  function apply(values: Partial<Settings>): void {
    Object.assign(settings, values)
  }

  function dispose(): void {
    if (saveTimer !== undefined) clearTimeout(saveTimer)
    saveTimer = undefined
  }

  return { settings, set, save, apply, dispose }
}
