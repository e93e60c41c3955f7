import { describe, expect, it } from 'vitest'
import {
  base64ToBytes,
  binaryBytes,
  bytesToBase64,
  chunkBytes,
  createSerialQueue,
  utf8Bytes,
} from '../terminal/bytes'
import { agentCommand, codexPrompt, isShellPromptOutput } from '../terminal/codex'
import { draggedHeight } from '../terminal/heightDrag'
import { OutputFlow } from '../terminal/outputFlow'
import { paletteFor, PALETTES, terminalOptions } from '../terminal/palettes'

describe('isShellPromptOutput', () => {
  it.each([
    ['user@host:~$ ', true],
    ['root@vm:/tmp/work# ', true],
    ['\x1b[?2004hroot@vm:~# ', true],
    ['\x1b[01;32mme@box\x1b[00m:\x1b[01;34m~\x1b[00m$ ', true],
    ['some output\r\nuser@host:~$ ', true],
    ['~/src$', true],
    ['PS C:\\Users\\me> ', true],
    ['C:\\Windows\\system32>', true],
    ['D:/work>', true],
    ['$', false],
    ['$ ', false],
    ['  $  ', false],
    ['#', false],
    ['hello world', false],
    ['codex: command not found\r\n', false],
    ['PS> ', false],
    ['', false],
  ])('%j → %s', (text, expected) => {
    expect(isShellPromptOutput(text)).toBe(expected)
  })

  it('looks at each line on its own, without carriage returns', () => {
    expect(isShellPromptOutput('first line\r\nsecond$\r\n')).toBe(true)
    expect(isShellPromptOutput('user@host:~$ ls\r\nfile.txt\r\n')).toBe(false)
  })
})

describe('the agent command and prompt', () => {
  it('types the command of this platform', () => {
    expect(agentCommand()).toBe('codex')
  })

  it('quotes the context path with its double quotes escaped', () => {
    expect(codexPrompt('/w/.lyrnox/codex-context.md')).toBe(
      'Please read the Lyrnox context file at "/w/.lyrnox/codex-context.md" before responding.\r',
    )
    expect(codexPrompt('/a "b"/c.md')).toBe(
      'Please read the Lyrnox context file at "/a \\"b\\"/c.md" before responding.\r',
    )
  })
})

describe('bytes', () => {
  it('encodes Base64 with padding and decodes it back', () => {
    expect(bytesToBase64(utf8Bytes('fo'))).toBe('Zm8=')
    expect(bytesToBase64(new Uint8Array([0xff, 0xfe, 0xfd]))).toBe('//79')
    const bytes = new Uint8Array(300).map((_, i) => i * 7)
    expect(base64ToBytes(bytesToBase64(bytes))).toEqual(bytes)
  })

  it("decodes with the engine's own decoder where there is one", () => {
    const engine = Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }
    const own = engine.fromBase64
    const texts: string[] = []
    engine.fromBase64 = (text) => {
      texts.push(text)
      return new Uint8Array([1, 2])
    }
    try {
      expect(base64ToBytes('AQI=')).toEqual(new Uint8Array([1, 2]))
      expect(texts).toEqual(['AQI='])
    } finally {
      engine.fromBase64 = own
    }
    expect(base64ToBytes('AQI=')).toEqual(new Uint8Array([1, 2]))
  })

  it('encodes input longer than one conversion step', () => {
    // Split at a multiple of three, the two encodings join into the whole one.
    const big = new Uint8Array(40_002).map((_, i) => i * 7)
    expect(bytesToBase64(big)).toBe(
      bytesToBase64(big.subarray(0, 33_000)) + bytesToBase64(big.subarray(33_000)),
    )
    expect(bytesToBase64(big)).toHaveLength(53_336)
  })

  it('keeps the low 8 bits of binary input', () => {
    expect(Array.from(binaryBytes('\x1b\xff\u0141'))).toEqual([0x1b, 0xff, 0x41])
  })

  it('cuts 40,000 bytes into 16,384 + 16,384 + 7,232', () => {
    expect(chunkBytes(new Uint8Array(40_000)).map((chunk) => chunk.length)).toEqual([
      16_384, 16_384, 7_232,
    ])
    expect(chunkBytes(new Uint8Array(0))).toEqual([])
  })

  it('runs queued jobs one at a time, in order, past a failure', async () => {
    const enqueue = createSerialQueue()
    const log: string[] = []
    let release!: () => void
    void enqueue(async () => {
      log.push('a start')
      await new Promise<void>((resolve) => (release = resolve))
      log.push('a end')
    })
    void enqueue(async () => {
      log.push('b')
      throw new Error('b failed')
    })
    const last = enqueue(async () => {
      log.push('c')
    })
    await Promise.resolve()
    expect(log).toEqual(['a start'])
    release()
    await last
    expect(log).toEqual(['a start', 'a end', 'b', 'c'])
  })
})

