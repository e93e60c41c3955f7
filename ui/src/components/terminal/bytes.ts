// Bytes between the emulator, Base64 and the native side.

// Input is written in chunks of at most this many bytes.
export const INPUT_CHUNK_BYTES = 16_384

const encoder = new TextEncoder()

export function utf8Bytes(text: string): Uint8Array {
  return encoder.encode(text)
}

// The emulator's binary input: one byte per character, the code's low 8 bits.
export function binaryBytes(text: string): Uint8Array {
  const bytes = new Uint8Array(text.length)
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i) & 0xff
  return bytes
}

// Standard Base64 with "=" padding.
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = ''
  const step = 0x8000
  for (let i = 0; i < bytes.length; i += step) {
    binary += String.fromCharCode(...bytes.subarray(i, i + step))
  }
  return btoa(binary)
}

// The engine's own decoder where it has one: several times faster than going through a
// binary string, and it leaves no such string behind for the collector.
type Base64Decoder = (text: string) => Uint8Array
const engineDecoder = (): Base64Decoder | undefined =>
  (Uint8Array as unknown as { fromBase64?: Base64Decoder }).fromBase64

export function base64ToBytes(text: string): Uint8Array {
  const decode = engineDecoder()
  if (decode) return decode.call(Uint8Array, text)
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i)
  return bytes
}

// Consecutive chunks of at most `size` bytes; the last may be shorter.
export function chunkBytes(bytes: Uint8Array, size = INPUT_CHUNK_BYTES): Uint8Array[] {
  const chunks: Uint8Array[] = []
  for (let i = 0; i < bytes.length; i += size) chunks.push(bytes.subarray(i, i + size))
  return chunks
}

// Runs the jobs one at a time, in the order they were added; a failing job does not stop
// the ones after it.
export function createSerialQueue(): (job: () => Promise<void>) => Promise<void> {
  let tail: Promise<void> = Promise.resolve()
  return (job) => {
    tail = tail.then(job).catch(() => {})
    return tail
  }
}
