// Reading local files for the views: bytes through read_binary_file, shown through object URLs.
import { invoke } from '../../native'
import { mimeTypeOf } from '../../lib/imageTypes'
import { referenceExtension } from '../../lib/markdownRenderer'

export function readBinaryFile(path: string): Promise<Uint8Array> {
  return invoke<Uint8Array | number[]>('read_binary_file', { path }).then((answer) =>
    answer instanceof Uint8Array ? answer : Uint8Array.from(answer),
  )
}

export function resolveLocalResource(basePath: string, resourcePath: string): Promise<string> {
  return invoke<string>('resolve_local_resource_path', { basePath, resourcePath })
}

export interface CachedFile {
  url: string
  byteLength: number
}

// Files shown through object URLs, keyed by path; overlapping reads of one path share one call.
export class ObjectUrlCache {
  readonly entries = new Map<string, CachedFile>()
  private readonly pending = new Map<string, Promise<CachedFile>>()

  load(path: string): Promise<CachedFile> {
    const cached = this.entries.get(path)
    if (cached) return Promise.resolve(cached)
    let read = this.pending.get(path)
    if (!read) {
      read = readBinaryFile(path)
        .then((bytes) => {
          const blob = new Blob([bytes as BlobPart], { type: mimeTypeOf(referenceExtension(path)) })
          const entry = { url: URL.createObjectURL(blob), byteLength: bytes.length }
          this.entries.set(path, entry)
          return entry
        })
        .finally(() => this.pending.delete(path))
      this.pending.set(path, read)
    }
    return read
  }

  // Revokes and drops every entry whose path the predicate does not keep.
  prune(keep: (path: string) => boolean): void {
    for (const [path, entry] of this.entries) {
      if (!keep(path)) {
        URL.revokeObjectURL(entry.url)
        this.entries.delete(path)
      }
    }
  }

  clear(): void {
    this.prune(() => false)
  }
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = ''
  const chunk = 0x8000
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk))
  }
  return btoa(binary)
}
