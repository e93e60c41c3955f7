// App and the agent context file: when it is written, with what, and what an unmount stops.
import { beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock(import('../native'), async (importOriginal) => ({
  ...(await importOriginal()),
  invoke: vi.fn(),
  onDragDrop: vi.fn(),
}))

import {
  calls,
  deferred,
  handlers,
  mountApp,
  preview,
  select,
  sidebar,
  stopDragDrop,
  terminal,
  unmountApp,
  useAppBench,
} from './appHarness'

useAppBench()

describe('agent context', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] })
    vi.setSystemTime(new Date(Date.UTC(2026, 11, 17, 5, 30, 0, 250)))
  })

  it('writes the context 150 ms after the last change, with the selection', async () => {
    const w = await mountApp()
    sidebar(w).vm.$emit('update:dir', '/w')
    await vi.advanceTimersByTimeAsync(100)
    sidebar(w).vm.$emit('select', '/w/a.md')
    await vi.advanceTimersByTimeAsync(100)
    expect(calls('write_codex_context')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(60)
    expect(calls('write_codex_context')).toEqual([
      {
        workspace: '/w',
        content:
          '# Lyrnox Context\n\nFile: /w/a.md\nSelection: none\nView: rendered\n' +
          'Updated: 2026-12-17T05:30:00.500Z\n\n## Selected Text\n\n(No text is selected.)\n',
      },
    ])
    expect(terminal(w).props('codexContextPath')).toBe('/w/.lyrnox/codex-context.md')

    preview(w).vm.$emit('update:selection', { text: 'picked', startLine: 2, endLine: 5 })
    await vi.advanceTimersByTimeAsync(150)
    const second = calls('write_codex_context')[1] as { content: string }
    expect(second.content).toContain('Selection: lines 2-5\n')
    expect(second.content.endsWith('## Selected Text\n\npicked\n')).toBe(true)

    // a new file clears the selection
    await select(w, '/w/b.md')
    await vi.advanceTimersByTimeAsync(150)
    const third = calls('write_codex_context').pop() as { content: string }
    expect(third.content).toContain('File: /w/b.md\nSelection: none\n')
    expect(third.content).toContain('(No text is selected.)')
    expect(calls('save_state').length).toBeGreaterThan(0)
  })

  it('writes nothing without a workspace and empties the path', async () => {
    const w = await mountApp()
    preview(w).vm.$emit('update:selection', { text: 'x', startLine: null, endLine: null })
    await vi.advanceTimersByTimeAsync(200)
    terminal(w).vm.$emit('sync-codex-context')
    await vi.advanceTimersByTimeAsync(0)
    expect(calls('write_codex_context')).toHaveLength(0)
    expect(terminal(w).props()).toMatchObject({ codexContextPath: '', codexContextRequest: 0 })
  })

  it('syncs at once, counting only writes that answer a path; only the latest write sets it', async () => {
    const w = await mountApp()
    sidebar(w).vm.$emit('update:dir', '/w')
    await vi.advanceTimersByTimeAsync(200)
    const saves = calls('save_state').length
    terminal(w).vm.$emit('sync-codex-context')
    await vi.advanceTimersByTimeAsync(0)
    expect(terminal(w).props('codexContextRequest')).toBe(1)
    expect(calls('save_state')).toHaveLength(saves)

    handlers.write_codex_context = () => Promise.reject('disk full')
    terminal(w).vm.$emit('sync-codex-context')
    await vi.advanceTimersByTimeAsync(0)
    expect(terminal(w).props()).toMatchObject({
      codexContextRequest: 1,
      codexContextPath: '/w/.lyrnox/codex-context.md',
    })

    const slow = deferred<string>()
    const fast = deferred<string>()
    const queue = [slow, fast]
    handlers.write_codex_context = () => queue.shift()!.promise
    terminal(w).vm.$emit('sync-codex-context')
    terminal(w).vm.$emit('sync-codex-context')
    await vi.advanceTimersByTimeAsync(0)
    fast.resolve('/w/new.md')
    await vi.advanceTimersByTimeAsync(0)
    slow.resolve('/w/old.md')
    await vi.advanceTimersByTimeAsync(0)
    expect(terminal(w).props()).toMatchObject({ codexContextPath: '/w/new.md', codexContextRequest: 3 })
  })

  it('clears its timers and subscriptions when unmounted', async () => {
    const w = await mountApp()
    sidebar(w).vm.$emit('update:dir', '/w')
    sidebar(w).vm.$emit('update:width', 280)
    await vi.advanceTimersByTimeAsync(0)
    const saves = calls('save_state').length
    unmountApp()
    await vi.advanceTimersByTimeAsync(500)
    expect(calls('write_codex_context')).toHaveLength(0)
    expect(calls('save_state')).toHaveLength(saves)
    expect(stopDragDrop).toHaveBeenCalledTimes(1)
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Backquote', ctrlKey: true }))
    expect(calls('save_state')).toHaveLength(saves)
  })
})
