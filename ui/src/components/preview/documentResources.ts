// The local files a document may bring into its view: pictures, and for an HTML page its style
// sheets, that lie inside the workspace, or inside the document's own folder when no workspace
// is open. A page that names ../secret.txt, /etc/passwd or a picture through a link that leads
// out of the workspace gets a failed reference instead of the file's bytes.
import { imageExtensions } from '../../lib/imageTypes'
import { resolveLocalResource } from './localFiles'

export type ResourceUse = 'picture' | 'stylesheet'

// The components of an absolute path with "." and empty ones dropped and ".." applied.
function components(path: string): string[] {
  const parts: string[] = []
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue
    if (part === '..') parts.pop()
    else parts.push(part)
  }
  return parts
}

function startsWith(parts: string[], prefix: string[]): boolean {
  return prefix.every((part, index) => parts[index] === part)
}

function isInside(path: string, root: string[]): boolean {
  const parts = components(path)
  return parts.length > root.length && startsWith(parts, root)
}

function extension(path: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1)
  const dot = name.lastIndexOf('.')
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase()
}

export class DocumentResources {
  private readonly root: string[]
  private readonly documentParts: string[]
  private canonicalRoot: Promise<string[] | null> | undefined

  constructor(
    private readonly documentPath: string,
    private readonly workspace: string,
  ) {
    this.documentParts = components(documentPath)
    this.root = workspace ? components(workspace) : this.documentParts.slice(0, -1)
  }

  // The resolved path of a resource that the document may read; rejects with the reason when
  // it may not, as a failed resolution does.
  async resolve(resourcePath: string, use: ResourceUse): Promise<string> {
    const path = await resolveLocalResource(this.documentPath, resourcePath)
    if (use === 'picture' && !imageExtensions.has(extension(path))) {
      throw new Error(`Resource is not a picture: ${path}`)
    }
    if (use === 'stylesheet' && extension(path) !== 'css') {
      throw new Error(`Resource is not a style sheet: ${path}`)
    }
    if (isInside(path, this.root)) return path
    const canonical = await this.canonicalRootParts()
    if (canonical && isInside(path, canonical)) return path
    throw new Error(
      this.workspace
        ? `Resource is outside the workspace: ${path}`
        : `Resource is outside the document's folder: ${path}`,
    )
  }

  // Resolved paths carry no links; when the root is named through one, it is found again from
  // the document's own resolved path, which lies below it by the same names.
  private canonicalRootParts(): Promise<string[] | null> {
    this.canonicalRoot ??= resolveLocalResource(this.documentPath, this.documentPath).then(
      (resolved) => {
        const actual = components(resolved)
        const below = this.documentParts.slice(this.root.length)
        if (!startsWith(this.documentParts, this.root) || below.length === 0) return null
        if (actual.length <= below.length) return null
        if (!startsWith(actual.slice(actual.length - below.length), below)) return null
        return actual.slice(0, actual.length - below.length)
      },
      () => null,
    )
    return this.canonicalRoot
  }
}
