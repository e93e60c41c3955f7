// Output on its way into the emulator. xterm.js drops what is written while more than its
// watermark (about 50 MB) waits to be parsed, so a shell printing faster than the page
// renders would lose output. The flow keeps at most `inEmulator` bytes waiting in the
// emulator and holds the rest, in order, until the emulator has parsed enough; beyond
// `heldLimit` held bytes (a shell flooding a page that cannot keep up) new output is dropped.

export interface OutputSink {
  write(data: Uint8Array, callback: () => void): void
}

export class OutputFlow {
  private pending = 0
  // Held output: held[head..] in order.
  private held: Uint8Array[] = []
  private head = 0
  private heldBytes = 0
  // Raised by reset: callbacks of writes made before it no longer count.
  private epoch = 0

  constructor(
    private readonly sink: () => OutputSink | null,
    private readonly inEmulator = 8 * 1024 * 1024,
    private readonly heldLimit = 512 * 1024 * 1024,
  ) {}

  write(bytes: Uint8Array): void {
    if (this.head < this.held.length || this.pending >= this.inEmulator) {
      if (this.heldBytes + bytes.length > this.heldLimit) return
      this.held.push(bytes)
      this.heldBytes += bytes.length
      return
    }
    this.send(bytes)
  }

  // Forgets what is held and what the emulator was given (the emulator was cleared or is
  // going away).
  reset(): void {
    this.epoch += 1
    this.pending = 0
    this.held = []
    this.head = 0
    this.heldBytes = 0
  }

  get heldByteCount(): number {
    return this.heldBytes
  }

  private send(bytes: Uint8Array): void {
    const sink = this.sink()
    if (!sink) return
    const epoch = this.epoch
    this.pending += bytes.length
    sink.write(bytes, () => {
      if (epoch !== this.epoch) return
      this.pending -= bytes.length
      this.drain()
    })
  }

  private drain(): void {
    // A callback may run within send and drain again; both work on `head`.
    while (this.head < this.held.length && this.pending < this.inEmulator) {
      const bytes = this.held[this.head]
      this.head += 1
      this.heldBytes -= bytes.length
      this.send(bytes)
    }
    if (this.head >= this.held.length) {
      this.held = []
      this.head = 0
    } else if (this.head > 1024 && this.head * 2 > this.held.length) {
      this.held = this.held.slice(this.head)
      this.head = 0
    }
  }
}
