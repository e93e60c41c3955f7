// Output on its way into the emulator. Each write settles once the emulator has parsed its
// bytes; the panel's channel handler answers with that, and the native side holds the
// shell's output back while too much of it is sent and not yet parsed. The page therefore
// never piles output up, and nothing is dropped or reordered on the way.

export interface OutputSink {
  write(data: Uint8Array, callback: () => void): void
}

export class OutputFlow {
  // The settle functions of writes the emulator has not finished yet.
  private readonly waiting = new Set<() => void>()

  constructor(private readonly sink: () => OutputSink | null) {}

  write(bytes: Uint8Array): Promise<void> {
    const sink = this.sink()
    if (!sink) return Promise.resolve()
    return new Promise((resolve) => {
      const settle = () => {
        if (this.waiting.delete(settle)) resolve()
      }
      this.waiting.add(settle)
      sink.write(bytes, settle)
    })
  }

  // Settles every write still waiting: the emulator is going away and will call back no more.
  reset(): void {
    for (const settle of [...this.waiting]) settle()
  }

  get waitingWrites(): number {
    return this.waiting.size
  }
}
