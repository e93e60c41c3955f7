// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest'

// A small file system: regular files, and links that lead elsewhere (resolved as realpath does).
const files = new Set<string>()
const links = new Map<string, string>()

function normalise(path: string): string {
  const parts: string[] = []
  for (const part of path.split('/')) {
    if (!part || part === '.') continue
    if (part === '..') parts.pop()
    else parts.push(part)
  }
  return `/${parts.join('/')}`
}

function realpath(path: string): string {
  let resolved = ''
  for (const part of normalise(path).split('/').filter(Boolean)) {
    resolved = `${resolved}/${part}`
    const target = links.get(resolved)
    if (target) resolved = target
  }
  return resolved
}

vi.mock('../../../native', () => ({
  invoke: vi.fn(async (command: string, args: Record<string, unknown>) => {
    if (command !== 'resolve_local_resource_path') throw `Command ${command} not found`
    const base = String(args.basePath)
    const resource = String(args.resourcePath)
    const candidate = resource.startsWith('/') ? resource : `${base.slice(0, base.lastIndexOf('/'))}/${resource}`
    const path = realpath(candidate)
    if (!files.has(path)) throw `Resource is not a file: ${candidate}`
    return path
  }),
}))

import { DocumentResources, type ResourceUse } from '../documentResources'

beforeEach(() => {
  files.clear()
  links.clear()
  for (const path of [
    '/w/docs/page.html',
    '/w/docs/pic.png',
    '/w/docs/site.css',
    '/w/shared/logo.svg',
    '/w/notes.txt',
    '/secret.png',
    '/outside.css',
    '/etc/passwd',
    '/home/u/private.png',
    '/real/docs/page.html',
    '/real/docs/pic.png',
  ]) {
    files.add(path)
  }
  links.set('/w/docs/link.png', '/home/u/private.png')
  links.set('/link', '/real')
})

const outcome = (resources: DocumentResources, reference: string, use: ResourceUse) =>
  resources.resolve(reference, use).then(
    (path) => path,
    (error: unknown) => `refused: ${error instanceof Error ? error.message : String(error)}`,
  )

describe('DocumentResources', () => {
  it.each<[string, string, string, ResourceUse, string]>([
    ['a picture beside the page', '/w', 'pic.png', 'picture', '/w/docs/pic.png'],
    ['a picture up and inside the workspace', '/w', '../shared/logo.svg', 'picture', '/w/shared/logo.svg'],
    ['a style sheet beside the page', '/w', 'site.css', 'stylesheet', '/w/docs/site.css'],
    ['a picture above the workspace', '/w', '../../secret.png', 'picture', 'refused: Resource is outside the workspace: /secret.png'],
    ['an absolute system file', '/w', '/etc/passwd', 'picture', 'refused: Resource is not a picture: /etc/passwd'],
    ['a text file in the workspace', '/w', '../notes.txt', 'picture', 'refused: Resource is not a picture: /w/notes.txt'],
    ['a link that leads out', '/w', 'link.png', 'picture', 'refused: Resource is outside the workspace: /home/u/private.png'],
    ['a style sheet outside', '/w', '/outside.css', 'stylesheet', 'refused: Resource is outside the workspace: /outside.css'],
    ['a picture as a style sheet', '/w', 'pic.png', 'stylesheet', 'refused: Resource is not a style sheet: /w/docs/pic.png'],
    ['a missing file', '/w', 'gone.png', 'picture', 'refused: Resource is not a file: /w/docs/gone.png'],
    ['no workspace: beside the page', '', 'pic.png', 'picture', '/w/docs/pic.png'],
    ['no workspace: outside its folder', '', '../shared/logo.svg', 'picture', "refused: Resource is outside the document's folder: /w/shared/logo.svg"],
  ])('%s', async (_, workspace, reference, use, expected) => {
    expect(await outcome(new DocumentResources('/w/docs/page.html', workspace), reference, use)).toBe(expected)
  })

  it('finds a workspace opened through a link by its real folder', async () => {
    const resources = new DocumentResources('/link/docs/page.html', '/link')
    expect(await outcome(resources, 'pic.png', 'picture')).toBe('/real/docs/pic.png')
    expect(await outcome(resources, '/w/docs/pic.png', 'picture')).toBe(
      'refused: Resource is outside the workspace: /w/docs/pic.png',
    )
  })
})