describe('height drag', () => {
  it.each([
    // start height, start y, current y, window height → height
    [260, 500, 100, 700, 520],
    [260, 500, 480, 700, 280],
    [260, 500, 900, 700, 160],
    [260, 200, 0, 300, 180],
    [170, 200, 210.4, 300, 160],
    [200, 100, 99.6, 1000, 200],
  ])('%d from %d to %d in a %d px window → %d', (height, startY, y, windowHeight, expected) => {
    expect(draggedHeight(height, startY, y, windowHeight)).toBe(expected)
  })
})

describe('palettes', () => {
  it('falls back to dark for an unknown theme', () => {
    expect(paletteFor('sepia')).toEqual(PALETTES.sepia)
    expect(paletteFor('neon')).toEqual(PALETTES.dark)
    expect(paletteFor('constructor')).toEqual(PALETTES.dark)
    for (const palette of Object.values(PALETTES)) expect(Object.keys(palette)).toHaveLength(14)
  })

  it('sets the emulator options', () => {
    expect(terminalOptions('light')).toMatchObject({
      cursorStyle: 'bar',
      fontSize: 13,
      lineHeight: 1.2,
      scrollback: 5000,
      minimumContrastRatio: 4.5,
      convertEol: false,
      theme: { background: '#ffffff' },
    })
  })
})

describe('output flow into the emulator', () => {
  // An emulator whose parsing the test finishes write by write.
  function emulator() {
    const writes: { data: number[]; done: () => void }[] = []
    return {
      writes,
      sink: { write: (data: Uint8Array, done: () => void) => writes.push({ data: [...data], done }) },
    }
  }
  const bytes = (...values: number[]) => new Uint8Array(values)

  it('passes every write on at once and settles each when the emulator has parsed it', async () => {
    const fake = emulator()
    const flow = new OutputFlow(() => fake.sink)
    const settled: number[] = []
    const writes = [bytes(1, 2), bytes(3), bytes(4, 5)].map((b, i) =>
      flow.write(b).then(() => settled.push(i)),
    )
    expect(fake.writes.map((w) => w.data)).toEqual([[1, 2], [3], [4, 5]])
    fake.writes[1].done()
    await Promise.resolve()
    expect(settled).toEqual([1])
    fake.writes[0].done()
    fake.writes[2].done()
    fake.writes[2].done() // a second callback changes nothing
    await Promise.all(writes)
    expect(settled).toEqual([1, 0, 2])
    expect(flow.waitingWrites).toBe(0)
  })

  it('settles what is still waiting on reset, and every write without an emulator', async () => {
    const fake = emulator()
    const flow = new OutputFlow(() => fake.sink)
    const pending = [flow.write(bytes(1)), flow.write(bytes(2))]
    expect(flow.waitingWrites).toBe(2)
    flow.reset()
    await Promise.all(pending)
    fake.writes[0].done() // a callback from before the reset changes nothing
    expect(flow.waitingWrites).toBe(0)
    await new OutputFlow(() => null).write(bytes(3))
    expect(fake.writes).toHaveLength(2)
  })
})
